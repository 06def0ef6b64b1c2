// The reply handlers of the one-command operations: ALLO, CWD, CDUP, MKD, DELE, RMD, TYPE (the simple reply),
// PWD, RNFR/RNTO and a quoted command.
#include "ftp/connection/control_connection.h"
#include "interfaces/vyk_ftp_codes.h"

namespace ftp {

namespace {

// The path of a 257 reply: between the first double quote and the next one (RFC 959 doubles a quote inside
// the path); without a closing quote, or without any quote from the fifth character, up to the first blank
// or the line end.
QByteArray replyPath(const QByteArray& text)
{
    const qsizetype open = text.indexOf('"');
    if (open >= 0) {
        QByteArray path;
        for (qsizetype i = open + 1; i < text.size(); ++i) {
            if (text[i] != '"') {
                path += text[i];
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == '"') {
                path += '"';
                ++i;
                continue;
            }
            return path;
        }
    }
    const qsizetype start = open >= 0 ? open + 1 : 4;
    qsizetype end = start;
    while (end < text.size() && text[end] != ' ' && text[end] != '\r' && text[end] != '\n')
        ++end;
    return text.mid(start, end - start);
}

} // namespace

long ControlConnection::commandReply(const ReplyLine& line)
{
    switch (m_lastMethod) {
    case FtpActionAllocate:
        return allocateReply(line);
    case FtpActionGetCurrentDir:
        return currentDirReply(line);
    case FtpActionRename:
        return renameReply(line);
    case FtpActionQuote:
        return quoteReply(line);
    default:
        return simpleReply(line);
    }
}

// Any final reply but 2xx fails the command, preliminary and intermediate ones included.
long ControlConnection::simpleReply(const ReplyLine& line)
{
    if (!line.final) return 0;
    setState(StateConnected);
    if (line.text[0] != '2') return replyCode(line);
    if (m_lastMethod == FtpActionSendType) typeConfirmed();
    completeOperation(0);
    return 0;
}

// The first line decides, whether the reply goes on or not.
long ControlConnection::allocateReply(const ReplyLine& line)
{
    setState(StateConnected);
    if (!line.text.startsWith('2')) return replyCode(line);
    completeOperation(0);
    return 0;
}

long ControlConnection::currentDirReply(const ReplyLine& line)
{
    if (!line.final) return 0;
    if (m_state != StateGettingCurrentDir) {
        setState(StateConnected);
        return FtpErrState;
    }
    setState(StateConnected);
    if (line.text[0] != '2') return replyCode(line);
    m_events.currentDirectory(QString::fromUtf8(replyPath(line.text)));
    completeOperation(0);
    return 0;
}

long ControlConnection::renameReply(const ReplyLine& line)
{
    if (!line.final) return 0;
    const char kind = line.text[0];
    switch (m_state) {
    case StateRenameFromSent:
        if (kind != '3') return replyCode(line);
        setState(StateRenameToSent);
        return sendLine(m_renameLine);
    case StateRenameToSent:
        if (kind != '2') return replyCode(line);
        setState(StateConnected);
        completeOperation(0);
        return 0;
    default:
        return FtpErrProtocol;
    }
}

// Every line goes to ReadData; the final one ends the command with success whatever its class: the caller
// reads the outcome there.
long ControlConnection::quoteReply(const ReplyLine& line)
{
    m_readData += line.text;
    if (!line.final) return 0;
    setState(StateConnected);
    completeOperation(0);
    return 0;
}

} // namespace ftp
