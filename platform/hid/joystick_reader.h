// The joystick pedal: reads the Linux joystick device (/dev/input/js*) on a thread of its own and tells the
// owner's thread when the state of buttons 0 and 1 changes (bits 0 and 1 of a pedal code).
//
// Threads: construct, start and destroy on the owner's thread; the callback runs there too, posted through
// the context object's event loop; the context outlives the reader. The reader thread touches only its own
// state. A read error or the end of the device reopens it every 250 ms until the reader is destroyed, which
// stops and joins the thread.
#pragma once

#include "platform/hid/pedal_status.h"
#include "platform/kernel/lock_assert.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

namespace platform::hid {

class JoystickReader {
public:
    // The pedal code of buttons 0 (bit 0) and 1 (bit 1), delivered on the context's thread.
    using CodeChanged = std::function<void(unsigned code)>;

    static constexpr int kReopenIntervalMs = 250;

    JoystickReader(QObject* context, CodeChanged codeChanged);
    ~JoystickReader();
    JoystickReader(const JoystickReader&) = delete;
    JoystickReader& operator=(const JoystickReader&) = delete;

    // The first joystick node of a folder ("js" and a number, the lowest number first), or empty when none.
    static QString firstDevicePath(const QString& folder = QStringLiteral("/dev/input"));

    // Opens the device and starts the reader thread: PEDAL_STATUS_OK, PEDAL_STATUS_NOT_TRIED when the path is
    // empty (no device present), PEDAL_STATUS_UNPLUGGED for a missing device, else the errno value of the
    // open. A reader that runs already answers PEDAL_STATUS_OK.
    PedalStatus start(const QString& devicePath);
    // Stops and joins the reader thread; the destructor does it too.
    void stop();
    bool isRunning() const { return thread_.joinable(); }

private:
    struct State;

    QObject* context_;
    CodeChanged codeChanged_;
    std::unique_ptr<State> state_;
    std::thread thread_;
    ThreadOwner owner_;
};

} // namespace platform::hid
