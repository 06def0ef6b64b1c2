// What a blocking FTP object lets the user do while it waits, on a real X server (the click comes from the X
// server as a user's would, through the XTEST extension): while it waits for the server's reply (here the
// greeting of a blocking Connect) true blocking holds the click until the call returns and pseudo blocking
// delivers it during the wait; the wait for a download's data connection to close delivers it in both modes.
#include "ftp/object/tests/ftp_transfer_fixture.h"

#include "testing/child_sanitizer_reports.h"
#include "testing/ftp_script_server.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace ftp_test;

namespace {

// A window over the whole screen that notes each press of a mouse button.
class ClickTarget final : public QWidget {
public:
    std::atomic<int> presses{0};

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class FtpUserInput : public FtpTransferTest {};

TEST_F(FtpUserInput, AClickDuringABlockingCallComesWhenItsWaitLetsIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "needs an X server";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ClickTarget target;
    target.setWindowFlags(Qt::FramelessWindowHint);
    target.setGeometry(QGuiApplication::primaryScreen()->geometry());
    target.show();
    ASSERT_TRUE(pumpUntil([&] { return target.isVisible() && target.windowHandle()->isExposed(); }));

    enum class Wait { Greeting, DataClose };
    const struct {
        const char* name;
        Wait wait;
        LONG mode;
        bool heardDuringWait;
    } cases[] = {
        {"the greeting, true blocking", Wait::Greeting, FtpTrueBlocking, false},
        {"the greeting, pseudo blocking", Wait::Greeting, FtpPseudoBlocking, true},
        {"the data connection's close, true blocking", Wait::DataClose, FtpTrueBlocking, true},
        {"the data connection's close, pseudo blocking", Wait::DataClose, FtpPseudoBlocking, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server holds the greeting, or the download's data connection open, until the click has had its
        // chance.
        const std::vector<Act> logon =
            script({{Act::reply("220 ready")}, Act::answer("230 in"), Act::answer("502 no")});
        ScriptedFtpServer server(c.wait == Wait::Greeting
                                     ? script({{Act::hold()}, logon})
                                     : script({logon,
                                               Act::answer("200 Type set"),
                                               {Act::expect(), Act::passive()},
                                               {Act::expect(), Act::reply("150 here"), Act::dataSend("abc"),
                                                Act::hold(), Act::dataClose(), Act::reply("226 done")}}));
        ASSERT_EQ(ftp->put_BlockingMode(c.mode), S_OK);
        ASSERT_EQ(ftp->put_DisablePasv(VARIANT_FALSE), S_OK);
        if (c.wait == Wait::DataClose) {
            ASSERT_EQ(connectTo(server.port(), true), S_OK);
        }
        target.presses = 0;

        // Once the client waits on the hold, the X server is told of a click; the server goes on when the
        // click has come (heard during the wait) or a while after it was sent (it must not come while the
        // call runs).
        std::atomic<bool> clickSent{false};
        std::thread user([&] {
            if (!server.waitForHold()) return;
            clickSent = std::system("xdotool mousemove 40 40 click 1") == 0;
            for (int waited = 0; waited < test_bounds::kGenerousMs && target.presses == 0; waited += 20) {
                if (!c.heardDuringWait && waited >= 500) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            server.release();
        });
        const Variant remote(QStringLiteral("a.bin")), local(dir.filePath(QStringLiteral("a.bin")));
        const HRESULT hr =
            c.wait == Wait::Greeting ? connectTo(server.port(), true) : ftp->GetFile(&remote, &local);
        const int pressesDuringCall = target.presses;
        user.join();
        EXPECT_EQ(hr, S_OK);
        ASSERT_TRUE(clickSent);
        EXPECT_EQ(pressesDuringCall > 0, c.heardDuringWait);
        // The held click is not lost: it comes once the thread runs its events again.
        EXPECT_TRUE(pumpUntil([&] { return target.presses > 0; }));
        if (c.wait == Wait::DataClose) {
            EXPECT_EQ(readFile(dir.filePath(QStringLiteral("a.bin"))), QByteArray("abc"));
        }
        renew();
    }
}

} // namespace

// The test programs' usual main minus the offscreen platform: this one needs the X server it runs on.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    vyk::testing::ChildSanitizerReports childReports;
    if (!childReports.isReady()) return 1;
    return childReports.finish(RUN_ALL_TESTS());
}
