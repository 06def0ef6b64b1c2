// Where a failure with an "ftp://" path happened, in the words its texts use: the server as "host:port"
// (the FTP library's texts name it so), a place that ends such a text ("Server: host:port, folder: up."),
// and the text of a logon refused to a path that names a user but gives no password. Shared by the web audio
// source and the save-to-FTP saver, so that both name a server and a missing password alike. No text holds
// the password.
#pragma once

#include "shared/ftppath/ftp_path.h"

#include <QString>

// "host:port" of the path's server; an IPv6 address in brackets.
QString FtpServerText(const FtpPath& path);

// "Server: host:port, <kind>: <name>." (without kind and name: "Server: host:port.").
QString FtpFailurePlace(const FtpPath& path, const QString& kind = {}, const QString& name = {});

// Whether a failure of the FTP object is the refusal of a logon: the server's 530, or the object's own
// refusal of a logon it cannot send (FtpErrUnexpected).
bool IsFtpLogonRefusal(HRESULT failure);

// The path names a user of its own (not the anonymous logon) but no password.
bool FtpLogonLacksPassword(const FtpPath& path);

// The text of a logon refused to such a path, with the user and the server (FtpServerText) for its two
// "%s" in turn; a string table may hold it as its entry.
inline constexpr char kFtpLogonWithoutPasswordFormat[] =
    "The path names the user \"%s\" but no password, so the FTP server %s could not be logged on to.";
// That text filled in for the path.
QString FtpLogonWithoutPasswordText(const FtpPath& path);
