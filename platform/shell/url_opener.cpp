#include "platform/shell/url_opener.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <atomic>

namespace platform::shell {

namespace {

QString desktopHandler()
{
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
        return QProcess::startDetached(handler, {url.toString(QUrl::FullyEncoded)});
    }

    bool openWatched(const QUrl& url, OpenFailed failed) override
    {
        Q_ASSERT_X(QThread::currentThread()->eventDispatcher(), "openWatched",
                   "the thread runs no event loop");
        const QString handler = desktopHandler();
        if (handler.isEmpty()) return false;
        // No parent: a handler still running when the program ends is neither killed nor waited for.
        auto* process = new QProcess;
        process->setProgram(handler);
        process->setArguments({url.toString(QUrl::FullyEncoded)});
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedChannels); // its complaints reach the terminal
        QElapsedTimer started;
        started.start();
        QObject::connect(
            process, &QProcess::finished, process,
            [process, started, failed = std::move(failed)](int code, QProcess::ExitStatus status) {
                const bool refused = status != QProcess::NormalExit || code != 0;
                if (refused && !started.hasExpired(kHandlerWatchMs) && failed) failed();
                process->deleteLater();
            });
        process->start();
        if (process->waitForStarted()) return true;
        delete process;
        return false;
    }
};

DesktopUrlOpener g_desktopOpener;
std::atomic<UrlOpener*> g_opener{nullptr};

UrlOpener& currentOpener()
{
    UrlOpener* installed = g_opener.load(std::memory_order_acquire);
    return installed ? *installed : g_desktopOpener;
}

int openChecked(const QUrl& url, const OpenFailed* failed = nullptr)
{
    UrlOpener& opener = currentOpener();
    const bool started = failed ? opener.openWatched(url, *failed) : opener.open(url);
    return started ? SHELL_OPEN_SUCCEEDED : SE_ERR_NOASSOC;
}

int openDocumentChecked(const QString& document, const OpenFailed* failed)
{
    if (const auto url = webAddress(document)) return openChecked(*url, failed);
    QString path = document;
    QString anchor;
    if (document.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(document);
        if (!url.isLocalFile()) return SE_ERR_ACCESSDENIED;
        path = url.toLocalFile();
        anchor = url.fragment(QUrl::FullyDecoded);
    }
    if (!path.startsWith(QLatin1Char('/'))) return SE_ERR_ACCESSDENIED;
    const QFileInfo file(path);
    if (!file.exists()) return SE_ERR_FNF;
    QUrl target = QUrl::fromLocalFile(file.absoluteFilePath());
    if (!anchor.isEmpty()) target.setFragment(anchor);
    return openChecked(target, failed);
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
    return url ? openChecked(*url) : SE_ERR_ACCESSDENIED;
}

int openDocument(const QString& document)
{
    return openDocumentChecked(document, nullptr);
}

int openDocument(const QString& document, OpenFailed failed)
{
    return openDocumentChecked(document, &failed);
}

UrlOpener* setUrlOpener(UrlOpener* opener)
{
    return g_opener.exchange(opener, std::memory_order_acq_rel);
}

} // namespace platform::shell
