// CEventLog: a test sink of _DVYKAudioEvents that records the DISPIDs and main values of the events as they
// arrive on its delivery thread, and lets a test wait (bounded) for them.
#pragma once

#include "interfaces/vyk_audio.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"

#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace open_from_disk_testing {

inline constexpr auto kWatchdog = std::chrono::seconds(30);

// Records the DISPIDs of the events as they arrive on its delivery thread.
class CEventLog : public platform::ComObject<CEventLog, platform::DispatchImpl<CEventLog, _DVYKAudioEvents>> {
public:
    static const platform::DispatchTable& dispatchTable() { return VYKAudioEventsDispatchTable<CEventLog>(); }

    HRESULT Opened(const QString& path, const QString&, DATE, const QString&) { return note(1, path); }
    HRESULT LengthChanged(DATE, DATE, LONG length) { return note(2, QString::number(length)); }
    HRESULT RangeChanged(LONG start, LONG end, DATE, DATE)
    {
        return note(3, QStringLiteral("%1-%2").arg(start).arg(end));
    }
    HRESULT BreaksChanged(const Variant&) { return note(4, {}); }
    HRESULT DataAvailable(LONG, LONG end) { return note(5, QString::number(end)); }
    HRESULT StatusMessage(SHORT, const QString&, const QString&, LONG) { return note(6, {}); }
    HRESULT Closed() { return note(7, {}); }

    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWatchdog, [&] { return ids.size() >= count; });
    }

    // Waits until an event of `id` whose value satisfies `match` has arrived.
    bool waitUntil(DISPID id, const std::function<bool(const QString&)>& match)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWatchdog, [&] {
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == id && match(values[int(i)])) return true;
            return false;
        });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<DISPID> ids;
    QStringList values;

private:
    HRESULT note(DISPID id, const QString& value)
    {
        std::lock_guard lock(m_mutex);
        ids.push_back(id);
        values << value;
        m_changed.notify_all();
        return S_OK;
    }
};

} // namespace open_from_disk_testing
