#include "frame/links/request_credentials.h"

#include "shared/credentials/user_information.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A byte of a decoded form and the bytes of the argument it comes from, [from, to).
struct Unit {
    char c;
    std::size_t from;
    std::size_t to;
};
using Units = std::vector<Unit>;

Units unitsOf(std::string_view text)
{
    Units units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        units.push_back({text[i], i, i + 1});
    return units;
}

bool startsWith(const Units& units, std::size_t at, std::string_view word)
{
    if (units.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (units[at + i].c != word[i]) return false;
    return true;
}

// One unit for `count` units from `at`, standing for c.
Unit joined(const Units& units, std::size_t at, std::size_t count, char c)
{
    return {c, units[at].from, units[at + count - 1].to};
}

// "&nbsp;" as a blank and "&quot;" as a double quote, as the link reader replaces them.
Units replaceEntities(const Units& in)
{
    Units out;
    for (std::size_t at = 0; at < in.size();) {
        if (startsWith(in, at, "&nbsp;") || startsWith(in, at, "&quot;")) {
            out.push_back(joined(in, at, 6, in[at + 1].c == 'n' ? ' ' : '"'));
            at += 6;
        } else {
            out.push_back(in[at++]);
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each "%XX" escape as the byte it stands for. The reader reads a run of them as UTF-8 or as Windows-1252:
// either way an ASCII byte is that character, and no other byte decodes to one.
Units decodePercentEscapes(const Units& in)
{
    Units out;
    for (std::size_t at = 0; at < in.size();) {
        if (in[at].c == '%' && at + 2 < in.size() && hexValue(in[at + 1].c) >= 0 &&
            hexValue(in[at + 2].c) >= 0) {
            out.push_back(joined(in, at, 3, char(hexValue(in[at + 1].c) << 4 | hexValue(in[at + 2].c))));
            at += 3;
        } else {
            out.push_back(in[at++]);
        }
    }
    return out;
}

// A value as the argument parser reads it: double quotes group and go, a backslash takes a double quote (and,
// outside quotes, a backslash) as it stands.
Units removeQuoting(const Units& in)
{
    Units out;
    bool quoted = false;
    for (std::size_t at = 0; at < in.size(); ++at) {
        const char c = in[at].c;
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && at + 1 < in.size() &&
                   (in[at + 1].c == '"' || (in[at + 1].c == '\\' && !quoted))) {
            out.push_back(joined(in, at, 2, in[at + 1].c));
            ++at;
        } else {
            out.push_back(in[at]);
        }
    }
    return out;
}

// The spans of the argument that stand for user information in the form.
void collectUserInformation(const Units& form, std::vector<std::pair<std::size_t, std::size_t>>& spans)
{
    std::string text;
    text.reserve(form.size());
    for (const Unit& unit : form)
        text += unit.c;
    ForEachUrlLogon(text, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
        spans.emplace_back(form[std::size_t(begin)].from, form[std::size_t(end - 1)].to);
    });
}

} // namespace

void MaskRequestCredentials(char* argument)
{
    if (!argument) return;
    const Units given = unitsOf(std::string_view(argument, std::strlen(argument)));
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    collectUserInformation(given, spans);
    // The reader replaces the entities, decodes the escapes of a text whose entities it has replaced and
    // replaces them once more; a text escaped more than once is decoded as often, as anyone reading it could.
    Units form = replaceEntities(given);
    for (;;) {
        collectUserInformation(form, spans);
        collectUserInformation(removeQuoting(form), spans);
        Units decoded = replaceEntities(decodePercentEscapes(form));
        if (decoded.size() == form.size()) break; // nothing was left to decode
        form = std::move(decoded);
    }
    MaskSpans(argument, std::move(spans));
}

std::vector<std::string> TakeProgramArguments(int argc, char** argv)
{
    std::vector<std::string> given;
    for (int i = 0; i < argc; ++i) {
        given.emplace_back(argv[i]);
        MaskRequestCredentials(argv[i]);
    }
    return given;
}
