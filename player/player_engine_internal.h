// Shared by the sources of CPlayerEngine: the last member failure of each calling thread and the helpers
// that record a member's failure or success.
#pragma once

#include "player/player_engine.h"
#include "shared/errors/error_text.h"

#include <mutex>
#include <thread>
#include <unordered_map>

namespace player_engine {

// The last member failure of each calling thread; a thread's entry goes when one of its members succeeds. Not
// a thread_local: a thread-local object with a destructor keeps the library loaded while its thread lives.
class MemberFailures {
public:
    void set(const PlayerMemberFailure& failure)
    {
        const std::lock_guard lock(m_mutex);
        m_failures[std::this_thread::get_id()] = failure;
    }
    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_failures.erase(std::this_thread::get_id());
    }
    PlayerMemberFailure current() const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_failures.find(std::this_thread::get_id());
        return it == m_failures.end() ? PlayerMemberFailure{} : it->second;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::thread::id, PlayerMemberFailure> m_failures;
};
inline MemberFailures s_failures;

inline void failWith(HRESULT code, const QString& description)
{
    s_failures.set({code, description, false});
}

inline void sourceFailed(HRESULT code)
{
    s_failures.set({code, QString(), true});
}

// Ends a member: success clears the record, a failure nothing recorded yet records the bare code.
inline HRESULT finish(HRESULT hr)
{
    if (SUCCEEDED(hr))
        s_failures.clear();
    else if (s_failures.current().code != hr)
        s_failures.set({hr, QString(), false});
    return hr;
}

inline HRESULT noAudio()
{
    failWith(VYK_E_NO_AUDIO, GetErrorText(VYK_E_NO_AUDIO));
    return VYK_E_NO_AUDIO;
}

} // namespace player_engine
