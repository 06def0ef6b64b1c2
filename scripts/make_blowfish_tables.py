#!/usr/bin/env python3
"""Writes the initial P-array and S-boxes of the Blowfish cipher (shared/cipher/blowfish_tables.cpp).

The tables are the fractional hexadecimal digits of pi, taken in order: 18 words for the P-array, then
4 x 256 words for the S-boxes. Pi is computed here with Machin's formula in integer arithmetic, so the file
comes from nothing but this script.

    python3 scripts/make_blowfish_tables.py            write the file into the source tree
    python3 scripts/make_blowfish_tables.py --check    compare the committed file with a fresh one
"""

import os
import sys

WORDS = 18 + 4 * 256
TARGET = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                      "shared", "cipher", "blowfish_tables.cpp")


def arctan_inverse(x, one):
    """arctan(1/x) scaled by one, by its series."""
    total = term = one // x
    x_squared = x * x
    n = 1
    sign = -1
    while term:
        term //= x_squared
        total += sign * (term // (2 * n + 1))
        sign = -sign
        n += 1
    return total


def pi_fraction_words(count):
    """The first count 32-bit words of the fractional part of pi."""
    bits = 32 * count
    guard = 64
    one = 1 << (bits + guard)
    pi = 4 * (4 * arctan_inverse(5, one) - arctan_inverse(239, one))
    fraction = (pi - 3 * one) >> guard
    return [(fraction >> (bits - 32 * (i + 1))) & 0xFFFFFFFF for i in range(count)]


def table_text():
    words = pi_fraction_words(WORDS)
    lines = [
        "// The initial P-array and S-boxes of Blowfish: the fractional hexadecimal digits of pi in order.",
        "// Written by scripts/make_blowfish_tables.py; do not edit.",
        '#include "shared/cipher/blowfish.h"',
        "",
        "// clang-format off",
        "const std::uint32_t CBlowfish::kInitialP[kPEntries] = {",
    ]

    def rows(values):
        out = []
        for start in range(0, len(values), 6):
            out.append("    " + ", ".join("0x%08X" % v for v in values[start:start + 6]) + ",")
        return out

    lines += rows(words[:18])
    lines += ["};", "", "const std::uint32_t CBlowfish::kInitialS[kSBoxes][kSBoxEntries] = {"]
    for box in range(4):
        start = 18 + 256 * box
        lines.append("    {")
        lines += ["    " + row for row in rows(words[start:start + 256])]
        lines.append("    },")
    lines.append("};")
    lines.append("// clang-format on")
    return "\n".join(lines) + "\n"


def main():
    text = table_text()
    if "--check" in sys.argv[1:]:
        with open(TARGET, encoding="utf-8") as committed:
            if committed.read() != text:
                print(f"{TARGET} differs from what the script writes")
                return 1
        return 0
    with open(TARGET, "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
