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

// What the pages tell a user of opening and of shortcuts is what the programs do: a day or a shortcut opened
// from Open Audio, the file manager or the command line opens stopped, and a link plays at once; the store
// list shows a shortcut as a day of its own, its range start on the line below; a shortcut of a range start
// that the folder has already is replaced only when the user says so. The pages promised play on opening and
// shortcuts listed with their range.
TEST(HelpPages, WhatTheyTellOfOpeningAndShortcutsIsWhatTheProgramsDo)
{
    struct Case {
        const char* page;
        const char* text;
        bool told;
    };
    const Case cases[] = {
        {"opening.html", "The day opens in the panel and starts to play", false},
        {"opening.html", "are listed too, with their range", false},
        {"opening.html", "The day opens in the panel, stopped", true},
        {"opening.html", "the line below the list gives a shortcut's range start", true},
        {"links.html", "A link starts to play at once; a shortcut opens stopped", true},
        {"saving.html", "you are asked whether to replace it", true},
        {"saving.html", "When a save or a shortcut is done, the line below the list says so", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + ": " + c.text);
        const QString text = pageText(QDir(kHelpFolder).filePath(QString::fromLatin1(c.page))).simplified();
        ASSERT_FALSE(text.isEmpty());
        EXPECT_EQ(text.contains(QString::fromLatin1(c.text)), c.told);
    }
}
