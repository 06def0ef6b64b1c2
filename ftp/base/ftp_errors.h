// The FTP object's error vocabulary: the HRESULT of a code and the code's text.
//
// Codes are server replies (20000 + the reply code), the object's own errors (FTPErrorsEnum), socket error
// numbers, 380 and 14; a code of 0x10000 or more is an HRESULT passed on unchanged.
//
// Threads: any thread (the texts come from the module's string table, which locks its own).
#pragma once

#include "platform/com/hresult.h"

#include <QByteArray>
#include <QString>

namespace ftp {

// The object's own code beyond FTPErrorsEnum: a local read failed during an upload (the upload is not
// reported as done).
inline constexpr long FtpErrCouldNotReadFile = 20615;
// The server sent a listing longer than the object keeps (TransferEngine::kMaxListingLines or
// kMaxListingBytes, or a line longer than ReplyReader::maxLineLength); its text names the server and the
// caps.
inline constexpr long FtpErrListingTooLong = 20616;
// The server sent a reply (a greeting too) longer than the object reads (ReplyReader::maxReplyLines,
// maxReplyBytes or maxLineLength); the connection was dropped. Its text names the server and the caps.
inline constexpr long FtpErrReplyTooLong = 20617;

// Where a failure happened, for the words its text adds to the code's own.
struct FailurePlace {
    QString host; // the server, empty before any connect
    unsigned short port = 21;
    bool movesData = false; // the failing operation moved a file or a listing
    bool upload = false;
    QString remote;     // that operation's remote file (a listing's pattern)
    QString local;      // the last local file of a transfer
    int localError = 0; // the errno of that file's last failure
};

// FTP_ERROR_BASE | code for a code from 1 to 0xFFFF, the code itself otherwise.
HRESULT resultOf(long code);

// The text of a code: an HRESULT's text, else the module's string numbered code (empty when none); for a
// server reply the server's own lines (`lastReceived`) follow after a blank line. Trailing CR, LF and TAB
// are removed.
QString errorText(long code, const QByteArray& lastReceived);

// What the text of a failure adds to its code's text (empty when nothing): a socket failure and a server's
// refusal of a transfer name the server (host:port) and the transfer's remote file; a local file failure
// names the local file and its cause, a full disk as this computer's; a server that could not store an
// upload (451, 452, 552) is told apart from this computer's disk.
QString placeOfFailure(long code, const FailurePlace& place);

} // namespace ftp
