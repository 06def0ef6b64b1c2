/*
 * Cuts the bytes received on the control connection into LF-ended lines, each with its leading
 * decimal code and a final flag. The three-digit code of an open multi-line reply is kept between
 * calls, so a text line inside that reply which starts with digits stays a continuation line.
 */
#include "ftp/reply_reader.h"

namespace ftp {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool startsWithCode(const QByteArray& line)
{
    return line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]);
}

int codeOf(const QByteArray& line)
{
    int code = 0;
    // Reads digits up to the first non-digit, and the bound stops the number before it can
    // overflow int. For example, "226 ok" gives 226 and "abc" gives 0.
    for (qsizetype i = 0; i < line.size() && isDigit(line[i]) && code < 100000000; ++i)
        code = code * 10 + (line[i] - '0');
    return code;
}

} // namespace

std::optional<ReplyLine> ReplyReader::next()
{
    const qsizetype lf = m_buffer.indexOf('\n');
    if (lf < 0) return std::nullopt;
    ReplyLine line;
    line.text = m_buffer.left(lf + 1);
    m_buffer.remove(0, lf + 1);
    line.code = codeOf(line.text);
    if (!m_openCode.isEmpty()) {
        const char after = line.text.size() > 3 ? line.text[3] : '\n';
        // Only the open code followed by a blank or the line end closes the reply. After
        // "226-start", "226 done" closes it, while "2260" and "227 x" do not.
        line.final = line.text.startsWith(m_openCode) && (after == ' ' || after == '\r' || after == '\n');
        if (line.final) m_openCode.clear();
        return line;
    }
    if (startsWithCode(line.text) && line.text.size() >= 4 && line.text[3] == '-') {
        m_openCode = line.text.left(3);
        return line;
    }
    line.final = line.text.size() >= 4 && isDigit(line.text[0]) && line.text[3] != '-';
    return line;
}

bool ReplyReader::overlong() const
{
    return m_buffer.size() >= maxLineLength && !m_buffer.contains('\n');
}

void ReplyReader::clear()
{
    m_buffer.clear();
    m_openCode.clear();
}

} // namespace ftp
