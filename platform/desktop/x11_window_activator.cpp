/*
 * Asks the window manager to activate a window, or to add or remove its keep-above state, by
 * sending `_NET_ACTIVE_WINDOW` or `_NET_WM_STATE` client messages to the root window. Each request
 * opens its own xcb connection to the display Qt uses, then sends the message and disconnects.
 * `create` takes the display name from Qt's X11 interface. `sendToRoot` builds the message and
 * lets a per-request callback fill its data words. For activation, that callback reads the
 * server's current time by watching a property change on a temporary input-only window.
 */
#include "platform/desktop/x11_window_activator.h"

#include "platform/desktop/ui_thread.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// The source indication of a pager (or another program acting for the user).
constexpr std::uint32_t sourceIndicationPager = 2;
// How long the server may take to answer the property change that tells its time.
constexpr int serverTimeWaitMs = 1000;

// Returns `XCB_ATOM_NONE` when the server gives no reply, so callers treat that value as failure.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The server's current time: the time stamp of a property change on a window of our own.
xcb_timestamp_t serverTime(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
    const xcb_atom_t property = internAtom(connection, "_VYK_SERVER_TIME");
    // Appending zero bytes leaves the property's content unchanged, yet the server still sends a
    // PropertyNotify carrying its own timestamp.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);

    // `XCB_CURRENT_TIME` marks "no time yet"; when nothing arrives within `serverTimeWaitMs`, or
    // the connection fails, this value is what gets returned.
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (time == XCB_CURRENT_TIME) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (!event) {
            // With the queue empty, waits up to one second for more input; a time-out or a poll
            // error ends the loop.
            if (xcb_connection_has_error(connection) || poll(&descriptor, 1, serverTimeWaitMs) <= 0) break;
            continue;
        }
        // Masking with `0x7F` clears the bit that marks events sent by clients, so those still
        // match PropertyNotify.
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY)
            time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
    }
    xcb_destroy_window(connection, window);
    return time;
}

} // namespace

std::unique_ptr<X11WindowActivator> X11WindowActivator::create()
{
    // Null when there is no `QGuiApplication`, when Qt is not on X11, or when no display is open.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display()) return nullptr;
    return std::make_unique<X11WindowActivator>(QByteArray(XDisplayString(x11->display())));
}

X11WindowActivator::X11WindowActivator(QByteArray displayName) : displayName_(std::move(displayName)) {}

bool X11WindowActivator::activateWindow(std::uintptr_t nativeWindowId)
{
    VYK_ASSERT_UI_THREAD();
    if (nativeWindowId == 0) return false;
    // Data words: the source indication, the timestamp, and the requester's currently active
    // window (none here); the unset words stay zero.
    return sendToRoot(nativeWindowId, "_NET_ACTIVE_WINDOW",
                      [](xcb_connection_t* connection, xcb_window_t root, std::uint32_t* data) {
                          data[0] = sourceIndicationPager;
                          data[1] = serverTime(connection, root);
                          data[2] = XCB_WINDOW_NONE; // no window of ours is active
                          return true;
                      });
}

bool X11WindowActivator::setKeepAbove(std::uintptr_t nativeWindowId, bool above)
{
    VYK_ASSERT_UI_THREAD();
    if (nativeWindowId == 0) return false;
    return sendToRoot(nativeWindowId, "_NET_WM_STATE",
                      [above](xcb_connection_t* connection, xcb_window_t, std::uint32_t* data) {
                          // In `_NET_WM_STATE`, word 2 (a second property) stays zero from the
                          // message's initialisation, so only ABOVE changes.
                          constexpr std::uint32_t remove = 0, add = 1, sourceApplication = 1;
                          data[0] = above ? add : remove;
                          data[1] = internAtom(connection, "_NET_WM_STATE_ABOVE");
                          data[3] = sourceApplication;
                          // Returns false when the ABOVE atom cannot be interned, and `sendToRoot`
                          // then sends nothing.
                          return data[1] != XCB_ATOM_NONE;
                      });
}

bool X11WindowActivator::sendToRoot(std::uintptr_t nativeWindowId, const char* type,
                                    const FillMessage& fill) const
{
    int screenNumber = 0;
    // `screenNumber` receives the screen named in the display string, for example 0 for `":0"`.
    xcb_connection_t* connection = xcb_connect(displayName_.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Walks the setup's screen list to that screen, so the message goes to the matching root
    // window.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(nativeWindowId);
    message.type = internAtom(connection, type);
    // Short-circuit: `fill` runs only once the type atom is known, and sending happens only when
    // both succeed.
    bool sent = message.type != XCB_ATOM_NONE && fill(connection, root, message.data.data32);
    if (sent) {
        // Checked, so that the server has taken the request before the connection closes.
        xcb_generic_error_t* error =
            xcb_request_check(connection, xcb_send_event_checked(connection, 0, root,
                                                                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                                                     XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                                                 reinterpret_cast<const char*>(&message)));
        // Any error from the send means failure; the error reply is heap-allocated and freed here.
        sent = !error;
        std::free(error);
    }
    xcb_disconnect(connection);
    return sent;
}

} // namespace platform
