// The length of the range on the message line, with the real disk source: it is the range's audio, told in
// whole seconds as the audio's own report tells its length, for a plain wave file and for a day whose files
// (IMA ADPCM in whole blocks) hold a little less audio than the time to the next file.
#include "interfaces/vyk_services.h"
#include "panel/player_panel_template.h"
#include "panel/tests/player_panel_day_session.h"
#include "panel/tests/player_panel_test_support.h"
#include "panel/widgets/message_line.h"
#include "platform/com/variant.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using panel_day::PanelDaySession;

constexpr int kWaitMs = 30000; // a sanitizer's build on a loaded machine

// The panel's own day, never shown: the session gives the registry and the components.
const std::vector<panel_day::DayFile> kOneSecondDay = {{9, 0, 0, 1000}};

// The value of the audio's report line of that label ("    Audio Length\t00:00:20": "00:00:20").
QString reportValue(IDispatch* audio, const QString& label)
{
    ComPtr<IVYKSystemInfo> info;
    Variant lines;
    if (FAILED(audio->QueryInterface(IVYKSystemInfo::iid, info.putVoid())) ||
        FAILED(info->get_SystemInfo(&lines)) || !lines.parray())
        return {};
    const platform::SafeArray* array = lines.parray();
    for (ULONG i = 0; i < array->count(); ++i) {
        const QString& line = array->data<QString>()[i];
        if (line.trimmed().startsWith(label + u'\t')) return line.section(u'\t', 1);
    }
    return {};
}

// Mended: a plain wave file of 20 s showed "Selected Audio: 0:00:00" (its times lie before the zero date,
// where the arithmetic of dates runs backwards), and a day showed a second less or more than the audio's
// report gives as its length (the range's times less its gaps, to the nearest second).
TEST(PlayerPanelDuration, TheSelectedAudioIsTheRangesAudioInWholeSecondsAsTheAudioReportsItsLength)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PanelDaySession session(kOneSecondDay, "null");
    ASSERT_TRUE(session.ready());
    ASSERT_EQ(session.put(DISPID_PANEL_PLAYONAUDIOLOAD, false), S_OK);

    // A 440 Hz tone of 20 s at 8000 Hz, mono.
    store_fixture::StoreFile tone;
    tone.durationMs = 20000;
    QFile wave(folder.filePath(QStringLiteral("tone.wav")));
    ASSERT_TRUE(wave.open(QIODevice::WriteOnly));
    ASSERT_GT(wave.write(store_fixture::storeFileBytes(tone)), 0);
    wave.close();
    // Two files of 90 s each, 90 s apart: in whole blocks of 505 samples, each holds 89.953 s.
    const QString day = folder.filePath(QStringLiteral("day"));
    ASSERT_TRUE(QDir().mkpath(day));
    for (int minute : {0, 1}) {
        store_fixture::StoreFile file;
        file.location = QStringLiteral("North Gate");
        file.start = store_fixture::fileTime(2026, 11, 2, 9, minute, minute * 30);
        file.format = store_fixture::StoreFormat::imaAdpcm(1, 8000);
        file.durationMs = 90000;
        ASSERT_FALSE(store_fixture::writeStoreFile(day, file).isEmpty());
    }

    struct Case {
        const char* name;
        QString path, location;
        DATE date;
        QString selected, length;
    };
    const Case cases[] = {
        {"a plain wave file",
         QStringLiteral("file://") + wave.fileName(),
         {},
         0,
         QStringLiteral("Selected Audio: 0:00:20"),
         QStringLiteral("00:00:20")},
        {"a day in whole blocks", QStringLiteral("file://") + day, QStringLiteral("North Gate"),
         CVykDateTime(store_fixture::fileTime(2026, 11, 2)).GetDate(),
         QStringLiteral("Selected Audio: 0:02:59"), QStringLiteral("00:02:59")},
    };
    auto* line = session.item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IVYKAudioInfo> audio;
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), audio), S_OK);
        ASSERT_EQ(audio->put_Path(c.path), S_OK);
        if (!c.location.isEmpty()) {
            ASSERT_EQ(audio->put_Location(c.location), S_OK);
            ASSERT_EQ(audio->put_Date(c.date), S_OK);
        }
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(audio->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
        ASSERT_EQ(session.put(DISPID_PANEL_AUDIOSOURCE, Variant(dispatch.get())), S_OK);
        line->SelectMessage(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return line->shownText() == c.selected; }, kWaitMs))
            << line->shownText().value_or(QString()).toStdString();
        // The panel shows a copy of the object: the object itself opens for its report.
        ASSERT_EQ(audio->OpenAudio(), S_OK);
        EXPECT_EQ(reportValue(dispatch.get(), QStringLiteral("Audio Length")), c.length);
    }
}

} // namespace
