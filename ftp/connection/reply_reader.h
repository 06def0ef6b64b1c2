// The server's replies on the control connection, split into lines, and the limits a reply must keep.
//
// A line ends at LF and is kept with its line end. A reply opens with a line of three digits (its code)
// followed by a blank, a '-' or the line end; anything else where a reply must open breaks the protocol.
// A line is final when it opens a reply and its fourth character is not '-'; a multi-line reply opened by
// "NNN-" ends only at a line beginning with the same code and a blank (or the line end), so a line of its
// text that starts with digits is not taken as a reply. Every other line is a continuation line.
//
// Limits: a line of more than maxLineLength bytes, a reply of more than maxReplyLines lines or
// maxReplyBytes bytes breaks the protocol too (tooLong). Once broken the reader gives no more lines until
// clear().
// Threads: no lock; it belongs to its control connection and is used on the connection's thread.
#pragma once

#include "interfaces/vyk_ftp_codes.h"

#include <QByteArray>

#include <optional>

namespace ftp {

struct ReplyLine {
    QByteArray text; // with its line end
    int code = 0;    // the reply's code on a line that opens it or begins with it, else 0
    bool final = false;
};

// The reply's class: its first character (0 for an empty line).
inline char kindOf(const ReplyLine& line)
{
    return line.text.isEmpty() ? 0 : line.text[0];
}

// The error a reply ends an operation with (at most 20999).
inline long replyCode(const ReplyLine& line)
{
    return FtpReplyError(line.code);
}

class ReplyReader {
public:
    static constexpr qsizetype maxLineLength = 64 * 1024;
    static constexpr qsizetype maxReplyLines = 100000;
    static constexpr qsizetype maxReplyBytes = 4 * 1024 * 1024;

    void append(const QByteArray& block) { m_buffer += block; }
    // The next complete line; none while the rest is incomplete (it stays for the next block) or once the
    // server has broken the protocol.
    std::optional<ReplyLine> next();
    // A line or a reply broke the rules, or the rest holds no LF and has reached maxLineLength.
    bool broken() const;
    // Broken by a limit: a line or a reply longer than it may be (the rest without LF included).
    bool tooLong() const;
    // Forgets what was received (a new command starts).
    void clear();

private:
    QByteArray m_buffer;
    QByteArray m_openCode; // "NNN" while a multi-line reply is open
    qsizetype m_replyLines = 0;
    qsizetype m_replyBytes = 0;
    bool m_broken = false;
    bool m_tooLong = false;
};

} // namespace ftp
