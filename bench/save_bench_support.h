// What the saver benchmarks share: the hour of store files they save, opened through "VYK.OpenFromDisk", and
// one timed save by a saver to its end.
#pragma once

#include "bench/bench_support.h"
#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/activation.h"
#include "platform/com/connection_points.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "shared/time/vyk_date_time.h"
#include "testing/storegen/store_writer.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace bench {

// Notes the end of a save: complete or aborted; errors said on stderr.
class SaveEndSink final
    : public platform::ComObject<SaveEndSink, platform::DispatchImpl<SaveEndSink, _DVYKSaveEvents>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        return DVYKSaveEventsDispatchTable<SaveEndSink>();
    }
    HRESULT SaveStarted() { return S_OK; }
    HRESULT SaveAborted() { return end(false); }
    HRESULT SaveComplete() { return end(true); }
    HRESULT SaveProgress(SHORT) { return S_OK; }
    HRESULT SaveError(LONG error, const QString& text, const QString&, LONG)
    {
        std::fprintf(stderr, "save error %08x: %s\n", unsigned(error), qPrintable(text));
        return S_OK;
    }
    HRESULT end(bool ok)
    {
        completed = ok;
        ended.set();
        return S_OK;
    }
    platform::Event ended{false, false};
    bool completed = false;
};

// One save of `audio` to `path` by a made saver, from Save to SaveComplete: its milliseconds, or -1 when it
// fails, aborts or takes over 10 minutes.
template <class Saver> double timedSave(Saver* saver, IDispatch* audio, const QString& path)
{
    ComPtr<SaveEndSink> sink;
    if (FAILED(SaveEndSink::create(sink))) return -1;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    saver->QueryInterface(container.put());
    container->FindConnectionPoint(DIID__DVYKSaveEvents, point.put());
    point->Advise(static_cast<IDispatch*>(sink.get()), &cookie);
    saver->put_Audio(audio);
    saver->put_Path(path);
    const auto begin = Clock::now();
    if (const HRESULT hr = saver->Save(); FAILED(hr)) {
        std::fprintf(stderr, "Save failed: %08x\n", unsigned(hr));
        return -1;
    }
    if (platform::waitForSingle(sink->ended, 600000) != WAIT_OBJECT_0 || !sink->completed) return -1;
    const double ms = msSince(begin);
    point->Unadvise(cookie);
    return ms;
}

// One hour of one-minute PCM store files (8 kHz mono 16-bit, 960 KB each) of one location in a temporary
// folder, and "VYK.OpenFromDisk" opened on them with the hour as its range. The library must be registered.
class StoreHour {
public:
    static constexpr int kFiles = 60;

    // False (said on stderr) when a file cannot be written or the day cannot be opened.
    bool open()
    {
        using namespace store_fixture;
        const FILETIME start = fileTime(2026, 12, 13, 10);
        for (int i = 0; i < kFiles; ++i) {
            StoreFile file;
            file.location = m_location;
            file.start = addMilliseconds(start, i * 60000LL);
            file.format = StoreFormat::pcm(1, 8000, 16);
            file.durationMs = 60000;
            const QString path = writeStoreFile(m_folder.path(), file);
            if (path.isEmpty()) return fail("cannot write the store files");
            m_files << path;
            m_bytes += QFileInfo(path).size();
        }
        if (FAILED(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), m_audio)))
            return fail("cannot make VYK.OpenFromDisk");
        m_audio->put_Path(QStringLiteral("file://") + m_folder.path());
        m_audio->put_Location(m_location);
        m_audio->put_Date(CVykDateTime(start).GetDate());
        if (FAILED(m_audio->OpenAudio()) || FAILED(m_audio->SetRangePositions(0, 3600000)))
            return fail("cannot open the hour");
        return true;
    }

    // Closes the day; to be called before the apartment ends.
    void close()
    {
        if (!m_audio) return;
        m_audio->CloseAudio();
        m_audio.reset();
    }

    IDispatch* audio() const { return static_cast<IDispatch*>(m_audio.get()); }
    const QStringList& files() const { return m_files; }
    qint64 bytes() const { return m_bytes; }

private:
    static bool fail(const char* what)
    {
        std::fprintf(stderr, "%s\n", what);
        return false;
    }

    const QString m_location = QStringLiteral("Court 1");
    QTemporaryDir m_folder;
    QStringList m_files;
    qint64 m_bytes = 0;
    ComPtr<IVYKAudioInfo> m_audio;
};

} // namespace bench
