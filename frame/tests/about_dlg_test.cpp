// The About box: its values from the machine settings with their defaults, its links' failures, the credits
// gesture and the roll, and the credits control's tick model on the manual scheduler.
#include "frame/about/about_dlg.h"
#include "frame/about/credits_ctrl.h"
#include "frame/about/credits_text.h"
#include "frame/about/hyperlink_ctrl.h"
#include "frame/resources/frame_bitmaps.h"
#include "frame/resources/frame_strings.h"
#include "frame/sysinfo/system_info_dlg.h"
#include "frame/sysinfo/system_report.h"
#include "frame/tests/frame_test_support.h"
#include "platform/shell/url_opener.h"
#include "shared/errors/version_info.h"
#include "testing/manual_scheduler.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

class AboutTest : public FrameTest {
protected:
    static void setMachineText(const char* name, const QString& text)
    {
        // ASSERT_* here only returns from this helper, not from the calling test.
        platform::RegistryKey key;
        const QString root =
            QString::fromLatin1(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size()));
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, root), ERROR_SUCCESS);
        ASSERT_EQ(key.setValue(QString::fromLatin1(name), platform::RegistryValue::fromString(text)),
                  ERROR_SUCCESS);
    }
    // Runs `step` inside the box's loops once they run.
    static void soon(std::function<void()> step)
    {
        // Queued on the application object, the step runs the next time an event loop processes
        // events, which lets a test act inside a modal exec() it is about to start.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
    }
};

TEST_F(AboutTest, WithoutSettingsTheBoxShowsItsDefaultsAndNoSupportLine)
{
    // With no machine values set, every text falls back to its default and the support line stays
    // hidden.
    CAboutDlg about(nullptr, {});
    EXPECT_EQ(about.ProductName(), QStringLiteral("VYK Velm 2"));
    EXPECT_EQ(about.Form()->itemAs<QLabel>(IDC_ABOUT_PRODUCT)->text(), QStringLiteral("VYK Velm 2"));
    EXPECT_EQ(about.WebLink()->URL(), QString::fromLatin1(DefaultVykWebSite));
    EXPECT_EQ(about.WebLink()->text(), QString::fromLatin1(DefaultVykWebSite));
    EXPECT_EQ(about.LicenceLink()->URL(), QString::fromLatin1(LicenceWebPage));
    EXPECT_TRUE(about.Form()->item(IDC_ABOUT_SUPPORT)->isHidden());
    EXPECT_TRUE(about.SupportLine().isEmpty());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About VYK Velm"));
    EXPECT_FALSE(about.Credits()->isVisible());
}

TEST_F(AboutTest, EveryTextShowsWholeInsideItsItem)
{
    CAboutDlg about(nullptr, {});
    about.show();
    // Every shown label with text is checked: wrapped ones by the height they need at their width,
    // others by their widest line and their line count times the font height.
    for (QLabel* label : about.Form()->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->isHidden()) continue;
        const QFontMetrics metrics(label->font());
        const QRect room = label->contentsRect();
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
            continue;
        }
        const QStringList lines = label->text().split(u'\n');
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        EXPECT_LE(widest, room.width()) << label->text().toStdString();
        EXPECT_LE(int(lines.size()) * metrics.height(), room.height()) << label->text().toStdString();
    }
}

TEST_F(AboutTest, TheNoticesNameTheBuildsVersionTheSuitesLicenceAndTheLibrariesInUse)
{
    CAboutDlg about(nullptr, {});
    // The program's own version record (read by the system information report) and the box say the same.
    CVersionInfo program(QStringLiteral(VYK_FRAME_PROGRAM));
    // The program's version record goes through the same formatting as the report's Release
    // Version line; "0.0 - Build 0" would mean the record gave no version text.
    const QString release = ReleaseVersionText(program.FormatFileVersion(QStringLiteral("%d.%d.%d.%d")));
    EXPECT_NE(release, QStringLiteral("0.0 - Build 0")) << "the program has a version record";
    const QString version = about.Form()->itemAs<QLabel>(IDC_ABOUT_NOTICE)->text();
    // The notice must open with that same release text and then a line break.
    EXPECT_TRUE(version.startsWith(QStringLiteral("Version ") + release + u'\n')) << version.toStdString();
    const QString licence = about.Form()->itemAs<QLabel>(IDC_ABOUT_LICENCE_NOTICE)->text();
    for (const char* name :
         {"General Public License", "Qt", "libmpg123", "FAAD2", "ALSA", "zlib", "xcb", "THIRD-PARTY-NOTICES"})
        EXPECT_TRUE(licence.contains(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(licence.contains(QStringLiteral("licensed by"))) << "no kit the suite does not contain";
}

TEST_F(AboutTest, TheLicencePictureLeavesItsSeeThroughGreyOut)
{
    CAboutDlg about(nullptr, {});
    about.show();
    QWidget* licence = about.Form()->item(IDC_ABOUT_LICENCE_PICTURE);
    const QImage shown = licence->grab().toImage();
    const QImage picture = LoadFrameBitmap(IDB_ABOUT_LICENCE);
    // The picture is centred vertically in its item: an item 60 high holding a picture 40 high
    // gives top = 10.
    const int top = (licence->height() - picture.height()) / 2;
    // The source pixel (1, 1) is the grey that the item must not show; the shown pixel at that
    // place must differ from it.
    ASSERT_EQ(QColor(picture.pixel(1, 1)), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_NE(QColor(shown.pixel(1, top + 1)), QColor(0xC0, 0xC0, 0xC0));
    const QPoint ring(28 + 17, 28); // on the first ring
    // A pixel on the first ring must come through unchanged once shifted down by top.
    EXPECT_EQ(QColor(shown.pixel(ring + QPoint(0, top))), QColor(picture.pixel(ring)));
}

TEST_F(AboutTest, TheMachineSettingsNameTheSiteTheProductAndTheSupportLine)
{
    setMachineText("VYK Web Site", QStringLiteral("https://support.example.net/velm"));
    setMachineText("Product Name", QStringLiteral("VYK Velm Site Edition"));
    setMachineText("Support Phone Number", QStringLiteral("555"));
    CAboutDlg about(nullptr, {});
    EXPECT_EQ(about.WebLink()->URL(), QStringLiteral("https://support.example.net/velm"));
    EXPECT_EQ(about.ProductName(), QStringLiteral("VYK Velm Site Edition"));
    // Two blanks separate the label from the number.
    EXPECT_EQ(about.SupportLine(), QStringLiteral("Support Telephone Number  555"));
    EXPECT_EQ(about.Form()->itemAs<QLabel>(IDC_ABOUT_SUPPORT)->text(), about.SupportLine());
    EXPECT_FALSE(about.Form()->item(IDC_ABOUT_SUPPORT)->isHidden());
}

TEST_F(AboutTest, ALinkThatCannotOpenShowsTheBrowserBoxOwnedByTheBox)
{
    CAboutDlg about(nullptr, {});
    HyperlinkNotifyEvent failed(platform::shell::SE_ERR_NOASSOC, about.WebLink());
    // One failed and one successful notification are sent; only the failure may produce a box, so
    // exactly one is expected, owned by the About box.
    QCoreApplication::sendEvent(&about, &failed);
    HyperlinkNotifyEvent opened(platform::shell::SHELL_OPEN_SUCCEEDED, about.WebLink());
    QCoreApplication::sendEvent(&about, &opened);
    ASSERT_EQ(ui.boxes().size(), 1u);
    // The error code is appended in parentheses after the text.
    EXPECT_EQ(ui.boxes()[0].text, FrameText(IDS_FRAME_NO_BROWSER) + QStringLiteral(" (0xe001a007)"));
    EXPECT_EQ(ui.boxes()[0].owner, &about);
}

TEST_F(AboutTest, SystemInfoHandsTheReportToTheDialogAndAFailedReportLeavesItEmpty)
{
    for (const bool succeeds : {true, false}) {
        // The maker either fills a one-line report or fails; the runner replaces the modal dialog
        // and only records the items it received.
        CAboutDlg about(nullptr, [succeeds](Variant* report) -> HRESULT {
            if (!succeeds) return E_FAIL;
            *report = Variant(platform::SafeArray(VT_BSTR, 1));
            report->parray()->putElement(0, Variant(QStringLiteral("Memory\t8 MB")));
            return S_OK;
        });
        QStringList items;
        about.SetSystemInfoRunner([&](CSystemInfoDlg& dialog) { items = dialog.Items(); });
        about.OnSystemInfo();
        // "Memory\t8 MB" yields the item "Memory"; a failed report leaves the dialog with no
        // items.
        EXPECT_EQ(items, succeeds ? QStringList{QStringLiteral("Memory")} : QStringList{});
        EXPECT_EQ(ui.waitCursorDepth(), 0);
    }
    // One wait cursor was shown for each OnSystemInfo, whether or not the report succeeded, and
    // each was removed.
    EXPECT_EQ(ui.waitCursorsShown(), 2);
}

// Mended: the system information showed the busy cursor over the whole program while it waited for the user
// to read it. The box waits for the user; the wait cursor showed only while the report was made.
TEST_F(AboutTest, TheSystemInformationWaitsForTheUserWithoutTheWaitCursor)
{
    std::optional<bool> busyWhileMade;
    CAboutDlg about(nullptr, [&](Variant* report) -> HRESULT {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        // Recorded while the report maker runs, which is when the busy cursor must show.
        busyWhileMade = cursor && cursor->shape() == Qt::WaitCursor;
        *report = Variant(platform::SafeArray(VT_BSTR, 1));
        return report->parray()->putElement(0, Variant(QStringLiteral("Memory\t8 MB")));
    });
    std::optional<bool> busyWhileShown;
    // No runner is set, so the real dialog runs modally; this queued step runs inside its loop,
    // checks the cursor, and rejects the dialog to end that loop.
    soon([&] {
        auto* shown = dynamic_cast<CSystemInfoDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr) << "the system information is not shown";
        const QCursor* cursor = QGuiApplication::overrideCursor();
        busyWhileShown = cursor && cursor->shape() == Qt::WaitCursor;
        shown->reject();
    });
    about.OnSystemInfo();
    EXPECT_EQ(busyWhileMade, true);
    ASSERT_TRUE(busyWhileShown.has_value());
    EXPECT_FALSE(*busyWhileShown) << "the busy cursor while the box waits for the user";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ui.waitCursorDepth(), 0);
}

TEST_F(AboutTest, OnlyACtrlShiftDoubleClickOnTheLogoArmsTheCredits)
{
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        int item;
        bool arms;
    };
    // Each case sets the modifiers and the item that is double-clicked; only the first case both
    // holds Ctrl and Shift and hits the logo.
    const Case cases[] = {
        {"ctrl and shift on the logo", Qt::ControlModifier | Qt::ShiftModifier, IDC_ABOUT_LOGO, true},
        {"only ctrl", Qt::ControlModifier, IDC_ABOUT_LOGO, false},
        {"only shift", Qt::ShiftModifier, IDC_ABOUT_LOGO, false},
        {"beside the logo", Qt::ControlModifier | Qt::ShiftModifier, IDC_ABOUT_PRODUCT, false},
    };
    for (const Case& c : cases) {
        // A fresh box per case, so no case inherits an armed state.
        CAboutDlg about(nullptr, {});
        about.show();
        QTest::mouseDClick(about.Form()->item(c.item), Qt::LeftButton, c.modifiers);
        EXPECT_EQ(about.CreditsArmed(), c.arms) << c.name;
    }
}

TEST_F(AboutTest, OkWithoutTheGestureClosesAtOnce)
{
    CAboutDlg about(nullptr, {});
    // OnOK runs inside DoModal's loop; unarmed, it closes with IDOK and nothing rolls.
    soon([&] { about.OnOK(); });
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_FALSE(about.Credits()->Running());
}

TEST_F(AboutTest, OkAfterTheGestureRollsTheCreditsUntilTheBoxCloses)
{
    // The scoped manual scheduler makes the credits' timer fire only when advance() is called.
    ManualScheduler scheduler;
    ScopedScheduler scoped(scheduler);
    CAboutDlg about(nullptr, {});
    // Every picture fails to load, so any picture entry is drawn as text.
    about.Credits()->SetPictureLoader([](const QString&) { return QImage(); });
    bool rolled = false;
    soon([&] {
        QTest::mouseDClick(about.Form()->item(IDC_ABOUT_LOGO), Qt::LeftButton,
                           Qt::ControlModifier | Qt::ShiftModifier);
        // Queued before OnOK, this step runs in the loop after OnOK, once armed, has started the
        // roll instead of closing the box.
        soon([&] {
            EXPECT_TRUE(about.CreditsRolling());
            EXPECT_TRUE(about.Credits()->isVisible());
            EXPECT_FALSE(about.Form()->item(IDOK)->isVisible());
            EXPECT_FALSE(about.Form()->item(IDC_ABOUT_WEB_LINK)->isVisible());
            EXPECT_EQ(scheduler.intervalOf(about.Credits(), CreditsTimerId), 40);
            // 800 ms are 20 ticks of 40 ms. The first entry arrives on tick 15 and is still
            // showing at tick 20.
            scheduler.advance(40 * 20);
            rolled = about.Credits()->CurrentEntry() == QStringLiteral("VYKVELM^");
            // Escape ends the rolling box, and DoModal still returns IDOK.
            QTest::keyClick(&about, Qt::Key_Escape);
        });
        about.OnOK();
    });
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_TRUE(rolled);
    EXPECT_FALSE(about.CreditsRolling());
}

TEST_F(AboutTest, TheLogoOpensTheBoxWhoseSystemInfoIsTheWindowsReport)
{
    ASSERT_EQ(createFrame(), S_OK);
    QStringList items;
    bool opened = false;
    soon([&] {
        auto* about = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        // The box opened by the logo command must have the frame's window as its parent.
        opened = about->parentWidget() == &window();
        about->SetSystemInfoRunner([&](CSystemInfoDlg& dialog) { items = dialog.Items(); });
        about->OnSystemInfo();
        about->reject();
    });
    // OnCommand runs the About box modally, so the queued step above runs inside it and rejects
    // it.
    window().OnCommand(IDC_LOGO);
    EXPECT_TRUE(opened);
    // The report holds at least the frame's 18 lines; its first and eighteenth labels are the
    // frame's first and last.
    ASSERT_GE(items.size(), 18);
    EXPECT_EQ(items[0], QStringLiteral("VYK Velm"));
    EXPECT_EQ(items[17], QStringLiteral("Regional Settings Short Date Style"));
}

TEST(CreditsText, HasFiftyOneEntriesInItsGroups)
{
    const QStringList entries = CreditsText().split(u'|');
    ASSERT_EQ(entries.size(), 51);
    EXPECT_EQ(entries[0], QStringLiteral("VYKVELM^"));
    // Entries 4, 5 and 50 are empty; the headings end in a carriage return.
    EXPECT_TRUE(entries[4].isEmpty() && entries[5].isEmpty() && entries[50].isEmpty());
    const std::pair<int, const char*> headings[] = {{6, "Research and Development\r"},
                                                    {19, "Product Support\r"},
                                                    {28, "Marketing/Sales/Production\r"},
                                                    {39, "Administration\r"}};
    for (const auto& [at, heading] : headings)
        EXPECT_EQ(entries[at], QString::fromLatin1(heading));
}

class CreditsTest : public ::testing::Test {
protected:
    CreditsTest()
    {
        // A 200-pixel-wide control, which later caps the band width.
        credits.resize(200, 120);
        // Records every name asked for; only "LOGO" gives a picture, 40 × 10 and green, and every
        // other name gives a null image.
        credits.SetPictureLoader([this](const QString& name) {
            loaded << name;
            if (name != QStringLiteral("LOGO")) return QImage();
            QImage picture(40, 10, QImage::Format_RGB32);
            picture.fill(Qt::green);
            return picture;
        });
    }
    ManualScheduler scheduler;
    // Declared before `credits`, so the scheduler is installed when the control is built and still
    // installed when it is destroyed.
    ScopedScheduler scoped{scheduler};
    CCreditsCtrl credits;
    QStringList loaded;
};

TEST_F(CreditsTest, SeparatorsSplitTheTextKeepingEmptyEntries)
{
    // No credits are set yet, so Start refuses.
    EXPECT_FALSE(credits.Start());
    credits.SetCredits(QStringLiteral("a|b"), u'|');
    EXPECT_EQ(credits.Entries().size(), 2);
    credits.SetCredits(QStringLiteral("a||b"), u'|');
    EXPECT_EQ(credits.Entries(), (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    // An empty text still splits into one empty entry, enough for Start to succeed.
    credits.SetCredits(QString(), u'|');
    EXPECT_EQ(credits.Entries(), QStringList{QString()});
    EXPECT_TRUE(credits.Start());
}

TEST_F(CreditsTest, SpeedsSelectAndReplaceIntervals)
{
    credits.SetCredits(QStringLiteral("a"), u'|');
    // Speed 2 selects a 10 ms interval; speed 0 takes the given 100 ms; speed 1's interval is 40
    // ms.
    credits.SetSpeed(2, 0);
    credits.Start();
    EXPECT_EQ(scheduler.intervalOf(&credits, CreditsTimerId), 10);
    credits.SetSpeed(0, 100);
    credits.Start();
    EXPECT_EQ(scheduler.intervalOf(&credits, CreditsTimerId), 100);
    EXPECT_EQ(credits.Interval(1), 40);
}

TEST_F(CreditsTest, EachEntryScrollsInForAsManyTicksAsItsFontIsHigh)
{
    // The counter starts at 1 and is compared before it counts: the first entry comes on tick 15.
    credits.SetCredits(QStringLiteral("Heading\r|Member|Next"), u'|');
    credits.Start();
    // Tick 14 still shows nothing; the heading arrives on tick 15.
    scheduler.advance(40 * 14);
    EXPECT_TRUE(credits.CurrentEntry().isEmpty());
    scheduler.advance(40);
    EXPECT_EQ(credits.CurrentEntry(), QStringLiteral("Heading\r"));
    // A heading, marked by its trailing "\r", stays for 17 ticks and an ordinary entry for 15, so
    // Member arrives on tick 32 (15 + 17) and Next on tick 47 (32 + 15).
    EXPECT_EQ(credits.TicksPerEntry(), 17);
    scheduler.advance(40 * 16);
    EXPECT_EQ(credits.CurrentEntry(), QStringLiteral("Heading\r"));
    EXPECT_EQ(credits.PixelsShown(), 17);
    scheduler.advance(40);
    EXPECT_EQ(credits.CurrentEntry(), QStringLiteral("Member"));
    EXPECT_EQ(credits.TicksPerEntry(), 15);
    scheduler.advance(40 * 14);
    EXPECT_EQ(credits.CurrentEntry(), QStringLiteral("Member"));
    scheduler.advance(40);
    EXPECT_EQ(credits.CurrentEntry(), QStringLiteral("Next"));
}

TEST_F(CreditsTest, ThePictureScrollsInOverItsHeightAndTheFirstPassSetsTheBand)
{
    credits.SetCredits(QStringLiteral("LOGO^|A very long line of credits text that is wide|x"), u'|');
    credits.Start();
    // On tick 15 the picture entry starts; the name is loaded once without the caret, and the band
    // takes the picture's width of 40.
    scheduler.advance(40 * 15);
    EXPECT_TRUE(credits.PictureInProgress());
    EXPECT_EQ(loaded, QStringList{QStringLiteral("LOGO")});
    EXPECT_EQ(credits.BandWidth(), 40);
    scheduler.advance(40 * 9);
    // Ten ticks in all, one per row, after which the tick counter restarts at 1.
    EXPECT_FALSE(credits.PictureInProgress()); // ten rows in ten ticks
    EXPECT_TRUE(credits.CurrentEntry().isEmpty());
    EXPECT_EQ(credits.TickCounter(), 1);
    scheduler.advance(40 * 15);
    EXPECT_EQ(credits.CurrentEntry(), QStringLiteral("A very long line of credits text that is wide"));
    // The long line is wider than the 200-pixel control, so the band stops at 200 during the first
    // pass.
    EXPECT_EQ(credits.BandWidth(), 200); // wider than the client: capped
    EXPECT_TRUE(credits.FirstPass());
    // The picture's pixels reached the image, centred on the band's bottom.
    EXPECT_EQ(credits.Image().size(), credits.size());
    // After "x" the list wraps, which ends the first pass; the band keeps its width of 200.
    scheduler.advance(40 * 30); // "x", then the list wraps
    EXPECT_FALSE(credits.FirstPass());
    EXPECT_EQ(credits.BandWidth(), 200);
}

TEST_F(CreditsTest, APictureThatCannotLoadIsDrawnAsText)
{
    credits.SetCredits(QStringLiteral("MISSING^|b"), u'|');
    credits.Start();
    scheduler.advance(40 * 15);
    // A picture entry whose loader gives a null image goes straight to text: its caret stays in
    // the entry and it still sets a band width.
    EXPECT_FALSE(credits.PictureInProgress());
    EXPECT_EQ(credits.CurrentEntry(), QStringLiteral("MISSING^"));
    EXPECT_GT(credits.BandWidth(), 0);
}

} // namespace
