// The main of the X11 tests: starts itself again on a virtual X server of its own (testing/xvfb_run.sh) and
// runs the tests there on Qt's xcb platform. Without Xvfb the tests skip. With "--hold-window" it is instead
// the other process of the activation test: it creates a window, prints its id and keeps it until stdin
// closes.
#include "platform/desktop/tests/x11_test_support.h"
#include "testing/child_sanitizer_reports.h"

#include <QApplication>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

int holdWindow()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    std::free(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); // a round trip
    std::printf("%u\n", unsigned(window));
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    xcb_disconnect(connection);
    return 0;
}

bool listingOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--hold-window") == 0) return holdWindow();

    const bool underXvfb = qEnvironmentVariableIsSet("VYK_UNDER_XVFB");
#ifdef VYK_XVFB_RUN
    if (!underXvfb && !listingOnly(argc, argv)) {
        setenv("VYK_UNDER_XVFB", "1", 1);
        std::vector<char*> args{const_cast<char*>(VYK_XVFB_RUN), const_cast<char*>("-s"),
                                const_cast<char*>("-screen 0 640x480x24")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(VYK_XVFB_RUN, args.data());
        std::perror(VYK_XVFB_RUN);
        return 1;
    }
#endif

    ::testing::InitGoogleTest(&argc, argv);
    // Only the process that runs the tests (past its start on the virtual X server) directs its children's
    // reports.
    vyk::testing::ChildSanitizerReports childReports;
    if (!childReports.isReady()) return 1;
    if (!underXvfb) {
        platform::test::x11Unavailable = "Xvfb is not installed: the X11 tests need a virtual X server";
        return childReports.finish(RUN_ALL_TESTS());
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return childReports.finish(RUN_ALL_TESTS());
}
