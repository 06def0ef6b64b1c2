#include "platform/shell/url_opener.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>

namespace platform::shell {

namespace {

// The desktop's URL handler, started detached with the address as its only argument.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        const QString handler = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (handler.isEmpty()) return false;
        return QProcess::startDetached(handler, {url.toString(QUrl::FullyEncoded)});
    }
};

DesktopUrlOpener g_desktopOpener;
std::atomic<UrlOpener*> g_opener{nullptr};

int openChecked(const QUrl& url)
{
    UrlOpener* installed = g_opener.load(std::memory_order_acquire);
    UrlOpener& opener = installed ? *installed : g_desktopOpener;
    return opener.open(url) ? SHELL_OPEN_SUCCEEDED : SE_ERR_NOASSOC;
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
    if (const auto url = webAddress(document)) return openChecked(*url);
    QString path = document;
    if (document.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(document);
        if (!url.isLocalFile()) return SE_ERR_ACCESSDENIED;
        path = url.toLocalFile();
    }
    if (!path.startsWith(QLatin1Char('/'))) return SE_ERR_ACCESSDENIED;
    const QFileInfo file(path);
    if (!file.exists()) return SE_ERR_FNF;
    return openChecked(QUrl::fromLocalFile(file.absoluteFilePath()));
}

UrlOpener* setUrlOpener(UrlOpener* opener)
{
    return g_opener.exchange(opener, std::memory_order_acq_rel);
}

} // namespace platform::shell
