// The "ftp://" paths of the web audio source and the save-to-FTP saver:
// "ftp://[user[:password]@]host[:port]/dir". Reading splits a path into the fields of a logon (user,
// password, host, port) and the remote directory, which go to the FTP object as its own fields
// (PutFtpLogon); writing builds the path a caller is shown, which never carries the password. Outside input
// (shortcuts, links, callers) reaches FTP commands through these values, so CR, LF and NUL are refused
// anywhere in a path, and a location that is to name files in a listing pattern is checked here too.
//
// The user part is read up to the last "@" of the host text (shared/credentials/user_information.h: the rule
// by which texts shown to others lose it), the user name up to its first ":" and the password after it; a
// host text without "@" (or with an empty user name) logs on as "anonymous". A password cannot hold "/" (the
// host text ends at the first "/") and nothing is percent-decoded.
#pragma once

#include "interfaces/vyk_error_codes.h"
#include "interfaces/vyk_ftp.h"

#include <QString>

// A path that does not start with "ftp://" (any case): the web source's code; the saver raises its own.
inline constexpr HRESULT FTP_PATH_E_NOT_FTP =
    MakeVykError(FACILITY_VYK_OPEN_FROM_WEB, VYK_UNSUPPORTED_PROTOCOL);

inline constexpr int kDefaultFtpPort = 21;

// How a component reads its paths' backslashes:
//   AudioSource  every "\" is a "/";
//   Saver        trailing "\" are cut with the trailing blanks; others are kept as written.
enum class FtpPathRules { AudioSource, Saver };

struct FtpPath {
    // The logon: the user name ("anonymous" without one), and the password when the user part holds a ":".
    QString user;
    QString password;
    bool hasPassword = false;
    // The host name alone and its port (RFC 1738 "host:port"; 21 when not given).
    QString host;
    int port = kDefaultFtpPort;
    // The remote directory: the text after the first "/" following the host, as written.
    QString directory;

    // The FTP object's own anonymous logon: the user "anonymous" (any case) without a password of the path's,
    // so the object's configured anonymous password is sent.
    bool IsAnonymousLogon() const;
};

// Reads a path: trimmed at both ends first (blanks, tabs, line breaks; with the Saver rules also trailing
// backslashes), then the prefix "ftp://" compared ignoring case (else FTP_PATH_E_NOT_FTP), then split at the
// first "/" after it. E_INVALIDARG for a CR, LF or NUL left in the text, no "/", an empty host name, or a
// port that is not a number from 1 to 65535. `out` is written only on S_OK.
HRESULT ParseFtpPath(const QString& text, FtpPathRules rules, FtpPath& out);

// The path a caller is shown: "ftp://", the user and "@" unless the user is empty or "anonymous" (any case),
// the host, ":" and the port unless it is 21, "/" and the directory. Never the password.
QString FormatFtpPath(const QString& user, const QString& host, int port, const QString& directory);

// The path as a component's get Path shows it (FormatFtpPath of the path read with `rules`): to compare an
// audio's path with one that may carry a password, and for a holder of a path it does not read itself (the
// audio saver). A text that is no FTP path as it is; one that begins as an FTP path but cannot be read,
// trimmed as the rules say and without the password of its user part.
QString FtpPathAsShown(const QString& text, FtpPathRules rules = FtpPathRules::AudioSource);

// Hands the server and the logon to an FTP object as its fields: Host (the host name alone), Port, and
// unless the logon is the object's own anonymous one, LogonName and LogonPassword. A put Host starts the
// object's logon anew as its anonymous one, so Host is put only for another host or that logon; another
// host or another user ends the object's connection (its own rule), the same ones keep it.
HRESULT PutFtpLogon(IFTP& ftp, const FtpPath& path);

// A location that names the files of a listing: S_OK, or E_INVALIDARG for what cannot be one folder of a
// path (IsFolderLocation: empty, ".", "..", "/", "\", control characters) and for the wildcard characters
// "*", "?" and "[".
HRESULT CheckFtpLocation(QStringView location);
