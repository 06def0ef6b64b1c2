// Opening a web address or a document with the desktop's handler, as the shell's "open" verb did.
//
// Only absolute http and https addresses and existing local files are opened; any other scheme is refused
// before anything runs. The default opener starts the desktop's URL handler (xdg-open) with the address as
// its one argument, never through a shell. Tests install their own opener.
//
// Results keep the shell's convention: above 32 is success, 32 or less a failure code (named below). The
// handler's own verdict comes later (xdg-open ends with a failure when it found nothing to open the address
// with): a caller that wants it opens watched, and hears the verdict through its callback.
//
// Thread rule: openUrl and openDocument may be called on any thread (the hyperlink control opens on a
// worker); a watched open is made on a thread that runs an event loop (asserted), where its callback runs.
// Install and remove openers while no call runs.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform::shell {

// The shell's "open" results.
inline constexpr int SHELL_OPEN_SUCCEEDED = 33;   // the smallest success value
inline constexpr int SE_ERR_FNF = 2;              // the document does not exist
inline constexpr int SE_ERR_ACCESSDENIED = 5;     // the address's scheme is not one we open
inline constexpr int SE_ERR_NOASSOC = 31;         // no handler could be started
inline constexpr int SHELL_OPEN_FAILURE_MAX = 32; // results up to this one are failures

// Told once, on the thread that opened, how the handler that started fared: false when it could not open the
// address after all, true when it ended well or still runs at the end of its watch.
using OpenVerdict = std::function<void(bool opened)>;

// How long a started handler is watched: one that ends with a failure within this time is reported as failed;
// one still running then has found its program (outside a desktop environment xdg-open runs the browser in
// the foreground), is reported as opened and is left to itself.
inline constexpr int kHandlerWatchMs = 10000;

// Starts the handler of an address that has passed the checks; true when it started.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
    // As open, and gives the handler's verdict later (kHandlerWatchMs). The default watches nothing and gives
    // none.
    virtual bool openWatched(const QUrl& url, OpenVerdict verdict)
    {
        static_cast<void>(verdict);
        return open(url);
    }
};

// Opens an http or https address: SHELL_OPEN_SUCCEEDED, SE_ERR_ACCESSDENIED for any other (or a relative,
// or a malformed) address, SE_ERR_NOASSOC when the handler did not start.
int openUrl(const QString& address);
// Opens an http or https address, or an existing local file (an absolute path or a file: URL, whose anchor
// is kept): SE_ERR_FNF when the file does not exist, otherwise as openUrl.
int openDocument(const QString& document);
// As openDocument, watched: when the handler started, `verdict` runs later on this thread (within
// kHandlerWatchMs).
int openDocument(const QString& document, OpenVerdict verdict);

// The address openUrl would hand to the opener, or nothing when it is refused.
std::optional<QUrl> webAddress(const QString& address);

// Installs an opener (null: the default again) and gives back the one installed before (null: default).
UrlOpener* setUrlOpener(UrlOpener* opener);

} // namespace platform::shell
