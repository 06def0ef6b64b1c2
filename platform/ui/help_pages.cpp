/*
 * Maps help file names the suite knows onto its own HTML pages. helpPageName strips any folder and
 * window type, then looks the name up in a fixed table. helpPageUrl turns that page into a local
 * file URL in the help folder and adds the context anchor.
 */
#include "platform/ui/help_pages.h"

#include <QCoreApplication>
#include <QDir>

#include <array>

namespace platform::ui {

namespace {

struct HelpPage {
    const char* helpFile;
    const char* page;
};

constexpr std::array<HelpPage, 4> helpPages{{
    {"FTP.HLP", "ftp.html"},
    {"Playback.hlp", "playback.html"},
    {"PropBags.hlp", "propbags.html"},
    {"VykVelmContext.hlp", "vykvelmcontext.html"},
}};

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

} // namespace

std::optional<QString> helpPageName(const QString& helpFile)
{
    // A URL scheme separator or a control character refuses the name before any lookup is made.
    if (helpFile.isEmpty() || hasControlCharacter(helpFile) || helpFile.contains(QLatin1String("://")))
        return std::nullopt;
    // Both separators are searched because callers pass either style. With neither present, both
    // searches give -1 and mid(0) keeps the whole string. For example, "C:\x/Playback.hlp>second"
    // gives "Playback.hlp".
    const qsizetype slash =
        std::max(helpFile.lastIndexOf(QLatin1Char('/')), helpFile.lastIndexOf(QLatin1Char('\\')));
    // A help window type may follow the name ("Playback.hlp>second").
    const QString name = helpFile.mid(slash + 1).section(QLatin1Char('>'), 0, 0);
    for (const HelpPage& entry : helpPages)
        if (name.compare(QLatin1String(entry.helpFile), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(entry.page);
    return std::nullopt;
}

std::optional<QUrl> helpPageUrl(const QString& helpFile, std::uint32_t contextId, const QString& helpFolder)
{
    const auto page = helpPageName(helpFile);
    if (!page) return std::nullopt;
    const QString folder = helpFolder.isEmpty() ? defaultHelpFolder() : helpFolder;
    QUrl url = QUrl::fromLocalFile(QDir(folder).filePath(*page));
    // Context 0 adds no fragment, so the page opens at its top; context 42 gives "#context-42".
    if (contextId != 0) url.setFragment(QStringLiteral("context-%1").arg(contextId));
    return url;
}

QString defaultHelpFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help"));
}

} // namespace platform::ui
