// The server's replies on the control connection, split into lines.
//
// A line ends at LF and is kept with its line end. Its code is the decimal number at its start (0 when it
// starts with no digit). A line is final when it is at least 4 characters long, starts with a digit and its
// fourth character is not '-'; a multi-line reply opened by "NNN-" ends only at a line beginning with the
// same code and a blank (or the line end), so a line of its text that starts with digits is not taken as a
// reply. Every other line is a continuation line.
#pragma once

#include <QByteArray>

#include <optional>

namespace ftp {

struct ReplyLine {
    QByteArray text; // with its line end
    int code = 0;
    bool final = false;
};

// The reply's class: its first character (0 for an empty line).
inline char kindOf(const ReplyLine& line)
{
    return line.text.isEmpty() ? 0 : line.text[0];
}

// The error a reply ends an operation with: 20000 + its code.
inline long replyCode(const ReplyLine& line)
{
    return 20000 + line.code;
}

class ReplyReader {
public:
    // A line this long without LF ends the reading (the server is not speaking the protocol).
    static constexpr qsizetype maxLineLength = 64 * 1024;

    void append(const QByteArray& block) { m_buffer += block; }
    // The next complete line; none while the rest is incomplete (it stays for the next block).
    std::optional<ReplyLine> next();
    // The rest holds no LF and has reached maxLineLength.
    bool overlong() const;
    // Forgets what was received (a new command starts).
    void clear();

private:
    QByteArray m_buffer;
    QByteArray m_openCode; // "NNN" while a multi-line reply is open
};

} // namespace ftp
