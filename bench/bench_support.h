// What the benchmarks share: their clock, the median of a run's figures, the registration of a component
// library they load, the programs they measure against, and the wake-ups and CPU time of the process's
// threads.
#pragma once

#include "platform/com/hresult.h"
#include "platform/kernel/c_string_array.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// The middle value, the mean of the two middle ones for an even count; 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Loads a component library for the rest of the run and registers its classes; false (said on stderr) when it
// cannot be loaded or its registration fails.
inline bool registerLibrary(const char* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto* reg = library ? reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer")) : nullptr;
    if (!reg || FAILED(reg())) {
        std::fprintf(stderr, "cannot register %s: %s\n", path, library ? "registration failed" : dlerror());
        return false;
    }
    return true;
}

// Runs a program found on PATH with its arguments to its end: its milliseconds, or -1 when it cannot start or
// exits with other than 0.
inline double runProgram(const QStringList& arguments)
{
    const platform::CStringArray argv(arguments);
    const auto begin = Clock::now();
    pid_t child = 0;
    if (::posix_spawnp(&child, argv.front(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    const bool ok = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const double ms = msSince(begin);
    return ok ? ms : -1;
}

// Per thread of this process: its sleeps so far (voluntary context switches: each ends in a wake-up) and the
// CPU time it ran, from /proc.
struct ThreadCounts {
    long long wakeups = 0;
    long long cpuNs = 0;
};

inline std::map<int, ThreadCounts> threadCounts()
{
    std::map<int, ThreadCounts> counts;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return counts;
    while (const dirent* entry = readdir(tasks)) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0) continue;
        char path[64];
        ThreadCounts c;
        std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
        if (std::FILE* f = std::fopen(path, "r")) {
            if (std::fscanf(f, "%lld", &c.cpuNs) != 1) c.cpuNs = 0;
            std::fclose(f);
        }
        std::snprintf(path, sizeof path, "/proc/self/task/%d/status", tid);
        if (std::FILE* f = std::fopen(path, "r")) {
            char line[128];
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &c.wakeups) == 1) break;
            std::fclose(f);
        }
        counts[tid] = c;
    }
    closedir(tasks);
    return counts;
}

// What each thread did between two snapshots (a thread started between them counts from zero), busiest
// waker first.
struct ThreadActivity {
    int tid = 0;
    ThreadCounts delta;
};

inline std::vector<ThreadActivity> threadActivity(const std::map<int, ThreadCounts>& before,
                                                  const std::map<int, ThreadCounts>& after)
{
    std::vector<ThreadActivity> activity;
    for (const auto& [tid, now] : after) {
        const auto was = before.find(tid);
        const ThreadCounts then = was == before.end() ? ThreadCounts{} : was->second;
        activity.push_back({tid, {now.wakeups - then.wakeups, now.cpuNs - then.cpuNs}});
    }
    std::sort(activity.begin(), activity.end(), [](const ThreadActivity& a, const ThreadActivity& b) {
        return a.delta.wakeups > b.delta.wakeups;
    });
    return activity;
}

} // namespace bench
