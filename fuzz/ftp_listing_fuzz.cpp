// Puts listing lines through the listing parser: with the default patterns when the first byte is even,
// else with the patterns of the first line (separated by '|'). Every further line (split at LF, bytes as a
// listing line's bytes become text) is given to DirItem and every field read back.
#include "fuzz/fuzz_entry.h"

#include "ftp/listing/ftp_parser.h"
#include "ftp/listing/listing_convert.h"

namespace {

// Bounds the work of one input.
constexpr qsizetype kMaxLines = 256;
constexpr qsizetype kMaxPatterns = 16;

void readEverything(CFTPParser& parser)
{
    QString text;
    LONG value = 0;
    DATE date = 0;
    parser.get_DirItem(&text);
    parser.get_Name(&text);
    parser.get_Owner(&text);
    parser.get_Group(&text);
    parser.get_Permissions(&text);
    parser.get_Links(&text);
    parser.get_Size(&value);
    parser.get_Type(&value);
    parser.get_Date(&date);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    ComPtr<CFTPParser> parser;
    if (FAILED(CFTPParser::create(parser))) return 0;
    QList<QByteArray> lines = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    if (data[0] % 2 == 1) {
        for (SHORT n = 4; n >= 0; --n)
            parser->DeletePattern(n);
        const QList<QByteArray> patterns = lines.takeFirst().mid(1).split('|');
        for (const QByteArray& pattern : patterns.first(std::min(patterns.size(), kMaxPatterns)))
            parser->AddPattern(ftp::listingText(pattern));
    } else {
        lines.first().remove(0, 1);
    }
    for (const QByteArray& line : lines.first(std::min(lines.size(), kMaxLines))) {
        QByteArray bytes = line;
        if (bytes.endsWith('\r')) bytes.chop(1);
        parser->put_DirItem(ftp::listingText(bytes));
        readEverything(*parser);
    }
    return 0;
}
