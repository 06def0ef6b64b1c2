// The suite's help as the programs build it (bin/help): every help file and context id a component hands to
// the help viewer has its page, and the page the anchor of that context; every link between the pages leads
// to a page and an anchor that exist.
#include "panel/player_panel_prop_page.h"
#include "platform/ui/help_pages.h"
#include "player/player_engine_codes.h"
#include "sources/web/web_download_codes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kHelpFolder = QStringLiteral(VYK_BIN_DIR "/help");

QString pageText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool hasAnchor(const QString& text, const QString& anchor)
{
    return text.contains(QStringLiteral("id=\"%1\"").arg(anchor));
}

} // namespace

TEST(HelpPages, EveryHelpIdOfTheSuiteOpensAPageAtItsTopic)
{
    struct Case {
        const char* who;
        QString helpFile;
        std::uint32_t context;
    };
    const Case cases[] = {
        {"the frame's Help button, the property pages", QStringLiteral("Playback.hlp"), 0},
        {"the player panel's page", QStringLiteral("Playback.hlp"), kPlayerPanelPageHelpContext},
        {"the player's failures", QStringLiteral("Playback.hlp"), player_engine::kPlaybackHelpContext},
        {"the web source's unreachable server and failed download", QString::fromLatin1(kWebHelpFile),
         std::uint32_t(kWebDownloadFailedHelpContext)},
        {"the settings bags", QStringLiteral("PropBags.hlp"), 0},
        {"the frame's context help", QStringLiteral("VykVelmContext.hlp"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const auto url = platform::ui::helpPageUrl(c.helpFile, c.context, kHelpFolder);
        ASSERT_TRUE(url.has_value()) << c.helpFile.toStdString();
        const QString text = pageText(url->toLocalFile());
        ASSERT_FALSE(text.isEmpty()) << url->toLocalFile().toStdString();
        EXPECT_TRUE(hasAnchor(text, url->hasFragment() ? url->fragment() : QStringLiteral("top")))
            << url->toString().toStdString();
    }
}

TEST(HelpPages, EveryLinkBetweenThePagesLeadsToAPageAndAnchor)
{
    const QStringList pages = QDir(kHelpFolder).entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_GE(pages.size(), 4);
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
    for (const QString& page : pages) {
        const QString text = pageText(QDir(kHelpFolder).filePath(page));
        for (auto match = link.globalMatch(text); match.hasNext();) {
            const QString target = match.next().captured(1);
            SCOPED_TRACE((page + QStringLiteral(" -> ") + target).toStdString());
            const QUrl url(target);
            ASSERT_TRUE(url.isRelative()) << "the pages link only to one another";
            const QString other = url.path().isEmpty() ? page : url.path();
            const QString otherText = pageText(QDir(kHelpFolder).filePath(other));
            ASSERT_FALSE(otherText.isEmpty());
            if (url.hasFragment()) {
                EXPECT_TRUE(hasAnchor(otherText, url.fragment()));
            }
        }
    }
}
