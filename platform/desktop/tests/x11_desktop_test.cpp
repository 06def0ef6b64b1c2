// The X11 backends on a virtual X server: hot keys that xdotool types, with and without NumLock and
// CapsLock, keys held by another client, and the activation request that a window manager receives.
#include "platform/desktop/tests/x11_test_support.h"
#include "platform/desktop/x11_hot_key_service.h"
#include "platform/desktop/x11_window_activator.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

namespace platform {

// gtest uses this PrintTo to show messages in failed expectations. Modifiers and key are printed
// in hex, and the stream is set back to decimal afterwards.
void PrintTo(const HotKeyMessage& message, std::ostream* out)
{
    *out << "{id " << message.id << ", modifiers 0x" << std::hex << message.modifiers.toInt() << ", key 0x"
         << int(message.key) << std::dec << "}";
}

namespace {

constexpr xcb_keycode_t keycodeUp = 111; // of the virtual server's default keymap
// The test takes NumLock to be on the second modifier mask of the virtual server.
constexpr std::uint16_t numLockState = XCB_MOD_MASK_2;

// A second X client of the test's own: holds keys and stands in for the window manager.
class OtherClient {
public:
    // A null display name makes xcb use DISPLAY. root_ is the first screen's root window.
    OtherClient() : connection_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection_); }

    bool grab(xcb_keycode_t keycode, std::uint16_t state)
    {
        // A checked request makes the error come back synchronously; the grab fails when another
        // client already holds that key and state.
        xcb_generic_error_t* error =
            xcb_request_check(connection_, xcb_grab_key_checked(connection_, 0, root_, state, keycode,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        // Only whether the pointer was null is used after it is freed.
        std::free(error);
        return error == nullptr;
    }

    // The keysyms of a keycode, and replacing them (the server tells every client the map changed).
    std::vector<xcb_keysym_t> keysyms(xcb_keycode_t keycode)
    {
        // Asks for a single keycode; the reply holds keysyms_per_keycode entries for it.
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, keycode, 1), nullptr);
        if (!reply) return {};
        const xcb_keysym_t* first = xcb_get_keyboard_mapping_keysyms(reply);
        std::vector<xcb_keysym_t> result(first, first + reply->keysyms_per_keycode);
        std::free(reply);
        return result;
    }

    void setKeysyms(xcb_keycode_t keycode, const std::vector<xcb_keysym_t>& keysyms)
    {
        // Waits for the server to apply the change; any error is dropped.
        std::free(xcb_request_check(
            connection_, xcb_change_keyboard_mapping_checked(connection_, 1, keycode,
                                                             std::uint8_t(keysyms.size()), keysyms.data())));
    }

    bool becomeWindowManager()
    {
        // Only one client may select SubstructureRedirect on the root. Holding it makes this
        // client the window manager, which receives the client messages that others send to the
        // root with that mask.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask));
        std::free(error);
        return error == nullptr;
    }

    // The next client message, or none within the time.
    std::unique_ptr<xcb_client_message_event_t, decltype(&std::free)> nextClientMessage(int timeoutMs)
    {
        // Drains the queued events first, then waits on the connection's socket; each poll waits
        // up to timeoutMs afresh.
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                // Masking off the top bit also matches client messages sent with SendEvent, which
                // set that bit.
                if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE)
                    return {reinterpret_cast<xcb_client_message_event_t*>(event), &std::free};
                std::free(event);
            }
            // A timeout or a poll error means no message.
            if (poll(&descriptor, 1, timeoutMs) <= 0) return {nullptr, &std::free};
        }
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        // XCB_ATOM_NONE when the server gave no reply.
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

class X11HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VYK_SKIP_WITHOUT_X11();
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        // A fresh service for every test, its handler appending each message to pressed_.
        service_ = X11HotKeyService::create();
        ASSERT_NE(service_, nullptr);
        service_->setHandler([this](const HotKeyMessage& message) { pressed_.push_back(message); });
    }

    void TearDown() override
    {
        service_.reset();
        // Leave the locks off for the next test.
        if (numLock_) type({QStringLiteral("Num_Lock")});
        if (capsLock_) type({QStringLiteral("Caps_Lock")});
    }

    static void type(const QStringList& keys)
    {
        QStringList arguments{QStringLiteral("key")};
        arguments += keys;
        // xdotool must exit with 0. A fatal assertion in this void helper returns only from the
        // helper, not from the test.
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
    }

    void setLocks(bool numLock, bool capsLock)
    {
        // Both keys toggle, so each is typed only when the wanted state differs from the tracked
        // one. The tracking assumes both locks were off when the test began, which TearDown
        // restores.
        if (numLock != numLock_) type({QStringLiteral("Num_Lock")});
        if (capsLock != capsLock_) type({QStringLiteral("Caps_Lock")});
        numLock_ = numLock;
        capsLock_ = capsLock;
    }

    // Types the keys, then a key that is surely delivered (Ctrl+Down, id 14), and returns what came before
    // it: the marker tells that everything typed earlier has been seen.
    std::vector<HotKeyMessage> pressedBy(const QStringList& keys)
    {
        pressed_.clear();
        type(keys);
        type({QStringLiteral("ctrl+Down")});
        // Waits up to 5 s, because typed keys reach the handler only through the X server and the
        // event loop.
        const bool markerSeen =
            QTest::qWaitFor([&] { return !pressed_.empty() && pressed_.back().id == markerId; }, 5000);
        EXPECT_TRUE(markerSeen) << "the marker hot key did not arrive";
        // Without the marker, everything collected is returned, so the failed comparison also
        // shows what did arrive.
        if (!markerSeen) return pressed_;
        // Drops the marker itself.
        return {pressed_.begin(), pressed_.end() - 1};
    }

    // Id 14 is registered for nothing else in these tests, so the marker never collides with
    // another hot key.
    static constexpr int markerId = 14;
    std::unique_ptr<X11HotKeyService> service_;
    std::vector<HotKeyMessage> pressed_;
    bool numLock_ = false;
    bool capsLock_ = false;
};

TEST_F(X11HotKeyTest, HotKeysArriveWithTheirExactIdModifiersAndKeyWhateverTheLocks)
{
    ASSERT_EQ(service_->registerHotKey(6, Qt::ControlModifier | Qt::AltModifier, Qt::Key_V),
              HotKeyStatus::Ok);
    ASSERT_EQ(service_->registerHotKey(7, Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_1),
              HotKeyStatus::Ok);
    // Ctrl+Down is the marker that pressedBy waits for.
    ASSERT_EQ(service_->registerHotKey(markerId, Qt::ControlModifier, Qt::Key_Down), HotKeyStatus::Ok);
    const HotKeyMessage compact{6, Qt::ControlModifier | Qt::AltModifier, Qt::Key_V};
    const HotKeyMessage numpad1{7, Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_1};

    struct Case {
        const char* name;
        bool numLock;
        bool capsLock;
        QStringList keys;
        std::vector<HotKeyMessage> expected;
    };
    // Without NumLock the keypad key types KP_End, so the Ctrl+Keypad 1 hot key must stay silent.
    // With NumLock the same key gives keypad 1 and id 7 fires; CapsLock must change nothing.
    const Case cases[] = {
        {"no locks", false, false, {"ctrl+alt+v"}, {compact}},
        {"keypad 1 without NumLock is End", false, false, {"ctrl+KP_End"}, {}},
        {"NumLock", true, false, {"ctrl+alt+v", "ctrl+KP_End"}, {compact, numpad1}},
        {"NumLock and CapsLock", true, true, {"ctrl+alt+v", "ctrl+KP_End"}, {compact, numpad1}},
        {"CapsLock", false, true, {"ctrl+alt+v"}, {compact}},
        {"a modifier more or less",
         true,
         false,
         {"ctrl+alt+shift+v", "ctrl+v", "alt+v", "ctrl+shift+KP_End"},
         {}},
    };
    // The cases run in order and share the lock state; setLocks toggles only what differs from the
    // last case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLocks(c.numLock, c.capsLock);
        // An exact match of ids, modifiers and keys: a missing, extra or different message fails.
        EXPECT_EQ(pressedBy(c.keys), c.expected);
    }
}

TEST_F(X11HotKeyTest, UnregisteringStopsDeliveryAndFreesTheKeyForOthers)
{
    ASSERT_EQ(service_->registerHotKey(6, Qt::ControlModifier | Qt::AltModifier, Qt::Key_V),
              HotKeyStatus::Ok);
    ASSERT_EQ(service_->registerHotKey(markerId, Qt::ControlModifier, Qt::Key_Down), HotKeyStatus::Ok);
    ASSERT_EQ(pressedBy({"ctrl+alt+v"}).size(), 1u);

    EXPECT_EQ(service_->unregisterHotKey(6), HotKeyStatus::Ok);
    // A second unregister of the same id reports NotRegistered.
    EXPECT_EQ(service_->unregisterHotKey(6), HotKeyStatus::NotRegistered);
    EXPECT_TRUE(pressedBy({"ctrl+alt+v"}).empty());

    // With both locks on, none of the lock-state variants of the grab may be left behind.
    setLocks(true, true);
    EXPECT_TRUE(pressedBy({"ctrl+alt+v"}).empty());
}

namespace {

// The keysyms on a modifier ("mod1"), as xmodmap lists them.
QStringList modifierKeysyms(const QString& modifier)
{
    QProcess xmodmap;
    xmodmap.start(QStringLiteral("xmodmap"), {QStringLiteral("-pm")});
    // A 30 s bound; on timeout the list is empty, which the caller's assertion rejects.
    if (!xmodmap.waitForFinished(30000)) return {};
    QStringList keysyms;
    for (const QString& line : QString::fromLocal8Bit(xmodmap.readAllStandardOutput()).split(u'\n')) {
        // The space after the name keeps one modifier name from matching the start of a longer
        // one.
        if (!line.startsWith(modifier + u' ')) continue;
        // Each comma-separated entry's first word is taken as the keysym, and what follows it is
        // dropped.
        for (const QString& entry : line.mid(modifier.size()).split(u',', Qt::SkipEmptyParts))
            if (const QString keysym = entry.trimmed().section(u' ', 0, 0); !keysym.isEmpty())
                keysyms.append(keysym);
    }
    return keysyms;
}

void runXmodmap(const QString& expression)
{
    // A failure here returns only from this helper and prints the expression.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xmodmap"), {QStringLiteral("-e"), expression}), 0)
        << qPrintable(expression);
}

} // namespace

// A modifier map change is followed: Alt moved to another modifier still types the hot key, and Alt on no
// modifier leaves it ungrabbed (never Ctrl+V for the whole desktop).
TEST_F(X11HotKeyTest, HotKeysFollowAChangeOfTheModifierMap)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmodmap")).isEmpty())
        GTEST_SKIP() << "xmodmap is not installed";
    const QStringList alt = modifierKeysyms(QStringLiteral("mod1"));
    ASSERT_FALSE(alt.isEmpty());
    // mod3 must start empty, so moving Alt there and clearing it touches nothing else.
    ASSERT_TRUE(modifierKeysyms(QStringLiteral("mod3")).isEmpty()) << "mod3 is expected free";
    ASSERT_EQ(service_->registerHotKey(6, Qt::ControlModifier | Qt::AltModifier, Qt::Key_V),
              HotKeyStatus::Ok);
    ASSERT_EQ(service_->registerHotKey(markerId, Qt::ControlModifier, Qt::Key_Down), HotKeyStatus::Ok);
    const HotKeyMessage compact{6, Qt::ControlModifier | Qt::AltModifier, Qt::Key_V};
    // Puts Alt back on mod1 and empties mod3 on any exit from the test, failed assertions
    // included, since the modifier map belongs to the whole X server.
    struct RestoreMap {
        QStringList alt;
        ~RestoreMap()
        {
            QProcess::execute(QStringLiteral("xmodmap"),
                              {QStringLiteral("-e"), QStringLiteral("clear mod3")});
            QProcess::execute(QStringLiteral("xmodmap"),
                              {QStringLiteral("-e"), QStringLiteral("clear mod1")});
            QProcess::execute(QStringLiteral("xmodmap"),
                              {QStringLiteral("-e"), QStringLiteral("add mod1 = ") + alt.join(u' ')});
        }
    } restore{alt};
    // Runs xmodmap and waits until the service has followed the change.
    const auto change = [&](const QString& expression) {
        // The count is read before xmodmap runs, so the wait needs a count above it and not just
        // any count.
        const int before = service_->mappingChanges();
        runXmodmap(expression);
        // Returns false if the service did not see the change within 30 s.
        return QTest::qWaitFor([&] { return service_->mappingChanges() > before; }, 30000);
    };

    // Clearing mod1 first leaves Alt on no modifier before it is added to mod3.
    ASSERT_TRUE(change(QStringLiteral("clear mod1")));
    ASSERT_TRUE(change(QStringLiteral("add mod3 = ") + alt.join(u' ')));
    // With Alt on mod3, the hot key still arrives carrying AltModifier.
    EXPECT_EQ(pressedBy({"ctrl+alt+v"}), std::vector<HotKeyMessage>{compact});

    ASSERT_TRUE(change(QStringLiteral("clear mod3")));
    // With Alt on no modifier, neither Ctrl+V nor Ctrl+Alt+V may arrive, so the service has not
    // fallen back to grabbing Ctrl+V alone.
    EXPECT_TRUE(pressedBy({"ctrl+v", "ctrl+alt+v"}).empty());

    // Back on mod1, delivery works again.
    ASSERT_TRUE(change(QStringLiteral("add mod1 = ") + alt.join(u' ')));
    EXPECT_EQ(pressedBy({"ctrl+alt+v"}), std::vector<HotKeyMessage>{compact});
}

TEST_F(X11HotKeyTest, TheGraveAccentIsTheKeyLeftOfOneWhateverTheLayoutPutsThere)
{
    constexpr xcb_keycode_t keycodeLeftOfOne = 49;
    constexpr xcb_keycode_t keycodeBesideShift = 94;
    constexpr xcb_keysym_t section = 0xa7, grave = 0x60;
    OtherClient layout;
    // The current keysyms of both keys are kept for the restore below.
    const std::vector<xcb_keysym_t> leftOfOne = layout.keysyms(keycodeLeftOfOne);
    const std::vector<xcb_keysym_t> besideShift = layout.keysyms(keycodeBesideShift);
    ASSERT_FALSE(leftOfOne.empty() || besideShift.empty());
    // Puts both keys' keysyms back on any exit, because the keymap is the server's and later tests
    // rely on it.
    struct RestoreLayout {
        OtherClient& layout;
        const std::vector<xcb_keysym_t>& leftOfOne;
        const std::vector<xcb_keysym_t>& besideShift;
        ~RestoreLayout()
        {
            layout.setKeysyms(keycodeLeftOfOne, leftOfOne);
            layout.setKeysyms(keycodeBesideShift, besideShift);
        }
    } restore{layout, leftOfOne, besideShift};
    // A layout with the grave accent elsewhere and another symbol left of 1.
    layout.setKeysyms(keycodeLeftOfOne, std::vector<xcb_keysym_t>(leftOfOne.size(), section));
    // Every level of each key gets the same keysym, so Shift or the group does not change what the
    // key types.
    layout.setKeysyms(keycodeBesideShift, std::vector<xcb_keysym_t>(besideShift.size(), grave));

    // The assignment destroys the service from SetUp, so the handler has to be set again on the
    // new one.
    service_ = X11HotKeyService::create(); // reads the changed map
    service_->setHandler([this](const HotKeyMessage& message) { pressed_.push_back(message); });
    ASSERT_EQ(service_->registerHotKey(1, Qt::ControlModifier, Qt::Key_QuoteLeft), HotKeyStatus::Ok);
    ASSERT_EQ(service_->registerHotKey(markerId, Qt::ControlModifier, Qt::Key_Down), HotKeyStatus::Ok);
    const HotKeyMessage graveKey{1, Qt::ControlModifier, Qt::Key_QuoteLeft};
    // xdotool picks the keycode by keysym: grave now types the key beside Shift and section the
    // key left of 1. Both must arrive as the Key_QuoteLeft hot key.
    EXPECT_EQ(pressedBy({"ctrl+grave", "ctrl+section"}), (std::vector<HotKeyMessage>{graveKey, graveKey}));
    // Destroyed here, before RestoreLayout puts the keymap back at the end of the scope.
    service_.reset();
}

TEST_F(X11HotKeyTest, AKeyAnotherClientHoldsFailsTheRegistrationAndLeavesNothingGrabbed)
{
    OtherClient other;
    // The other client holds Ctrl+Up only with NumLock's bit, so only one of the lock-state
    // variants collides.
    ASSERT_TRUE(other.grab(keycodeUp, XCB_MOD_MASK_CONTROL | numLockState));

    // Refused as KeyTaken and not kept, so the id remains unregistered.
    EXPECT_EQ(service_->registerHotKey(13, Qt::ControlModifier, Qt::Key_Up), HotKeyStatus::KeyTaken);
    EXPECT_EQ(service_->unregisterHotKey(13), HotKeyStatus::NotRegistered);
    // The states that were grabbed before the refusal were let go again.
    EXPECT_TRUE(other.grab(keycodeUp, XCB_MOD_MASK_CONTROL));
    // Each grab succeeds only if no other client holds that exact key and state.
    EXPECT_TRUE(other.grab(keycodeUp, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK));
}

TEST_F(X11HotKeyTest, RegistrationsThatCannotBeMadeAreRefused)
{
    struct Case {
        const char* name;
        int id;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        HotKeyStatus expected;
    };
    // Id 1 on Ctrl+` is registered first, so the first two cases collide with it: one by id, one
    // by key.
    ASSERT_EQ(service_->registerHotKey(1, Qt::ControlModifier, Qt::Key_QuoteLeft), HotKeyStatus::Ok);
    const Case cases[] = {
        {"the id is in use", 1, Qt::ControlModifier, Qt::Key_2, HotKeyStatus::IdInUse},
        {"the combination is ours already", 2, Qt::ControlModifier, Qt::Key_QuoteLeft,
         HotKeyStatus::KeyTaken},
        {"a key outside the table", 3, Qt::ControlModifier, Qt::Key_Q, HotKeyStatus::UnsupportedKey},
        {"unknown modifier bits", 4, Qt::ControlModifier | Qt::GroupSwitchModifier, Qt::Key_1,
         HotKeyStatus::UnsupportedModifiers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(service_->registerHotKey(c.id, c.modifiers, c.key), c.expected);
    }
}

TEST(X11WindowActivatorTest, TheWindowManagerReceivesTheActivationRequestForAnotherProcessWindow)
{
    VYK_SKIP_WITHOUT_X11();
    OtherClient windowManager;
    // Fails if another client already holds SubstructureRedirect on the root; the request would
    // then go there.
    ASSERT_TRUE(windowManager.becomeWindowManager());

    QProcess holder;
    // Starts this test binary again with --hold-window. It prints its window id on a line, and the
    // test ends it by closing its standard input.
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-window")});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    // The id is read as decimal; toULong gives 0 when the line cannot be parsed.
    const std::uintptr_t window = holder.readLine().trimmed().toULong();
    ASSERT_NE(window, 0u);

    auto activator = X11WindowActivator::create();
    ASSERT_NE(activator, nullptr);
    EXPECT_TRUE(activator->activateWindow(window));

    auto request = windowManager.nextClientMessage(5000);
    ASSERT_NE(request, nullptr);
    // An EWMH _NET_ACTIVE_WINDOW client message for the holder's window.
    EXPECT_EQ(request->type, windowManager.atom("_NET_ACTIVE_WINDOW"));
    EXPECT_EQ(request->window, window);
    EXPECT_EQ(request->format, 32);
    EXPECT_EQ(request->data.data32[0], 2u) << "source indication: pager";
    EXPECT_NE(request->data.data32[1], 0u) << "the server's current time, not CurrentTime";

    // Closing standard input lets the holder exit.
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(5000));
}

TEST(X11WindowActivatorTest, KeepingAWindowAboveIsAStateChangeOfThatWindowAskedOfTheWindowManager)
{
    VYK_SKIP_WITHOUT_X11();
    OtherClient windowManager;
    ASSERT_TRUE(windowManager.becomeWindowManager());
    auto activator = X11WindowActivator::create();
    ASSERT_NE(activator, nullptr);
    // Any id will do, since only the message the window manager receives is checked.
    const std::uintptr_t window = 0x1234567;
    for (const bool above : {true, false}) {
        SCOPED_TRACE(above);
        EXPECT_TRUE(activator->setKeepAbove(window, above));
        auto request = windowManager.nextClientMessage(5000);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->type, windowManager.atom("_NET_WM_STATE"));
        EXPECT_EQ(request->window, window);
        EXPECT_EQ(request->format, 32);
        EXPECT_EQ(request->data.data32[0], above ? 1u : 0u) << "add or remove";
        EXPECT_EQ(request->data.data32[1], windowManager.atom("_NET_WM_STATE_ABOVE"));
        // No second property is named.
        EXPECT_EQ(request->data.data32[2], 0u);
        EXPECT_EQ(request->data.data32[3], 1u) << "source indication: application";
    }
    // Window 0 is refused.
    EXPECT_FALSE(activator->setKeepAbove(0, true));
}

} // namespace
} // namespace platform
