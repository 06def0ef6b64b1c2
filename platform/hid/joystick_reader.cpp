// The joystick pedal reader: see joystick_reader.h.
#include "platform/hid/joystick_reader.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>

#include <linux/joystick.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::hid {

namespace {

// The number after "js" in a joystick node's name, or -1 for another name.
int joystickNumber(const QString& name)
{
    if (!name.startsWith(QLatin1String("js")) || name.size() == 2) return -1;
    bool ok = false;
    const int number = name.mid(2).toInt(&ok);
    return ok && number >= 0 ? number : -1;
}

// The errno values that mean the device is not there (any more).
bool isMissingDevice(int err)
{
    return err == ENOENT || err == ENODEV || err == ENXIO;
}

// The pedal code after one event: buttons 0 and 1, their initial-state events included, set bits 0 and 1.
unsigned codeAfterEvent(unsigned code, const js_event& event)
{
    if ((event.type & ~JS_EVENT_INIT) != JS_EVENT_BUTTON || event.number > 1) return code;
    const unsigned bit = 1u << event.number;
    return event.value != 0 ? (code | bit) : (code & ~bit);
}

} // namespace

// The reader thread's state; the thread is joined before it goes.
struct JoystickReader::State {
    QByteArray path;
    int deviceFd = -1;
    int wakeFd = -1;
    // Bytes of an event record not yet complete (a pipe may split records).
    char pending[sizeof(js_event)] = {};
    std::size_t pendingLength = 0;
    unsigned code = 0;

    ~State()
    {
        closeDevice();
        if (wakeFd >= 0) ::close(wakeFd);
    }
    void closeDevice()
    {
        if (deviceFd >= 0) ::close(deviceFd);
        deviceFd = -1;
        pendingLength = 0;
    }
    // Waits up to timeoutMs for the stop signal (-1: for ever) or, with a device, for its data.
    // True when the reader is to stop.
    bool waitForStopOrData(int timeoutMs) const
    {
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {deviceFd, POLLIN, 0}};
        const nfds_t count = deviceFd >= 0 ? 2 : 1;
        int ready;
        do
            ready = ::poll(fds, count, timeoutMs);
        while (ready < 0 && errno == EINTR);
        return ready < 0 || (fds[0].revents & POLLIN) != 0;
    }
    // Reads what the device has and reports each change of the code, so that a press released within one read
    // is not lost. False on a read error or the end of the device.
    template <class ReportChange> bool readEvents(const ReportChange& reportChange)
    {
        char buffer[sizeof(js_event) * 16];
        std::memcpy(buffer, pending, pendingLength);
        const ssize_t got = ::read(deviceFd, buffer + pendingLength, sizeof buffer - pendingLength);
        if (got < 0) return errno == EAGAIN || errno == EINTR;
        if (got == 0) return false;
        const std::size_t total = pendingLength + std::size_t(got);
        const std::size_t whole = total - total % sizeof(js_event);
        for (std::size_t offset = 0; offset < whole; offset += sizeof(js_event)) {
            js_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            const unsigned next = codeAfterEvent(code, event);
            if (next != code) reportChange(next);
            code = next;
        }
        pendingLength = total - whole;
        std::memcpy(pending, buffer + whole, pendingLength);
        return true;
    }
};

JoystickReader::JoystickReader(QObject* context, CodeChanged codeChanged)
    : context_(context), codeChanged_(std::move(codeChanged))
{
}

JoystickReader::~JoystickReader()
{
    stop();
}

QString JoystickReader::firstDevicePath(const QString& folder)
{
    const QDir dir(folder);
    int best = -1;
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const int number = joystickNumber(name);
        if (number >= 0 && (best < 0 || number < best)) best = number;
    }
    return best < 0 ? QString() : dir.filePath(QStringLiteral("js%1").arg(best));
}

PedalStatus JoystickReader::start(const QString& devicePath)
{
    VYK_ASSERT_ON_THREAD(owner_);
    if (isRunning()) return PEDAL_STATUS_OK;
    if (devicePath.isEmpty()) return PEDAL_STATUS_NOT_TRIED;
    auto state = std::make_unique<State>();
    state->path = QFile::encodeName(devicePath);
    state->deviceFd = ::open(state->path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (state->deviceFd < 0) return isMissingDevice(errno) ? PEDAL_STATUS_UNPLUGGED : PedalStatus(errno);
    state->wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (state->wakeFd < 0) return PedalStatus(errno);
    state_ = std::move(state);
    thread_ = std::thread([state = state_.get(), context = context_, codeChanged = codeChanged_] {
        for (;;) {
            if (state->deviceFd < 0) {
                state->deviceFd = ::open(state->path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (state->deviceFd < 0) {
                    if (state->waitForStopOrData(kReopenIntervalMs)) return;
                    continue;
                }
            }
            if (state->waitForStopOrData(-1)) return;
            const auto post = [&](unsigned code) {
                QMetaObject::invokeMethod(
                    context, [codeChanged, code] { codeChanged(code); }, Qt::QueuedConnection);
            };
            if (!state->readEvents(post)) {
                state->closeDevice();
                if (state->waitForStopOrData(kReopenIntervalMs)) return;
                continue;
            }
        }
    });
    return PEDAL_STATUS_OK;
}

void JoystickReader::stop()
{
    VYK_ASSERT_ON_THREAD(owner_);
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    while (::write(state_->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    state_.reset();
}

} // namespace platform::hid
