#!/usr/bin/env python3
"""Makes the suite's pictures: every module's art comes from this one script, into <module>/art/.

    python3 scripts/make_art.py            write the pictures into the source tree
    python3 scripts/make_art.py --out DIR  write them below DIR instead
    python3 scripts/make_art.py --check    make them in memory and compare with the committed files

Standard library only, fixed seeds: the same script gives the same bytes everywhere (PNG data is stored,
not compressed, so no zlib version can change it).

panel/widgets/art/
    palette_158.pal         RIFF "PAL " file, 256 entries: the ten static colours, then every colour the
                            widgets draw (so nearest-colour keeps each exactly), then the texture shades
    texture_2001.bmp        620 x 240, 8 bpp, brushed grain from top left to bottom right
    texture_2002.bmp        the same, grain the other way
    icon_2004.png ... 2010  16 x 16 button icons: open, save, stop, rewind, play, fast forward, normal view
    led_218.bmp             level lights, 4 cells of 18 x 18: red bright, red dark, green bright, green dark
    led_230.bmp ... 233     level lights, 10 cells of 18 x 18, cell 2 * step + on: triangle, filling
                            light, sector light, brightening light
dialogs/art/
    icon_203.png, 204       16 x 16 arrows up and down: the search paths page's Move buttons
savers/disk/art/
    icon_201.png            16 x 16 arrow down: the Save drop button's menu part (drawn 9 x 9)
    icon_502.png            16 x 16 folder with a star: the save-to-disk page's new-folder button
ftp/object/art/
    icon_201.png            16 x 16 a server with an arrow up and down: the FTP object's About box
frame/art/                  the frame's pictures: logo 133 and icons (art_frame.py); bitmaps 106 and 172, the
                            splash and the About box's licence picture (art_frame_about.py)
setup/art/
    icon_128.png            32 x 32 the uninstall program's icon: the suite's tile of deep blue with a red
                            disc and a white bar (remove) at the lower right
tools/desktop/art/
    vyk-velm-48.png, -128   the suite's icon for the desktop entry: a rounded tile of deep blue with a wave
                            of bars and a play mark
LED strips are 24-bit with white as the transparent colour.
"""

import argparse
import math
import os
import random
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_frame  # noqa: E402  (the frame's pictures)
import art_frame_about  # noqa: E402

TEXTURE_WIDTH = 620
TEXTURE_HEIGHT = 240

STATIC_COLOURS = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128),
    (128, 0, 128), (0, 128, 128), (192, 192, 192), (192, 220, 192), (166, 202, 240),
]


def colorref(value):
    """A COLORREF number (0x00BBGGRR) as (red, green, blue)."""
    return (value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF)


# The colours the widgets draw: the bevel slots of buttons, level buttons and spins (COLORREF numbers), then
# the colours given as red, green, blue (range slider, time fields, level sliders, spins, text display,
# message line, the transparent colour of the about picture).
DRAWN_COLOURS = [colorref(v) for v in (0x636BA5, 0x7882C7, 0xA7ADDA, 0xC8C8C8, 0xFFFFFF, 0x635E82, 0x6571BE,
                                       0x000000)] + [
    (4, 56, 43), (0, 82, 74), (128, 128, 128), (24, 241, 240), (110, 204, 209),
    (102, 228, 214), (255, 0, 0), (0, 0, 0),
    (107, 200, 214), (255, 255, 0), (0, 0, 255), (107, 214, 214), (192, 192, 192),
]

# The texture's metal, warm to match the bevels (0x636BA5 is (165, 107, 99)): from shadow to highlight.
SHADE_DARK = (82, 54, 42)
SHADE_LIGHT = (240, 204, 182)


def build_palette():
    entries = []
    for colour in STATIC_COLOURS + DRAWN_COLOURS:
        if colour not in entries:
            entries.append(colour)
    shade_count = 256 - len(entries)
    shades = []
    for i in range(shade_count):
        t = i / (shade_count - 1)
        shade = tuple(round(d + (l - d) * t) for d, l in zip(SHADE_DARK, SHADE_LIGHT))
        while shade in entries or shade in shades:  # keep drawn colours the only exact match
            shade = (shade[0], shade[1], min(255, shade[2] + 1))
        shades.append(shade)
    first_shade = len(entries)
    return entries + shades, first_shade


def palette_file(palette):
    log_palette = struct.pack("<HH", 0x300, len(palette)) + b"".join(struct.pack("4B", r, g, b, 0)
                                                                       for r, g, b in palette)
    data = b"data" + struct.pack("<I", len(log_palette)) + log_palette
    body = b"PAL " + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def bmp_file(width, height, bits, rows_top_down, colour_table=None):
    """A Windows bitmap file: rows given top down, stored bottom up, each padded to 4 bytes."""
    stride = (width * bits // 8 + 3) & ~3
    pixels = b"".join(row + b"\0" * (stride - len(row)) for row in reversed(rows_top_down))
    table = b"".join(struct.pack("4B", b, g, r, 0) for r, g, b in colour_table) if colour_table else b""
    colours = len(colour_table) if colour_table else 0
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 3780, 3780, colours, 0)
    offset = 14 + len(info) + len(table)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return header + info + table + pixels


def png_file(width, height, rgba_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(row) for row in rgba_rows)
    stored = bytearray(b"\x78\x01")
    for start in range(0, len(raw), 65535):
        block = raw[start:start + 65535]
        final = 1 if start + 65535 >= len(raw) else 0
        stored += struct.pack("<BHH", final, len(block), len(block) ^ 0xFFFF) + block
    stored += struct.pack(">I", zlib.adler32(raw))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", bytes(stored)) + chunk(b"IEND", b"")


# ---- textures ------------------------------------------------------------------------------------------

def smoothed(values, passes):
    for _ in range(passes):
        values = [(values[max(i - 1, 0)] + 2 * values[i] + values[min(i + 1, len(values) - 1)]) / 4
                  for i in range(len(values))]
    return values


def texture(first_shade, shade_count, grain_down, seed):
    """Brushed metal: streaks of their own brightness along the grain, a broad sheen across it, fine noise."""
    rng = random.Random(seed)
    lines = TEXTURE_WIDTH + TEXTURE_HEIGHT
    fine = [rng.gauss(0, 1) for _ in range(lines)]
    coarse = smoothed([rng.gauss(0, 1) for _ in range(lines)], 6)
    streak = [0.55 * f + 1.6 * c for f, c in zip(fine, coarse)]
    rows = []
    for y in range(TEXTURE_HEIGHT):
        row = bytearray(TEXTURE_WIDTH)
        for x in range(TEXTURE_WIDTH):
            line = x - y + TEXTURE_HEIGHT - 1 if grain_down else x + y
            along = (x + y) if grain_down else (x - y + TEXTURE_HEIGHT)
            sheen = 0.07 * math.cos(2 * math.pi * (along / (lines * 0.9)) + 0.6)
            value = 0.56 + 0.055 * streak[line] + sheen + 0.018 * rng.gauss(0, 1)
            shade = min(shade_count - 1, max(0, round(value * (shade_count - 1))))
            row[x] = first_shade + shade
        rows.append(bytes(row))
    return rows


# ---- icons -----------------------------------------------------------------------------------------------

ICON_SIZE = 16
GLYPH = (44, 30, 26)
SUBSAMPLES = 4


def inside(polygon, px, py):
    hit = False
    j = len(polygon) - 1
    for i in range(len(polygon)):
        xi, yi = polygon[i]
        xj, yj = polygon[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def icon(polygons):
    """Polygons filled even-odd (a polygon inside another cuts a hole), with 4 x 4 coverage as alpha."""
    return png_file(ICON_SIZE, ICON_SIZE, icon_rows(polygons, ICON_SIZE))


def icon_rows(polygons, size):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            covered = 0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    px = x + (sx + 0.5) / SUBSAMPLES
                    py = y + (sy + 0.5) / SUBSAMPLES
                    if sum(inside(p, px, py) for p in polygons) % 2:
                        covered += 1
            alpha = round(255 * covered / SUBSAMPLES ** 2)
            row += [*GLYPH, alpha] if alpha else [0, 0, 0, 0]
        rows.append(row)
    return rows


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def triangle_right(x0, y0, x1, y1):
    return [(x0, y0), (x1, (y0 + y1) / 2), (x0, y1)]


def triangle_left(x0, y0, x1, y1):
    return [(x1, y0), (x0, (y0 + y1) / 2), (x1, y1)]


ICONS = {
    2004: [[(1.5, 3.5), (6, 3.5), (7.5, 5), (14.5, 5), (14.5, 13.5), (1.5, 13.5)],   # open: a folder
           rect(2.5, 7, 13.5, 12.5)],
    2005: [[(2, 2), (12.5, 2), (14, 3.5), (14, 14), (2, 14)],                         # save: a disk
           rect(4.5, 2.8, 11, 6.5), rect(4, 9, 12, 13.2), rect(9, 3.3, 10.3, 6)],
    2006: [rect(4, 4, 12, 12)],                                                       # stop
    2007: [triangle_left(1.5, 4, 8, 12), triangle_left(8, 4, 14.5, 12)],              # rewind
    2008: [triangle_right(4.5, 3, 12.5, 13)],                                         # play
    2009: [triangle_right(1.5, 4, 8, 12), triangle_right(8, 4, 14.5, 12)],            # fast forward
    2010: [rect(1.5, 2.5, 14.5, 13.5), rect(3, 6, 13, 12), rect(3, 4, 5, 5)],         # normal view: a window
}


# The audio page's icons: the sort switch, and the store tree's groups and shortcuts, each with its selected
# picture (a filled form of the same glyph).
BROWSER_ICONS = {
    2017: [[(4, 1.5), (7.5, 6), (5, 6), (5, 14.5), (3, 14.5), (3, 6), (0.5, 6)],          # sort switch:
           [(12, 14.5), (15.5, 10), (13, 10), (13, 1.5), (11, 1.5), (11, 10), (8.5, 10)]],  # arrows down, up
    506: [rect(1.5, 2.5, 14.5, 13.5), rect(3, 4, 13, 12),                              # group: segments
          rect(4, 5, 12, 6.5), rect(4, 7.5, 12, 9), rect(4, 10, 9, 11.5)],
    2018: [rect(1.5, 2.5, 14.5, 13.5),                                                  # group, selected
           rect(4, 5, 12, 6.5), rect(4, 7.5, 12, 9), rect(4, 10, 9, 11.5)],
    2019: [[(2.5, 1.5), (10, 1.5), (13.5, 5), (13.5, 14.5), (2.5, 14.5)],                # shortcut: a page
           [(4, 3), (9.5, 3), (12, 5.5), (12, 13), (4, 13)],                            # with an arrow
           [(5, 12), (5, 9), (8, 7), (8, 5.5), (11, 8), (8, 10.5), (8, 9), (6.5, 9.8), (6.5, 12)]],
    2020: [[(2.5, 1.5), (10, 1.5), (13.5, 5), (13.5, 14.5), (2.5, 14.5)],                # shortcut, selected
           [(5, 12), (5, 9), (8, 7), (8, 5.5), (11, 8), (8, 10.5), (8, 9), (6.5, 9.8), (6.5, 12)]],
}

# The search paths page's Move buttons: an arrow up and an arrow down.
DIALOGS_ICONS = {
    203: [[(8, 1.5), (14, 8), (10.5, 8), (10.5, 14.5), (5.5, 14.5), (5.5, 8), (2, 8)]],     # up
    204: [[(8, 14.5), (14, 8), (10.5, 8), (10.5, 1.5), (5.5, 1.5), (5.5, 8), (2, 8)]],      # down
}

# The save-to-disk page: the drop button's arrow and the new-folder button.
SAVERS_ICONS = {
    201: [[(1.5, 4.5), (14.5, 4.5), (8, 12)]],                                            # arrow down
    502: [[(1.5, 4.5), (5.5, 4.5), (7, 6), (10, 6), (10, 8), (8, 8), (8, 13.5), (1.5, 13.5)],  # folder
          [(12, 1), (12.9, 3.6), (15.5, 4.5), (12.9, 5.4), (12, 8), (11.1, 5.4), (8.5, 4.5),   # with a
           (11.1, 3.6)],                                                                    # star
          rect(9.5, 9.5, 14.5, 13.5)],
}

# The FTP object's About box: a server with two slots, and an arrow up and down beside it.
FTP_ICONS = {
    201: [rect(1.5, 1.5, 9.5, 14.5), rect(3, 4, 8, 5.5), rect(3, 7.5, 8, 9),
          [(12.5, 0.5), (15.5, 4), (13.5, 4), (13.5, 12), (15.5, 12), (12.5, 15.5), (10, 12),
           (11.5, 12), (11.5, 4), (10, 4)]],
}

# ---- level lights --------------------------------------------------------------------------------------

CELL = 18
WHITE = (255, 255, 255)
RED = ((236, 44, 32), (104, 26, 22))      # lit, unlit
GREEN = ((52, 218, 70), (22, 86, 32))
RIM = (52, 34, 30)


def blank_cell():
    return [[WHITE] * CELL for _ in range(CELL)]


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def disc_cell(colour_of):
    """A round light of radius 7 with a dark rim; colour_of(dx, dy) colours the inside (None: unlit)."""
    cell = blank_cell()
    for y in range(CELL):
        for x in range(CELL):
            dx, dy = x + 0.5 - CELL / 2, y + 0.5 - CELL / 2
            r = math.hypot(dx, dy)
            if r <= 7.0:
                cell[y][x] = RIM if r > 6.0 else colour_of(dx, dy)
    return cell


def glow(lit, dx, dy):
    """A lit surface with a highlight up and to the left."""
    return mix(lit, (250, 246, 236), max(0.0, 0.55 - math.hypot(dx + 2, dy + 2) / 6))


def simple_light(colours, bright):
    lit, unlit = colours
    return disc_cell(lambda dx, dy: glow(lit, dx, dy) if bright else unlit)


def triangle_cell(colours, step):
    """A wedge rising to the right; the part left of step / 4 of its width is lit."""
    lit, unlit = colours
    cell = blank_cell()
    left, right, bottom, top = 2, 16, 15, 3
    for y in range(CELL):
        for x in range(left, right):
            height = (x + 0.5 - left) / (right - left) * (bottom - top)
            if bottom - (y + 0.5) <= height and y < bottom:
                on = (x + 0.5 - left) / (right - left) <= step / 4
                edge = y == bottom - 1 or bottom - (y + 0.5) > height - 1.2
                cell[y][x] = RIM if edge else (lit if on else unlit)
    return cell


def filling_cell(colours, step):
    lit, unlit = colours
    level = CELL / 2 + 6 - 12 * step / 4  # lit below this line
    return disc_cell(lambda dx, dy: glow(lit, dx, dy) if step and dy + CELL / 2 >= level else unlit)


def sector_cell(colours, step):
    lit, unlit = colours

    def colour(dx, dy):
        quarter = int(((math.degrees(math.atan2(dx, -dy)) + 360) % 360) // 90)  # clockwise from the top
        return lit if quarter < step else unlit
    return disc_cell(colour)


def brightening_cell(colours, step):
    lit, unlit = colours
    return disc_cell(lambda dx, dy: glow(mix(unlit, lit, step / 4), dx, dy) if step else unlit)


def strip(cells):
    rows = []
    for y in range(CELL):
        rows.append(b"".join(bytes((b, g, r)) for cell in cells for r, g, b in cell[y]))
    return bmp_file(CELL * len(cells), CELL, 24, rows)


def stepped_strip(make_cell):
    return strip([make_cell(colours, step) for step in range(5) for colours in (RED, GREEN)])


# ---- the suite's icon -------------------------------------------------------------------------------------

def suite_icon(size):
    """A rounded tile, deep blue shading to lighter at the top, with a row of white wave bars and an amber
    play mark at the lower right; 4 x 4 coverage at the edges."""
    n = 4
    radius = 0.18
    bars = 9
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0.0
            for sy in range(n):
                for sx in range(n):
                    u = (x + (sx + 0.5) / n) / size
                    v = (y + (sy + 0.5) / n) / size
                    cx = min(max(u, radius), 1 - radius)
                    cy = min(max(v, radius), 1 - radius)
                    if (u - cx) ** 2 + (v - cy) ** 2 > radius ** 2 or not (0.02 < u < 0.98 and 0.02 < v < 0.98):
                        continue
                    colour = (30 + 40 * (1 - v), 60 + 60 * (1 - v), 120 + 80 * (1 - v))
                    column = (u - 0.12) / 0.76 * bars
                    k = math.floor(column)
                    if 0 <= k < bars and column - k < 0.6:
                        height = 0.12 + 0.26 * abs(math.sin(k * 1.7 + 0.6)) * math.sin(math.pi * (k + 0.5) / bars)
                        if abs(v - 0.45) < height:
                            colour = (240, 244, 250)
                    px, py = u - 0.64, v - 0.64
                    if px > 0 and py > 0 and px < 0.28 and abs(py - 0.14) < 0.14 - px / 2:
                        colour = (250, 176, 40)
                    r += colour[0]
                    g += colour[1]
                    b += colour[2]
                    a += 1
            if a:
                row += [round(r / a), round(g / a), round(b / a), round(255 * a / n ** 2)]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return png_file(size, size, rows)


def uninstall_icon(size):
    """A rounded tile of deep blue with three white wave bars and a red disc with a white bar at the lower
    right; 4 x 4 coverage at the edges."""
    n = 4
    radius = 0.18
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0.0
            for sy in range(n):
                for sx in range(n):
                    u = (x + (sx + 0.5) / n) / size
                    v = (y + (sy + 0.5) / n) / size
                    disc = (u - 0.7) ** 2 + (v - 0.7) ** 2 < 0.27 ** 2
                    cx = min(max(u, radius), 1 - radius)
                    cy = min(max(v, radius), 1 - radius)
                    tile = (u - cx) ** 2 + (v - cy) ** 2 <= radius ** 2 and 0.02 < u < 0.98 and 0.02 < v < 0.98
                    if not tile and not disc:
                        continue
                    colour = (30 + 40 * (1 - v), 60 + 60 * (1 - v), 120 + 80 * (1 - v))
                    for k, height in enumerate((0.16, 0.26, 0.12)):
                        if abs(u - (0.2 + 0.14 * k)) < 0.045 and abs(v - 0.38) < height:
                            colour = (240, 244, 250)
                    if disc:
                        colour = (200, 40, 40)
                        if abs(v - 0.7) < 0.05 and abs(u - 0.7) < 0.16:
                            colour = (250, 250, 250)
                    r += colour[0]
                    g += colour[1]
                    b += colour[2]
                    a += 1
            if a:
                row += [round(r / a), round(g / a), round(b / a), round(255 * a / n ** 2)]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return png_file(size, size, rows)


# ---- all files -------------------------------------------------------------------------------------------

def make_all():
    palette, first_shade = build_palette()
    shade_count = 256 - first_shade
    art = "panel/widgets/art/"
    files = {
        art + "palette_158.pal": palette_file(palette),
        art + "texture_2001.bmp": bmp_file(TEXTURE_WIDTH, TEXTURE_HEIGHT, 8,
                                           texture(first_shade, shade_count, True, 2001), palette),
        art + "texture_2002.bmp": bmp_file(TEXTURE_WIDTH, TEXTURE_HEIGHT, 8,
                                           texture(first_shade, shade_count, False, 2002), palette),
        art + "led_218.bmp": strip([simple_light(RED, True), simple_light(RED, False),
                                    simple_light(GREEN, True), simple_light(GREEN, False)]),
        art + "led_230.bmp": stepped_strip(triangle_cell),
        art + "led_231.bmp": stepped_strip(filling_cell),
        art + "led_232.bmp": stepped_strip(sector_cell),
        art + "led_233.bmp": stepped_strip(brightening_cell),
    }
    for number, polygons in ICONS.items():
        files[art + "icon_%d.png" % number] = icon(polygons)
    for number, polygons in BROWSER_ICONS.items():
        files["browser/page/art/icon_%d.png" % number] = icon(polygons)
    for number, polygons in DIALOGS_ICONS.items():
        files["dialogs/art/icon_%d.png" % number] = icon(polygons)
    for number, polygons in SAVERS_ICONS.items():
        files["savers/disk/art/icon_%d.png" % number] = icon(polygons)
    for number, polygons in FTP_ICONS.items():
        files["ftp/object/art/icon_%d.png" % number] = icon(polygons)
    files.update(art_frame.make_frame_art(icon, png_file, bmp_file, palette, icon_rows))
    files.update(art_frame_about.frame_about_files(bmp_file))
    for size in (48, 128):
        files["tools/desktop/art/vyk-velm-%d.png" % size] = suite_icon(size)
    files["setup/art/icon_128.png"] = uninstall_icon(32)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", help="folder to write below (default: the source tree)")
    parser.add_argument("--check", action="store_true", help="compare with the committed files")
    args = parser.parse_args()
    root = args.out or os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)
    files = make_all()
    if args.check:
        differing = []
        for name, data in sorted(files.items()):
            path = os.path.join(root, name)
            if not os.path.exists(path):
                differing.append(name + " (missing)")
            elif open(path, "rb").read() != data:
                differing.append(name)
        for name in differing:
            print("make_art: differs from what the script makes: " + name, file=sys.stderr)
        return 1 if differing else 0
    for name, data in sorted(files.items()):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
