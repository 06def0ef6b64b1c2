// Test support for the savers: a sink that records the save events, a generated source day opened through
// "VYK.OpenFromDisk", and reading a range back as decoded PCM.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/event.h"
#include "testing/test_bounds.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace save_testing {

struct SaveEvent {
    DISPID dispid = 0;
    LONG value = 0; // percent or error
    QString text;   // description
};

class SaveSink final
    : public platform::ComObject<SaveSink, platform::DispatchImpl<SaveSink, _DVYKSaveEvents>> {
public:
    static const platform::DispatchTable& dispatchTable() { return DVYKSaveEventsDispatchTable<SaveSink>(); }

    HRESULT SaveStarted() { return record({DISPID_SAVEEVENTS_SAVESTARTED, 0, {}}); }
    HRESULT SaveAborted() { return record({DISPID_SAVEEVENTS_SAVEABORTED, 0, {}}); }
    HRESULT SaveComplete() { return record({DISPID_SAVEEVENTS_SAVECOMPLETE, 0, {}}); }
    HRESULT SaveProgress(SHORT percent) { return record({DISPID_SAVEEVENTS_SAVEPROGRESS, percent, {}}); }
    HRESULT SaveError(LONG error, const QString& description, const QString&, LONG)
    {
        return record({DISPID_SAVEEVENTS_SAVEERROR, error, description});
    }

    std::vector<SaveEvent> events() const;
    void clear();
    // Runs inside every event, on the thread that delivers it.
    void setHandler(std::function<void(const SaveEvent&)> handler);
    // Waits until SaveComplete or SaveAborted has arrived (pumping an STA caller); false when time is up.
    bool waitForEnd(DWORD timeoutMs = test_bounds::kGenerousMs);

private:
    HRESULT record(const SaveEvent& event);

    mutable std::mutex m_mutex;
    std::vector<SaveEvent> m_events;
    std::function<void(const SaveEvent&)> m_handler;
    platform::Event m_ended{true, false};
};

// Advises the sink itself (a free-threaded client): events run on the thread that fires them.
DWORD adviseDirect(IUnknown* saver, SaveSink* sink);

// Advises the sink as a proxy to the calling thread's apartment, as a client of a single-threaded apartment
// does: events reach it on this thread.
DWORD adviseMarshalled(IUnknown* saver, SaveSink* sink);

// The events' dispids in order.
std::vector<DISPID> dispids(const std::vector<SaveEvent>& events);
// The events as a failure message gives them: each dispid, with its value and its text where it has them.
std::string describe(const std::vector<SaveEvent>& events);

// Opens a location's day from a folder through "VYK.OpenFromDisk".
ComPtr<IVYKAudioInfo> openDay(const QString& folder, const QString& location, DATE day);
// The range's audio decoded to PCM.
QByteArray readRangePcm(IVYKAudioInfo* audio);

} // namespace save_testing
