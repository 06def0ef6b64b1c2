// The foot pedals: a USB foot control found through PedalScan, else the first joystick, both ending in one
// handler that maps a two-bit pedal code to the transport (Stop with the jump back, Fast Forward, Rewind,
// Play). The readers post their codes to the face's thread and are stopped before the face goes.
#include "panel/player_panel_ctrl.h"

#include "panel/foot_control/usb_device.h"
#include "platform/hid/joystick_reader.h"

using namespace platform::hid;

namespace {

struct PedalFolders {
    QString pedalScan;
    QString joystick;
};

PedalFolders& pedalFolders()
{
    static PedalFolders folders;
    return folders;
}

} // namespace

void SetPanelPedalFolders(QString pedalScanFolder, QString joystickFolder)
{
    pedalFolders() = {std::move(pedalScanFolder), std::move(joystickFolder)};
}

void CVykPlayerPanelCtrl::StartPedals()
{
    AssertUiThread();
    QWidget* face = Window();
    if (!face || m_usbDevice || m_joystick) return;
    const PedalFolders& folders = pedalFolders();
    // The handler runs only while the panel keeps the token: a code still queued after the readers stopped
    // does nothing.
    m_pedalToken = std::make_shared<int>(0);
    auto handler = [this, token = std::weak_ptr<int>(m_pedalToken)](unsigned code) {
        if (token.lock()) OnPedal(code);
    };
    m_usbDevice = std::make_unique<CUSBDevice>(
        folders.pedalScan.isEmpty() ? QString() : pedalScanPath(folders.pedalScan));
    if (m_usbDevice->ProbeFootControl(&m_usbStatus)) {
        m_usbDevice->StartPolling(face, handler);
        return; // the joystick is left alone
    }
    const QString device = folders.joystick.isEmpty() ? JoystickReader::firstDevicePath()
                                                      : JoystickReader::firstDevicePath(folders.joystick);
    m_joystick = std::make_unique<JoystickReader>(face, handler);
    m_joystickStatus = m_joystick->start(device);
}

void CVykPlayerPanelCtrl::StopPedals()
{
    AssertUiThread();
    m_pedalToken.reset();
    if (m_usbDevice) m_usbDevice->StopPolling();
    if (m_joystick) m_joystick->stop();
    m_usbDevice.reset();
    m_joystick.reset();
}

void CVykPlayerPanelCtrl::OnPedal(unsigned code)
{
    AssertUiThread();
    code &= 3;
    if (!m_transportEnabled || m_drag) return;
    if (code == m_pedalCodes.stop)
        OnPedalStopCommand(m_footPedalBackSpace);
    else if (code == m_pedalCodes.fastForward)
        OnFastForwardCommand(true);
    else if (code == m_pedalCodes.rewind)
        OnRewindCommand(true);
    else if (code == m_pedalCodes.play)
        OnPlayCommand();
}
