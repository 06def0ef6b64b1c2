// Keys: the panel's accelerator table, its own Ctrl+`, the program's hot keys, and the commands of the face
// that keys and buttons run.
#include "panel/player_panel_keys.h"

#include "panel/player_panel_ctrl.h"
#include "panel/player_panel_template.h"
#include "panel/widgets/edit_time_ctrl.h"

#include <QKeyEvent>
#include <QThread>

using platform::ui::KeyOrigin;
using platform::ui::KeyTable;

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

void assertUiThread()
{
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "CVykPlayerPanelCtrl",
               "keys reach the panel on the UI thread only");
}

} // namespace

const KeyTable& PanelAcceleratorTable()
{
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
    static const KeyTable table{
        {{kCtrl, Qt::Key_QuoteLeft, KeyOrigin::Any, kKeyLeftOfOneScanCode}, ID_PANEL_ALL_CHANNELS},
    };
    return table;
}

const KeyTable& PanelHotKeyTable()
{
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

// ---- keys

HRESULT CVykPlayerPanelCtrl::TranslateAccelerator(QKeyEvent* key)
{
    assertUiThread();
    if (!key || !Window()) return S_FALSE;
    std::optional<int> command = PanelOwnKeys().commandFor(*key);
    if (!command) command = PanelAcceleratorTable().commandFor(*key);
    if (!command) return S_FALSE;
    OnCommand(UINT(*command));
    CancelTimeFieldEdits();
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::OnHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    assertUiThread();
    const std::optional<int> command = PanelHotKeyTable().commandFor(modifiers, key);
    if (!command) return S_FALSE;
    OnCommand(UINT(*command));
    CancelTimeFieldEdits();
    return S_OK;
}

void CVykPlayerPanelCtrl::CancelTimeFieldEdits()
{
    for (int i = 0; i < 3; ++i) {
        if (CVYKEditTimeCtl* field = timeField(i)) field->CancelEdit();
    }
}

// ---- commands

bool CVykPlayerPanelCtrl::OnCommand(UINT id)
{
    assertUiThread();
    switch (id) {
    case IDC_PANEL_PLAY:
        OnPlayCommand();
        return true;
    case IDC_PANEL_STOP:
        OnStopCommand();
        return true;
    case IDC_PANEL_REWIND:
        OnRewindCommand();
        return true;
    case IDC_PANEL_FAST_FORWARD:
        OnFastForwardCommand();
        return true;
    case IDC_PANEL_OPEN:
        OnOpenCommand();
        return true;
    case IDC_PANEL_SAVE:
        OnSaveAudio();
        return true;
    case ID_PANEL_FOLLOW_END:
        OnFollowEndCommand();
        return true;
    case ID_PANEL_REFRESH_AUDIO:
        OnRefreshCommand();
        return true;
    case ID_PANEL_MESSAGE_HELP:
        OnHelpCommand();
        return true;
    default:
        break;
    }
    if (id >= UINT(ID_PANEL_POSITION_FORWARD) && id <= UINT(ID_PANEL_EDIT_RANGE_END)) {
        OnRangeCommand(id);
        return true;
    }
    if ((id >= UINT(ID_PANEL_VOLUME_UP) && id <= UINT(ID_PANEL_SPEED_DOWN)) ||
        (id >= UINT(ID_PANEL_CHANNEL_SOLO_FIRST) && id <= UINT(ID_PANEL_ALL_CHANNELS))) {
        OnVolumeCommand(id);
        return true;
    }
    return false;
}
