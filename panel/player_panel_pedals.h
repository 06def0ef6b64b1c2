// PanelPedals: the foot pedals of the player panel. A USB foot control found through PedalScan, else the
// first joystick, both ending in one handler that maps a two-bit pedal code to the transport (Stop with the
// jump back, Fast Forward, Rewind, Play); the pedal codes and the back space of the settings; the readers'
// states for the system information. The readers post their codes to the face's thread and are stopped
// before the face goes.
//
// Threads: the UI thread only (asserted); the readers' threads never touch the pedals.
#pragma once

#include "platform/com/hresult.h"
#include "platform/hid/pedal_status.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class CUSBDevice;
class PanelTransport;
namespace platform::hid {
class JoystickReader;
}

// Where panels made from now on look for their pedals: the folder of PedalScan.so (empty: the program's
// folder) and the folder of the joystick nodes (empty: /dev/input).
void SetPanelPedalFolders(QString pedalScanFolder, QString joystickFolder);

// Pedal codes of the actions (two bits each, never two equal).
struct PedalCodes {
    ULONG stop = 0, play = 3, rewind = 2, fastForward = 1;
    // Whether two actions share a code.
    bool HasDuplicate() const;
};

class PanelPedals {
public:
    static constexpr LONG kLowestBackSpace = 0;
    static constexpr LONG kHighestBackSpace = 100;

    explicit PanelPedals(PanelTransport& transport);
    ~PanelPedals();

    // Starts the readers, posting to `face` (nothing when they run); stops them.
    void Start(QWidget* face);
    void Stop();
    // Starts them once the UI thread's loop runs again: finding the devices (the foot-control library, the
    // HID and joystick nodes) need not hold up the window's first showing. Start and Stop take its place.
    void StartSoon(QWidget* face);
    // Makes a start that StartSoon left pending now (before the readers' states are read).
    void StartPending();
    // A pedal code of the USB foot control or the joystick, on the UI thread; only its two low bits count.
    void OnPedal(unsigned code);

    const PedalCodes& Codes() const { return m_codes; }
    void SetCodes(const PedalCodes& codes) { m_codes = codes; }
    // How far the stop pedal jumps back when it stops playing (seconds, 0..100).
    LONG BackSpace() const { return m_backSpace; }
    void SetBackSpace(LONG seconds) { m_backSpace = seconds; }
    platform::hid::PedalStatus UsbStatus() const { return m_usbStatus; }
    platform::hid::PedalStatus JoystickStatus() const { return m_joystickStatus; }

private:
    PanelTransport& m_transport;
    PedalCodes m_codes;
    LONG m_backSpace = 1;
    std::shared_ptr<int> m_token;   // held while the readers may call the handler
    std::shared_ptr<int> m_pending; // held while a start of StartSoon is due
    QPointer<QWidget> m_pendingFace;
    std::unique_ptr<CUSBDevice> m_usbDevice;
    std::unique_ptr<platform::hid::JoystickReader> m_joystick;
    platform::hid::PedalStatus m_usbStatus = platform::hid::PEDAL_STATUS_NOT_TRIED;
    platform::hid::PedalStatus m_joystickStatus = platform::hid::PEDAL_STATUS_NOT_TRIED;
};
