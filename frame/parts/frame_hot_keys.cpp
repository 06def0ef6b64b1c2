/*
 * Registers or unregisters the fixed table of the main window's hot keys with the desktop services
 * in one pass, then records the request in CFrameHotKeys's flags.
 */
#include "frame/parts/frame_hot_keys.h"

#include "platform/desktop/desktop_services.h"

namespace {

// The hot keys of the main window: id, modifiers, key (keypad keys with the keypad flag).
struct FrameHotKey {
    int id;
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
};

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlKeypad = Qt::ControlModifier | Qt::KeypadModifier;
// Keypad entries carry KeypadModifier, so Ctrl+1 on the main row (id 2) and Ctrl+keypad 1 (id 7)
// are registered as separate keys.
constexpr FrameHotKey kHotKeys[] = {
    {1, kCtrl, Qt::Key_QuoteLeft}, {2, kCtrl, Qt::Key_1},
    {3, kCtrl, Qt::Key_2},         {4, kCtrl, Qt::Key_3},
    {5, kCtrl, Qt::Key_4},         {kCompactViewHotKey, Qt::ControlModifier | Qt::AltModifier, Qt::Key_V},
    {7, kCtrlKeypad, Qt::Key_1},   {8, kCtrlKeypad, Qt::Key_2},
    {9, kCtrlKeypad, Qt::Key_3},   {10, kCtrlKeypad, Qt::Key_4},
    {11, kCtrl, Qt::Key_5},        {12, kCtrlKeypad, Qt::Key_5},
    {13, kCtrl, Qt::Key_Up},       {14, kCtrl, Qt::Key_Down},
};

} // namespace

HRESULT CFrameHotKeys::Set(bool on)
{
    platform::HotKeyService& service = platform::hotKeyService();
    platform::HotKeyStatus last = platform::HotKeyStatus::Ok;
    // Every entry is tried whatever the earlier ones returned, and only the status of the last
    // entry, id 14, decides the returned code.
    for (const FrameHotKey& hotKey : kHotKeys)
        last = on ? service.registerHotKey(hotKey.id, hotKey.modifiers, hotKey.key)
                  : service.unregisterHotKey(hotKey.id);
    // Both flags follow the request whatever the status was.
    m_wanted = on;
    m_registered = on;
    return last == platform::HotKeyStatus::Ok ? S_OK : E_FAIL;
}
