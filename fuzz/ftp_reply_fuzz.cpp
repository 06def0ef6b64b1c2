// Puts control-connection bytes through the reply reader as a server's blocks: the first byte gives the
// block size (1 to 256), the rest is what the server sends. Checks what every caller relies on: no line is
// longer than the line limit, a final line has a three-digit code, and a reader that found the protocol
// broken gives no further line.
#include "fuzz/fuzz_entry.h"

#include "ftp/connection/reply_reader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t block = std::size_t(data[0]) + 1;
    ftp::ReplyReader reader;
    for (std::size_t at = 1; at < size; at += block) {
        reader.append(
            QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(std::min(block, size - at))));
        while (const auto line = reader.next()) {
            if (line->text.size() > ftp::ReplyReader::maxLineLength || !line->text.endsWith('\n'))
                std::abort();
            if (line->final && (line->code < 0 || line->code > 999)) std::abort();
        }
        if (reader.broken() && reader.next()) std::abort();
    }
    return 0;
}
