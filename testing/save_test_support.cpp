/*
 * SaveSink records each save event under a mutex, runs an optional handler, and signals an event
 * once SaveComplete or SaveAborted arrives; waitForEnd waits on that event while pumping messages.
 * The advise functions connect a sink to a saver's connection point from a helper thread, either
 * as the object itself or as a proxy marshalled from this thread, and return the cookie or 0.
 * openDay and readRangePcm report each failed step through gtest expectations.
 */
#include "testing/save_test_support.h"

#include "platform/com/activation.h"
#include "platform/com/connection_points.h"
#include "platform/com/marshal.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/wait.h"
#include "shared/convert/vyk_audio_data.h"

#include <gtest/gtest.h>

namespace save_testing {

std::vector<SaveEvent> SaveSink::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

void SaveSink::clear()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
    m_ended.reset();
}

void SaveSink::setHandler(std::function<void(const SaveEvent&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

HRESULT SaveSink::record(const SaveEvent& event)
{
    std::function<void(const SaveEvent&)> handler;
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        // Copying the handler under the lock and calling it outside the lock lets a handler call
        // events() or setHandler without locking the non-recursive mutex twice.
        handler = m_handler;
    }
    if (handler) handler(event);
    // The end is signalled after the handler has run, so waitForEnd returns only once the handler
    // has seen the final event.
    if (event.dispid == DISPID_SAVEEVENTS_SAVECOMPLETE || event.dispid == DISPID_SAVEEVENTS_SAVEABORTED)
        m_ended.set();
    return S_OK;
}

bool SaveSink::waitForEnd(DWORD timeoutMs)
{
    return platform::pumpingWait({&m_ended}, false, timeoutMs, platform::PumpMode::DispatchMessages) ==
           WAIT_OBJECT_0;
}

DWORD adviseDirect(IUnknown* saver, SaveSink* sink)
{
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (FAILED(saver->QueryInterface(container.put())) ||
        FAILED(container->FindConnectionPoint(DIID__DVYKSaveEvents, point.put())))
        return 0;
    DWORD cookie = 0;
    // Advise runs on a helper thread while this thread pumps messages, so a call that needs this
    // thread during Advise is not stuck; cookie stays 0 if the thread does not start or Advise
    // fails.
    auto helper = platform::Thread::start([&]() -> DWORD {
        point->Advise(static_cast<IDispatch*>(sink), &cookie);
        return 0;
    });
    if (helper) platform::pumpingWait({helper.get()}, false, INFINITE, platform::PumpMode::DispatchMessages);
    return cookie;
}

DWORD adviseMarshalled(IUnknown* saver, SaveSink* sink)
{
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (FAILED(saver->QueryInterface(container.put())) ||
        FAILED(container->FindConnectionPoint(DIID__DVYKSaveEvents, point.put())))
        return 0;
    platform::InterfaceStream* stream = nullptr;
    // The sink is marshalled in the calling thread's apartment, so the proxy that the helper
    // unmarshals sends the events back to this thread.
    if (FAILED(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, static_cast<IDispatch*>(sink), &stream)))
        return 0;
    DWORD cookie = 0;
    auto helper = platform::Thread::start([&]() -> DWORD {
        ComPtr<IDispatch> proxy;
        if (SUCCEEDED(CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, proxy.putVoid())))
            point->Advise(proxy.get(), &cookie);
        return 0;
    });
    if (helper) platform::pumpingWait({helper.get()}, false, INFINITE, platform::PumpMode::DispatchMessages);
    return cookie;
}

std::vector<DISPID> dispids(const std::vector<SaveEvent>& events)
{
    std::vector<DISPID> ids;
    for (const SaveEvent& event : events) {
        // Runs of consecutive progress events collapse to one: started, progress, progress,
        // complete gives started, progress, complete.
        if (ids.empty() || event.dispid != DISPID_SAVEEVENTS_SAVEPROGRESS || ids.back() != event.dispid)
            ids.push_back(event.dispid);
    }
    return ids;
}

std::string describe(const std::vector<SaveEvent>& events)
{
    std::string text;
    for (const SaveEvent& event : events) {
        text += (text.empty() ? "" : ", ") + std::to_string(event.dispid);
        // The value is printed as unsigned hex so that negative error codes stay readable; a value
        // of 255 adds " ff".
        if (event.value != 0) text += " " + QString::number(quint32(event.value), 16).toStdString();
        if (!event.text.isEmpty()) text += " \"" + event.text.toStdString() + "\"";
    }
    return text;
}

ComPtr<IVYKAudioInfo> openDay(const QString& folder, const QString& location, DATE day)
{
    ComPtr<IVYKAudioInfo> audio;
    EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), audio), S_OK);
    // Each step is an expectation, not an assertion: later failures are reported but the object is
    // still returned, and only a failed creation gives an empty pointer.
    if (!audio) return {};
    EXPECT_EQ(audio->put_Path(QStringLiteral("file://") + folder), S_OK);
    EXPECT_EQ(audio->put_Location(location), S_OK);
    EXPECT_EQ(audio->put_Date(day), S_OK);
    EXPECT_EQ(audio->OpenAudio(), S_OK);
    return audio;
}

QByteArray readRangePcm(IVYKAudioInfo* audio)
{
    ComPtr<IVYKProvideAudio> provider;
    EXPECT_EQ(audio->QueryInterface(IID_IVYKProvideAudio, provider.putVoid()), S_OK);
    LONG start = 0;
    audio->get_RangeStartPosition(&start);
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = VYK_OUTPUT_PCM;
    EXPECT_EQ(provider->SetOutputFormat(&pcm), S_OK);
    provider->Seek(start);
    QByteArray read;
    // At most 100000 reads are made, so a range that never reports its end cannot loop forever.
    for (int i = 0; i < 100000; ++i) {
        VYKAUDIODATA data;
        WAVEFORMATEX* format = nullptr;
        LONG position = 0;
        const HRESULT hr = provider->ReadAudio(&data, &format, &position);
        if (FAILED(hr)) {
            EXPECT_TRUE(IsAudioStatus(hr, VYK_END_OF_RANGE)) << std::hex << hr;
            break;
        }
        for (DWORD b = 0; b < data.dwCount; ++b)
            read.append(reinterpret_cast<const char*>(data.pBuffers[b].pBuffer),
                        int(data.pBuffers[b].dwSize));
        FreeAudioData(data);
        CoTaskMemFree(format);
    }
    return read;
}

} // namespace save_testing
