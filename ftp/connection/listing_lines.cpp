/*
 * Turns a listing's data into lines. start clears the kept lines and the byte count. take appends
 * each block, cuts out every LF-ended line with its line end, keeps it and hands it to the
 * callback. finish makes a remainder without LF the last line. m_scanned records how much of the
 * remainder has been searched, so no byte is scanned for LF twice.
 */
#include "ftp/connection/listing_lines.h"

#include "ftp/base/ftp_errors.h"
#include "ftp/connection/reply_reader.h"
#include "interfaces/vyk_ftp_codes.h"

#include <utility>

namespace ftp {

void ListingLines::start()
{
    m_items.clear();
    m_bytes = 0;
}

long ListingLines::take(const char* bytes, int n, const std::function<void(const QByteArray&)>& line)
{
    m_bytes += n;
    if (m_bytes > kMaxBytes || m_items.size() >= kMaxLines) return FtpErrListingTooLong;
    m_partial.append(bytes, n);
    qsizetype start = 0;
    // The first search starts at m_scanned, past the bytes searched in earlier calls. Each later
    // search starts just after the last LF found.
    for (qsizetype lf = m_partial.indexOf('\n', m_scanned); lf >= 0; lf = m_partial.indexOf('\n', start)) {
        if (m_items.size() >= kMaxLines) return FtpErrListingTooLong;
        const QByteArray text = m_partial.mid(start, lf + 1 - start);
        start = lf + 1;
        m_items.append(text);
        line(text);
    }
    m_partial.remove(0, start); // once per block
    m_scanned = m_partial.size();
    // No line of a listing is this long.
    return m_partial.size() > ReplyReader::maxLineLength ? FtpErrListingTooLong : 0;
}

std::optional<QByteArray> ListingLines::finish()
{
    if (m_partial.isEmpty()) return std::nullopt;
    const QByteArray text = std::exchange(m_partial, {});
    m_scanned = 0;
    m_items.append(text);
    return text;
}

void ListingLines::dropPartial()
{
    m_partial.clear();
    m_scanned = 0;
}

} // namespace ftp
