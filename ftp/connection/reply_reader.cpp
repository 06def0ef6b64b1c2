/*
 * Splits the control connection's buffered bytes into reply lines and tracks which reply each
 * belongs to. next takes one LF-ended line at a time, counts it against the open reply's line and
 * byte limits, and decides whether it opens, continues or closes a reply. m_openCode holds the
 * three digits of an open multi-line reply. Both counters reset when a final line arrives.
 */
#include "ftp/connection/reply_reader.h"

namespace ftp {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Three digits and a blank, a '-' or the line end.
bool opensReply(const QByteArray& line)
{
    if (line.size() < 4 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2])) return false;
    const char after = line[3];
    return after == ' ' || after == '-' || after == '\r' || after == '\n';
}

int codeOf(const QByteArray& line)
{
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

} // namespace

std::optional<ReplyLine> ReplyReader::next()
{
    if (m_broken) return std::nullopt;
    const qsizetype lf = m_buffer.indexOf('\n');
    if (lf < 0) return std::nullopt;
    ReplyLine line;
    line.text = m_buffer.left(lf + 1);
    m_buffer.remove(0, lf + 1);
    m_replyBytes += line.text.size();
    ++m_replyLines;
    // The counters already include this line. So a reply breaks on its line number maxReplyLines +
    // 1, and all of its earlier lines have been given out.
    if (line.text.size() > maxLineLength || m_replyBytes > maxReplyBytes || m_replyLines > maxReplyLines) {
        m_broken = m_tooLong = true;
        return std::nullopt;
    }
    if (!m_openCode.isEmpty()) {
        const char after = line.text.size() > 3 ? line.text[3] : '\n';
        const bool ofTheReply = line.text.startsWith(m_openCode);
        if (ofTheReply) line.code = codeOf(line.text);
        line.final = ofTheReply && (after == ' ' || after == '\r' || after == '\n');
        if (line.final) {
            m_openCode.clear();
            m_replyLines = m_replyBytes = 0;
        }
        return line;
    }
    if (!opensReply(line.text)) {
        m_broken = true;
        return std::nullopt;
    }
    line.code = codeOf(line.text);
    if (line.text[3] == '-') {
        m_openCode = line.text.left(3);
        return line;
    }
    line.final = true;
    m_replyLines = m_replyBytes = 0;
    return line;
}

bool ReplyReader::broken() const
{
    return m_broken || tooLong();
}

bool ReplyReader::tooLong() const
{
    // A rest that holds maxLineLength bytes and no LF counts as too long, although next() never
    // took it as a line. A break by form found first keeps this false.
    return m_tooLong || (!m_broken && m_buffer.size() >= maxLineLength && !m_buffer.contains('\n'));
}

void ReplyReader::clear()
{
    m_buffer.clear();
    m_openCode.clear();
    m_replyLines = m_replyBytes = 0;
    m_broken = m_tooLong = false;
}

} // namespace ftp
