// What a test allows for what it bounds. A test waits for the event itself; where it also bounds how long an
// operation takes (a stop, a time-out, a teardown), the bound leaves room for a sanitizer build on a core
// shared with other work, where a step of a few milliseconds can take seconds. Such a bound tells an
// operation that ends from one that hangs or sits out a wait it should cut short (make that wait longer than
// the bound), never fast from slow: speed targets are measured in bench/.
#pragma once

#include <chrono>

namespace test_bounds {

inline constexpr int kGenerousMs = 30000;
inline constexpr std::chrono::milliseconds kGenerous{kGenerousMs};

// What a whole test may take before a watchdog ends the process as deadlocked: room for several of its waits,
// short of the runner's limit of a test (300 s), so that the deadlock is named.
inline constexpr std::chrono::seconds kDeadlock{240};
inline constexpr int kDeadlockMs = 240000;

} // namespace test_bounds
