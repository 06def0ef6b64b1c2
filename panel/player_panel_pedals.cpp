// The foot pedals (player_panel_pedals.h).
#include "panel/player_panel_pedals.h"

#include "panel/foot_control/usb_device.h"
#include "panel/player_panel_host.h"
#include "panel/player_panel_transport.h"
#include "platform/hid/joystick_reader.h"

#include <QTimer>

using namespace platform::hid;

namespace {

// Folder pair shared by every panel in the process. Start reads it when it runs, so a change made
// after StartSoon but before the deferred start still applies to that start.
struct PedalFolders {
    QString pedalScan;
    QString joystick;
};

// Function-local static, built on first use and then reused by every call.
PedalFolders& pedalFolders()
{
    static PedalFolders folders;
    return folders;
}

} // namespace

void SetPanelPedalFolders(QString pedalScanFolder, QString joystickFolder)
{
    // Replaces both folders together; panels already started keep the readers they opened.
    pedalFolders() = {std::move(pedalScanFolder), std::move(joystickFolder)};
}

bool PedalCodes::HasDuplicate() const
{
    // Compares each of the six pairs of the four codes. The defaults 0, 3, 2, 1 give false; stop =
    // play = 0 gives true.
    return stop == play || stop == rewind || stop == fastForward || play == rewind || play == fastForward ||
           rewind == fastForward;
}

PanelPedals::PanelPedals(PanelTransport& transport) : m_transport(transport) {}

PanelPedals::~PanelPedals()
{
    Stop();
}

void PanelPedals::StartSoon(QWidget* face)
{
    AssertPanelThread("PanelPedals");
    // A missing face, or a reader that already exists, makes this do nothing.
    if (!face || m_usbDevice || m_joystick) return;
    // A new token replaces any earlier one, which frees it, so a start queued by an earlier call
    // finds its weak pointer expired and does nothing.
    m_pending = std::make_shared<int>(0);
    m_pendingFace = face;
    // The timer is tied to the face, so Qt drops the call if the face is destroyed first. The weak
    // token also drops it after Stop, after the destructor, or after a direct Start, because each
    // of these resets m_pending.
    QTimer::singleShot(0, face, [this, due = std::weak_ptr<int>(m_pending)] {
        if (due.lock()) StartPending();
    });
}

void PanelPedals::StartPending()
{
    AssertPanelThread("PanelPedals");
    // m_pendingFace is a QPointer, so a face destroyed in the meantime reads as null and Start
    // returns at once.
    if (m_pending) Start(m_pendingFace);
}

void PanelPedals::Start(QWidget* face)
{
    AssertPanelThread("PanelPedals");
    // Cleared first, so a deferred start still queued cannot start the readers a second time.
    m_pending.reset();
    if (!face || m_usbDevice || m_joystick) return;
    const PedalFolders& folders = pedalFolders();
    // The handler runs only while the pedals keep the token: a code still queued after the readers stopped
    // does nothing.
    m_token = std::make_shared<int>(0);
    auto handler = [this, token = std::weak_ptr<int>(m_token)](unsigned code) {
        if (token.lock()) OnPedal(code);
    };
    m_usbDevice = std::make_unique<CUSBDevice>(
        folders.pedalScan.isEmpty() ? QString() : pedalScanPath(folders.pedalScan));
    // The probe writes its result into m_usbStatus. The device object is kept even when the probe
    // fails, so later calls return early until Stop clears it.
    if (m_usbDevice->ProbeFootControl(&m_usbStatus)) {
        m_usbDevice->StartPolling(face, handler);
        return; // the joystick is left alone
    }
    const QString device = folders.joystick.isEmpty() ? JoystickReader::firstDevicePath()
                                                      : JoystickReader::firstDevicePath(folders.joystick);
    // Reached only when the USB probe failed; its status goes to m_joystickStatus.
    m_joystick = std::make_unique<JoystickReader>(face, handler);
    m_joystickStatus = m_joystick->start(device);
}

void PanelPedals::Stop()
{
    AssertPanelThread("PanelPedals");
    m_pending.reset();
    // Dropped before the readers stop, so codes they already queued are ignored by the handler.
    m_token.reset();
    if (m_usbDevice) m_usbDevice->StopPolling();
    if (m_joystick) m_joystick->stop();
    m_usbDevice.reset();
    m_joystick.reset();
}

void PanelPedals::OnPedal(unsigned code)
{
    AssertPanelThread("PanelPedals");
    // Only the two low bits count: 6 becomes 2, which is rewind with the default codes.
    code &= 3;
    if (!m_transport.TransportEnabled() || m_transport.Dragging()) return;
    // When codes are duplicated, the first match in the order stop, fast forward, rewind, play
    // wins.
    if (code == m_codes.stop)
        m_transport.OnPedalStopCommand(m_backSpace);
    else if (code == m_codes.fastForward)
        m_transport.OnFastForwardCommand(true);
    else if (code == m_codes.rewind)
        m_transport.OnRewindCommand(true);
    else if (code == m_codes.play)
        m_transport.OnPlayCommand();
}
