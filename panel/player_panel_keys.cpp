// Keys: the panel's accelerator table, its own Ctrl+` and the program's hot keys.
#include "panel/player_panel_keys.h"

#include "panel/player_panel_template.h"

using platform::ui::KeyOrigin;
using platform::ui::KeyTable;

namespace {

// These are short names for the modifier sets used in the tables below. kNone is used for the
// plain function keys.
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

} // namespace

const KeyTable& PanelAcceleratorTable()
{
    // Ctrl+1..4 select channels 0..3 as ID_PANEL_CHANNEL_SOLO_FIRST + n, and Ctrl+5 selects all
    // channels. Each is listed once for the main row and once for the keypad, so both rows reach
    // the same command. Alt+1..3 are listed for the main row only. F3 is the Stop key that
    // PanelLoader also watches while an opening waits.
    static const KeyTable table{
        {{kCtrl, Qt::Key_1, KeyOrigin::MainKeys}, ID_PANEL_CHANNEL_SOLO_FIRST},
        {{kCtrl, Qt::Key_2, KeyOrigin::MainKeys}, ID_PANEL_CHANNEL_SOLO_FIRST + 1},
        {{kCtrl, Qt::Key_3, KeyOrigin::MainKeys}, ID_PANEL_CHANNEL_SOLO_FIRST + 2},
        {{kCtrl, Qt::Key_4, KeyOrigin::MainKeys}, ID_PANEL_CHANNEL_SOLO_FIRST + 3},
        {{kCtrl, Qt::Key_5, KeyOrigin::MainKeys}, ID_PANEL_ALL_CHANNELS},
        {{kCtrl, Qt::Key_1, KeyOrigin::Keypad}, ID_PANEL_CHANNEL_SOLO_FIRST},
        {{kCtrl, Qt::Key_2, KeyOrigin::Keypad}, ID_PANEL_CHANNEL_SOLO_FIRST + 1},
        {{kCtrl, Qt::Key_3, KeyOrigin::Keypad}, ID_PANEL_CHANNEL_SOLO_FIRST + 2},
        {{kCtrl, Qt::Key_4, KeyOrigin::Keypad}, ID_PANEL_CHANNEL_SOLO_FIRST + 3},
        {{kCtrl, Qt::Key_5, KeyOrigin::Keypad}, ID_PANEL_ALL_CHANNELS},
        {{kAlt, Qt::Key_1, KeyOrigin::MainKeys}, ID_PANEL_EDIT_PLAY_TIME},
        {{kAlt, Qt::Key_2, KeyOrigin::MainKeys}, ID_PANEL_EDIT_RANGE_START},
        {{kAlt, Qt::Key_3, KeyOrigin::MainKeys}, ID_PANEL_EDIT_RANGE_END},
        {{kCtrl, Qt::Key_S}, IDC_PANEL_SAVE},
        {{kCtrl, Qt::Key_F6}, IDC_PANEL_OPEN},
        {{kNone, Qt::Key_F2}, IDC_PANEL_PLAY},
        {{kNone, Qt::Key_F3}, IDC_PANEL_STOP},
        {{kNone, Qt::Key_F4}, IDC_PANEL_REWIND},
        {{kNone, Qt::Key_F5}, IDC_PANEL_FAST_FORWARD},
        {{kAlt, Qt::Key_End}, ID_PANEL_FOLLOW_END},
        {{kAlt, Qt::Key_F1}, ID_PANEL_MESSAGE_HELP},
        {{kAlt, Qt::Key_F5}, ID_PANEL_REFRESH_AUDIO},
        {{kCtrl, Qt::Key_Up}, ID_PANEL_VOLUME_UP},
        {{kCtrl, Qt::Key_Down}, ID_PANEL_VOLUME_DOWN},
        {{kShift, Qt::Key_Up}, ID_PANEL_SPEED_UP},
        {{kShift, Qt::Key_Down}, ID_PANEL_SPEED_DOWN},
        {{kCtrl, Qt::Key_Left}, ID_PANEL_RANGE_START_EARLIER},
        {{kCtrl, Qt::Key_Right}, ID_PANEL_RANGE_START_LATER},
        {{kAlt, Qt::Key_Left}, ID_PANEL_RANGE_END_EARLIER},
        {{kAlt, Qt::Key_Right}, ID_PANEL_RANGE_END_LATER},
        {{kCtrlAlt, Qt::Key_Left}, ID_PANEL_RANGE_EARLIER},
        {{kCtrlAlt, Qt::Key_Right}, ID_PANEL_RANGE_LATER},
        {{kShift, Qt::Key_Left}, ID_PANEL_POSITION_BACK},
        {{kShift, Qt::Key_Right}, ID_PANEL_POSITION_FORWARD},
    };
    return table;
}

const KeyTable& PanelOwnKeys()
{
    // The entry takes any key origin and also names the scan code of the key left of 1. Ctrl with
    // that key reaches ID_PANEL_ALL_CHANNELS even where the key does not type a backquote.
    static const KeyTable table{
        {{kCtrl, Qt::Key_QuoteLeft, KeyOrigin::Any, kKeyLeftOfOneScanCode}, ID_PANEL_ALL_CHANNELS},
    };
    return table;
}

const KeyTable& PanelHotKeyTable()
{
    // The hot keys repeat the volume keys and the channel keys of the accelerator table without
    // naming a key origin. Ctrl+` is given here with no scan code, and it runs the same command as
    // Ctrl+5.
    static const KeyTable table{
        {{kCtrl, Qt::Key_Up}, ID_PANEL_VOLUME_UP},
        {{kCtrl, Qt::Key_Down}, ID_PANEL_VOLUME_DOWN},
        {{kCtrl, Qt::Key_1}, ID_PANEL_CHANNEL_SOLO_FIRST},
        {{kCtrl, Qt::Key_2}, ID_PANEL_CHANNEL_SOLO_FIRST + 1},
        {{kCtrl, Qt::Key_3}, ID_PANEL_CHANNEL_SOLO_FIRST + 2},
        {{kCtrl, Qt::Key_4}, ID_PANEL_CHANNEL_SOLO_FIRST + 3},
        {{kCtrl, Qt::Key_5}, ID_PANEL_ALL_CHANNELS},
        {{kCtrl, Qt::Key_QuoteLeft}, ID_PANEL_ALL_CHANNELS},
    };
    return table;
}
