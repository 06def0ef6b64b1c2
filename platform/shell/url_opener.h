// Opening a web address or a document with the desktop's handler, as the shell's "open" verb did.
//
// Only absolute http and https addresses and existing local files are opened; any other scheme is refused
// before anything runs. The default opener starts the desktop's URL handler (xdg-open) with the address as
// its one argument, never through a shell. Tests install their own opener.
//
// Results keep the shell's convention: above 32 is success, 32 or less a failure code (named below).
//
// Thread rule: openUrl and openDocument may be called on any thread (the hyperlink control opens on a
// worker); install and remove openers while no call runs.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace platform::shell {

// The shell's "open" results.
inline constexpr int SHELL_OPEN_SUCCEEDED = 33;   // the smallest success value
inline constexpr int SE_ERR_FNF = 2;              // the document does not exist
inline constexpr int SE_ERR_ACCESSDENIED = 5;     // the address's scheme is not one we open
inline constexpr int SE_ERR_NOASSOC = 31;         // no handler could be started
inline constexpr int SHELL_OPEN_FAILURE_MAX = 32; // results up to this one are failures

// Starts the handler of an address that has passed the checks; true when it started.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

// Opens an http or https address: SHELL_OPEN_SUCCEEDED, SE_ERR_ACCESSDENIED for any other (or a relative,
// or a malformed) address, SE_ERR_NOASSOC when the handler did not start.
int openUrl(const QString& address);
// Opens an http or https address, or an existing local file (an absolute path or a file: URL):
// SE_ERR_FNF when the file does not exist, otherwise as openUrl.
int openDocument(const QString& document);

// The address openUrl would hand to the opener, or nothing when it is refused.
std::optional<QUrl> webAddress(const QString& address);

// Installs an opener (null: the default again) and gives back the one installed before (null: default).
UrlOpener* setUrlOpener(UrlOpener* opener);

} // namespace platform::shell
