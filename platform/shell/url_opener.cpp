/*
 * Hands web addresses and local documents to the desktop's URL handler. openUrl accepts only http
 * or https addresses with a host, via webAddress. openDocument also accepts an existing absolute
 * path or a local file URL and keeps its anchor. Both go through openChecked, which uses the
 * opener installed by setUrlOpener or else the built-in desktop one. openChecked turns a start
 * into SHELL_OPEN_SUCCEEDED and a failed start into SE_ERR_NOASSOC. The watched form needs an
 * event loop on the calling thread and gives its verdict at most once.
 */
#include "platform/shell/url_opener.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <utility>

namespace platform::shell {

namespace {

QString desktopHandler()
{
    // Looked up on each open, so a changed PATH takes effect. The result is empty when no such
    // program is found.
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

// The desktop's URL handler with the address as its only argument: started detached, or as a child whose
// end is watched.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        const QString handler = desktopHandler();
        if (handler.isEmpty()) return false;
        // The encoded address goes as a single argument, with no shell involved. Detached, the
        // handler is never this process's child.
        return QProcess::startDetached(handler, {url.toString(QUrl::FullyEncoded)});
    }

    bool openWatched(const QUrl& url, OpenVerdict verdict) override
    {
        // Both the finished signal and the timer are delivered by the thread's event loop.
        Q_ASSERT_X(QThread::currentThread()->eventDispatcher(), "openWatched",
                   "the thread runs no event loop");
        const QString handler = desktopHandler();
        if (handler.isEmpty()) return false;
        // No parent: a handler still running when the program ends is neither killed nor waited for.
        auto* process = new QProcess;
        process->setProgram(handler);
        process->setArguments({url.toString(QUrl::FullyEncoded)});
        // Keeps the handler from reading the program's own standard input.
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedChannels); // its complaints reach the terminal
        // The first of the handler's end and the watch's end gives the verdict; the watch goes with the
        // process object.
        auto report = std::make_shared<OpenVerdict>(std::move(verdict));
        // Both callbacks share one slot. exchange empties it on the first call, so a later call
        // finds nothing and no second verdict is given.
        const auto give = [report](bool opened) {
            if (const OpenVerdict once = std::exchange(*report, nullptr)) once(opened);
        };
        // The process is the connection's context, so deleting the process also drops this
        // connection.
        QObject::connect(process, &QProcess::finished, process,
                         [process, give](int code, QProcess::ExitStatus status) {
                             // Only a normal exit with code 0 counts as opened. A nonzero code or
                             // a death by signal gives false.
                             give(status == QProcess::NormalExit && code == 0);
                             process->deleteLater();
                         });
        // A handler still running after kHandlerWatchMs counts as opened.
        QTimer::singleShot(kHandlerWatchMs, process, [give] { give(true); });
        process->start();
        // waitForStarted blocks until the start succeeds or fails. After a failure, deleting the
        // process drops the connection and the timer, so no verdict follows the returned failure.
        if (process->waitForStarted()) return true;
        delete process;
        return false;
    }
};

DesktopUrlOpener g_desktopOpener;
// Null means the desktop opener is used.
std::atomic<UrlOpener*> g_opener{nullptr};

UrlOpener& currentOpener()
{
    // The acquire load pairs with the exchange in setUrlOpener, so an opener installed on another
    // thread is seen fully built.
    UrlOpener* installed = g_opener.load(std::memory_order_acquire);
    return installed ? *installed : g_desktopOpener;
}

// With no verdict the open is detached. Otherwise the watched form gets its own copy of the
// verdict.
int openChecked(const QUrl& url, const OpenVerdict* verdict = nullptr)
{
    UrlOpener& opener = currentOpener();
    const bool started = verdict ? opener.openWatched(url, *verdict) : opener.open(url);
    return started ? SHELL_OPEN_SUCCEEDED : SE_ERR_NOASSOC;
}

int openDocumentChecked(const QString& document, const OpenVerdict* verdict)
{
    // Web addresses are tried first and skip every file check.
    if (const auto url = webAddress(document)) return openChecked(*url, verdict);
    QString path = document;
    QString anchor;
    if (document.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(document);
        if (!url.isLocalFile()) return SE_ERR_ACCESSDENIED;
        path = url.toLocalFile();
        anchor = url.fragment(QUrl::FullyDecoded);
    }
    // A relative name such as "start.htm" is refused, not resolved against the working folder.
    if (!path.startsWith(QLatin1Char('/'))) return SE_ERR_ACCESSDENIED;
    const QFileInfo file(path);
    if (!file.exists()) return SE_ERR_FNF;
    // The URL is rebuilt from the absolute path, and the anchor is set back only when one was
    // given.
    QUrl target = QUrl::fromLocalFile(file.absoluteFilePath());
    if (!anchor.isEmpty()) target.setFragment(anchor);
    return openChecked(target, verdict);
}

} // namespace

std::optional<QUrl> webAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url;
}

int openUrl(const QString& address)
{
    const auto url = webAddress(address);
    // A refused address never reaches the opener.
    return url ? openChecked(*url) : SE_ERR_ACCESSDENIED;
}

int openDocument(const QString& document)
{
    return openDocumentChecked(document, nullptr);
}

int openDocument(const QString& document, OpenVerdict verdict)
{
    return openDocumentChecked(document, &verdict);
}

UrlOpener* setUrlOpener(UrlOpener* opener)
{
    // Returns the opener that was replaced. Passing nullptr goes back to the desktop opener.
    return g_opener.exchange(opener, std::memory_order_acq_rel);
}

} // namespace platform::shell
