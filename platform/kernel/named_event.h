// Events known by name to every process of the user, such as the main program's "VYKVelmRunning".
//
// The name exists while at least one process holds the event open; it is free again once the last holder
// has closed it or ended, also when that holder was killed. Each open NamedEvent is used by one thread at a
// time; the state it shares with other holders is safe across processes. Waits poll the shared state every
// few milliseconds.
#pragma once

#include "platform/kernel/waitable.h"

#include <memory>
#include <string>

namespace platform {

class NamedEvent {
public:
    // Creates the event, or opens it when another holder has it: last error ERROR_ALREADY_EXISTS then
    // (manualReset and initialState are ignored), ERROR_SUCCESS when it was created. Null on failure
    // (ERROR_INVALID_NAME for an empty name, ERROR_FILENAME_EXCED_RANGE for a very long one, or the
    // system's error).
    static std::unique_ptr<NamedEvent> create(const std::string& name, bool manualReset, bool initialState);
    // Opens an existing event; null with ERROR_FILE_NOT_FOUND when nobody holds it.
    static std::unique_ptr<NamedEvent> open(const std::string& name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // Whether create() found the event already there.
    bool alreadyExisted() const { return alreadyExisted_; }
    const std::string& name() const { return name_; }
    bool isManualReset() const;

    bool set();
    bool reset();
    bool isSet() const;
    // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED. An auto-reset event is consumed by the waiter it releases.
    DWORD wait(DWORD timeoutMs);

    // The folder that holds the names (per user, mode 0700).
    static std::string folder();

private:
    NamedEvent(std::string name, std::string path, int fd, bool alreadyExisted);
    bool tryConsume();

    std::string name_;
    std::string path_; // the file that stands for the name
    int fd_ = -1;
    bool alreadyExisted_ = false;
};

} // namespace platform
