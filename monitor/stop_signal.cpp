#include "monitor/stop_signal.h"

#include "platform/kernel/wait.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

StopSignal::StopSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal()
{
    if (m_fd >= 0) ::close(m_fd);
}

void StopSignal::set()
{
    m_event.set();
    if (m_fd >= 0) {
        // The counter only grows and is never read, so the descriptor stays readable.
        const std::uint64_t one = 1;
        (void)!::write(m_fd, &one, sizeof one);
    }
}

bool StopSignal::isSet() const
{
    return m_event.isSet();
}

bool StopSignal::wait(DWORD timeoutMs)
{
    return waitForSingle(m_event, timeoutMs) == WAIT_OBJECT_0;
}

} // namespace platform
