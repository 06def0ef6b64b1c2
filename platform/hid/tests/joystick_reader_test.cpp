// The joystick pedal reader against a fake device: a FIFO fed js_event records.
#include "platform/hid/joystick_reader.h"

#include "testing/test_bounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <linux/joystick.h>

#include <cerrno>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform::hid;

namespace {

// Bounds each wait for codes, so that a missing post fails the test instead of hanging it.
constexpr int kWaitLimitMs = test_bounds::kGenerousMs;

// With initial set, the record also carries JS_EVENT_INIT, the flag the joystick driver puts on
// the state it reports when a device is opened; value is 1 for pressed and 0 for released.
js_event buttonEvent(int number, bool pressed, bool initial = false)
{
    js_event event{};
    event.type = JS_EVENT_BUTTON | (initial ? JS_EVENT_INIT : 0);
    event.number = std::uint8_t(number);
    event.value = pressed ? 1 : 0;
    return event;
}

js_event axisEvent(int number, int value)
{
    js_event event{};
    event.type = JS_EVENT_AXIS;
    event.number = std::uint8_t(number);
    event.value = std::int16_t(value);
    return event;
}

// A joystick node stand-in in a folder of its own, and the reader's callback log.
class FakeJoystick : public ::testing::Test {
protected:
    // The FIFO stands for the joystick node, and its writer end is opened before any test starts
    // the reader, so the reader's open finds a writer.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("js0"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        openWriter();
    }
    void TearDown() override { closeWriter(); }

    // Read-write, so that opening never blocks and the reader sees no end while it is open.
    void openWriter()
    {
        writerFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writerFd, 0);
    }
    void closeWriter()
    {
        // Closing the only writer makes the reader's next read return end of file, which
        // TheEndOfTheDeviceReopensIt relies on.
        if (writerFd >= 0) ::close(writerFd);
        writerFd = -1;
    }
    void writeBytes(const void* data, std::size_t length)
    {
        ASSERT_EQ(::write(writerFd, data, length), ssize_t(length));
    }
    void play(const std::vector<js_event>& script)
    {
        for (const js_event& event : script)
            writeBytes(&event, sizeof event);
    }
    // Runs the event loop until `count` codes have arrived or the limit has passed.
    void waitForCodes(std::size_t count)
    {
        // codes grows only as the event loop runs the reader's callbacks, so this loop must pump
        // events and not just sleep.
        const QDeadlineTimer deadline(kWaitLimitMs);
        while (codes.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(deadline.remainingTime()));
    }

    QTemporaryDir folder;
    QString path;
    int writerFd = -1;
    QObject context;
    // Each code is a bitmask of the pedal buttons: bit 0 for button 0 and bit 1 for button 1, so
    // both pressed is 3.
    std::vector<unsigned> codes;
    // Declared last, so that it is destroyed first, while the context and codes it uses still
    // exist.
    JoystickReader reader{&context, [this](unsigned code) { codes.push_back(code); }};
};

struct ScriptCase {
    const char* name;
    std::vector<js_event> script;
    std::vector<unsigned> expected;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

class JoystickScripts : public FakeJoystick, public ::testing::WithParamInterface<ScriptCase> {};

// Expected codes list only changes: a repeat of the current state and an initial release of a
// released button post nothing, while initial-state records count like any others.
TEST_P(JoystickScripts, PostTheChangesOfButtonsZeroAndOneInOrder)
{
    ASSERT_EQ(reader.start(path), PEDAL_STATUS_OK);
    std::vector<unsigned> expected = GetParam().expected;
    play(GetParam().script);
    // A final change of button 1 shows that nothing else was posted before it.
    const unsigned last = expected.empty() ? 0u : expected.back();
    const bool pressOne = (last & 2u) == 0;
    play({buttonEvent(1, pressOne)});
    expected.push_back(pressOne ? (last | 2u) : (last & ~2u));
    waitForCodes(expected.size());
    EXPECT_EQ(codes, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, JoystickScripts,
    ::testing::Values(
        ScriptCase{"PressAndReleaseOfButtonZero", {buttonEvent(0, true), buttonEvent(0, false)}, {1, 0}},
        ScriptCase{"BothButtons",
                   {buttonEvent(0, true), buttonEvent(1, true), buttonEvent(0, false), buttonEvent(1, false)},
                   {1, 3, 2, 0}},
        ScriptCase{"InitialStateEventsCount", {buttonEvent(0, true, true), buttonEvent(1, false, true)}, {1}},
        ScriptCase{"RepeatedStatePostsNothing",
                   {buttonEvent(0, true), buttonEvent(0, true), buttonEvent(1, false)},
                   {1}},
        ScriptCase{"OtherButtonsAndAxesAreIgnored",
                   {buttonEvent(2, true), axisEvent(0, 32767), axisEvent(1, -32767), buttonEvent(7, true)},
                   {}}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

TEST_F(FakeJoystick, ARecordSplitAcrossWritesIsReadWhole)
{
    ASSERT_EQ(reader.start(path), PEDAL_STATUS_OK);
    const js_event press = buttonEvent(1, true);
    const auto* bytes = reinterpret_cast<const char*>(&press);
    // Three bytes of an eight-byte js_event, then the rest: the reader must keep the partial
    // record until it is complete.
    writeBytes(bytes, 3);
    writeBytes(bytes + 3, sizeof press - 3);
    waitForCodes(1);
    EXPECT_EQ(codes, std::vector<unsigned>{2});
}

TEST_F(FakeJoystick, TheEndOfTheDeviceReopensIt)
{
    ASSERT_EQ(reader.start(path), PEDAL_STATUS_OK);
    play({buttonEvent(0, true)});
    waitForCodes(1);
    // Closing the writer ends the stream; reopening gives the reader a node to open again, and the
    // release arrives through that second open.
    closeWriter();
    openWriter();
    play({buttonEvent(0, false)});
    waitForCodes(2);
    EXPECT_EQ(codes, (std::vector<unsigned>{1, 0}));
}

TEST_F(FakeJoystick, StopEndsAReaderWaitingForData)
{
    ASSERT_EQ(reader.start(path), PEDAL_STATUS_OK);
    EXPECT_TRUE(reader.isRunning());
    // stop must end a reader that is blocked waiting for data, since nothing has been written yet.
    reader.stop();
    EXPECT_FALSE(reader.isRunning());
    // A stopped reader starts again.
    ASSERT_EQ(reader.start(path), PEDAL_STATUS_OK);
    play({buttonEvent(0, true)});
    waitForCodes(1);
    EXPECT_EQ(codes, std::vector<unsigned>{1});
}

TEST(JoystickReader, StartAnswersTheStatusOfTheOpen)
{
    QTemporaryDir folder;
    const QString loop = folder.filePath(QStringLiteral("loop"));
    // A link to itself, so opening it fails with ELOOP.
    ASSERT_TRUE(QFile::link(loop, loop));
    // An empty path means nothing was tried, a missing node means unplugged, and other open errors
    // come back as the errno itself.
    const struct {
        QString path;
        PedalStatus expected;
    } cases[] = {
        {QString(), PEDAL_STATUS_NOT_TRIED},
        {folder.filePath(QStringLiteral("js0")), PEDAL_STATUS_UNPLUGGED},
        {loop, PedalStatus(ELOOP)},
    };
    QObject context;
    for (const auto& c : cases) {
        JoystickReader reader(&context, [](unsigned) {});
        EXPECT_EQ(reader.start(c.path), c.expected) << c.path.toStdString();
        // A failed start leaves the reader stopped.
        EXPECT_FALSE(reader.isRunning());
    }
}

TEST(JoystickReader, TheFirstDeviceIsTheLowestNumberedJoystickNode)
{
    QTemporaryDir folder;
    EXPECT_TRUE(JoystickReader::firstDevicePath(folder.path()).isEmpty());
    // js10 and js2 are compared by number, so js2 comes first although js10 sorts first as text;
    // event0, mouse0 and jsx are not taken as joystick nodes.
    for (const char* name : {"event0", "js10", "js2", "jsx", "mouse0"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QLatin1String(name))).constData(), 0600), 0);
    EXPECT_EQ(JoystickReader::firstDevicePath(folder.path()), folder.filePath(QStringLiteral("js2")));
}

} // namespace
