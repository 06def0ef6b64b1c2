// The audio object of the panel fakes.
#include "testing/panel_fakes/panel_fake_services.h"
#include "testing/panel_fakes/panel_fakes_support.h"

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_player.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_points.h"
#include "platform/com/marshal.h"
#include "platform/com/module_exports.h"
#include "platform/com/persistence.h"
#include "shared/events/async_events.h"
#include "testing/fake_audio_info_base.h"

#include <algorithm>
#include <cmath>

namespace panel_fakes {

namespace {

// ---- the audio object

class FakeAudio final
    : public platform::ComObject<FakeAudio, platform::DispatchImpl<FakeAudio, FakeAudioInfoBase>,
                                 IVYKProvideAudio, IClassFactory, AsyncConnectionPointContainer,
                                 IVykFakeEventSource, FakePersistence<kAudioName>, FakeShutdown<kAudioName>,
                                 FakeSystemInfo<kAudioName>, FakeErrorRecords<kAudioName>> {
public:
    static const platform::DispatchTable& dispatchTable() { return VYKAudioInfoDispatchTable<FakeAudio>(); }

    // Used when no spec is given; it copies world().created as it stands at that moment.
    FakeAudio() : FakeAudio(currentCreated()) {}
    explicit FakeAudio(const FakeAudioSpec& spec)
        : m_spec(spec), m_rangeEnd(spec.length),
          m_events(static_cast<IConnectionPointContainer&>(*this), DIID__DVYKAudioEvents)
    {
        // The static makes the declaration happen once per process, on the first FakeAudio built.
        static const bool declared = (platform::declareDispatchInterface(DIID__DVYKAudioEvents), true);
        (void)declared;
        AddEventPoint(m_events);
        std::lock_guard lock(world().mutex);
        // Each fake adds itself to world().audios here and removes itself in the destructor, both
        // under the mutex, so the list holds the live fakes.
        world().audios.push_back(this);
    }
    ~FakeAudio() override
    {
        std::lock_guard lock(world().mutex);
        // Erased by its IVykFakeEventSource pointer, the same pointer the push_back stored when it
        // converted this.
        std::erase(world().audios, static_cast<IVykFakeEventSource*>(this));
    }

    const FakeAudioSpec& spec() const { return m_spec; }

    HRESULT FireTestEvent(DISPID dispid, std::vector<Variant> args) override
    {
        // The event is posted through the async event point, not called here.
        return post(m_events, dispid, std::move(args));
    }

    // IVYKAudio (the puts of the description are FakeAudioInfoBase's E_NOTIMPL)
    HRESULT get_Path(QString* pVal) override { return give(pVal, m_spec.path); }
    HRESULT get_Location(QString* pVal) override
    {
        // An audio that is not from the store reports an empty location.
        return give(pVal, m_spec.store ? m_spec.location : QString());
    }
    HRESULT get_Date(DATE* pVal) override { return give(pVal, m_spec.date); }
    HRESULT get_RangeStart(DATE* pVal) override { return PositionToTime(m_rangeStart, pVal); }
    HRESULT put_RangeStart(DATE newVal) override
    {
        // Each range setter records the call before the scripted result is checked, so a refused
        // change still appears in the record.
        record(QStringLiteral("audio.RangeStart %1").arg(positionOf(newVal)));
        return changeRange(positionOf(newVal), m_rangeEnd);
    }
    HRESULT get_RangeEnd(DATE* pVal) override { return PositionToTime(m_rangeEnd, pVal); }
    HRESULT put_RangeEnd(DATE newVal) override
    {
        record(QStringLiteral("audio.RangeEnd %1").arg(positionOf(newVal)));
        return changeRange(m_rangeStart, positionOf(newVal));
    }
    // IVYKAudioInfo
    HRESULT get_RangeStartPosition(LONG* pVal) override { return give(pVal, m_rangeStart); }
    HRESULT put_RangeStartPosition(LONG newVal) override
    {
        record(QStringLiteral("audio.RangeStartPosition %1").arg(newVal));
        return changeRange(newVal, m_rangeEnd);
    }
    HRESULT get_RangeEndPosition(LONG* pVal) override { return give(pVal, m_rangeEnd); }
    HRESULT put_RangeEndPosition(LONG newVal) override
    {
        record(QStringLiteral("audio.RangeEndPosition %1").arg(newVal));
        return changeRange(m_rangeStart, newVal);
    }
    // The floor drops the date's time of day, so AudioStart is midnight of the audio's day;
    // positions count milliseconds from there.
    HRESULT get_AudioStart(DATE* pVal) override { return give(pVal, std::floor(m_spec.date)); }
    HRESULT get_AudioEnd(DATE* pVal) override { return PositionToTime(m_spec.length, pVal); }
    HRESULT get_AudioLength(LONG* pVal) override { return give(pVal, m_spec.length); }
    HRESULT get_RangeLength(LONG* pVal) override { return give(pVal, m_rangeEnd - m_rangeStart); }
    HRESULT get_RangeAvailable(SHORT* pVal) override
    {
        // -1 and 0 stand for true and false in the VARIANT_BOOL way.
        return give(pVal, SHORT(m_spec.rangeAvailable ? -1 : 0));
    }
    HRESULT get_DisplayName(QString* pVal) override { return give(pVal, m_spec.displayName); }
    HRESULT get_Monitoring(SHORT* pVal) override { return give(pVal, m_monitoring); }
    HRESULT put_Monitoring(SHORT newVal) override
    {
        m_monitoring = newVal;
        record(QStringLiteral("audio.Monitoring %1 %2").arg(newVal ? 1 : 0).arg(m_spec.path));
        return S_OK;
    }
    HRESULT SetRangePositions(LONG start, LONG end) override
    {
        record(QStringLiteral("audio.SetRangePositions %1 %2").arg(start).arg(end));
        return changeRange(start, end);
    }
    HRESULT SetRange(DATE start, DATE end) override
    {
        record(QStringLiteral("audio.SetRange"));
        return changeRange(positionOf(start), positionOf(end));
    }
    // 16 bytes per position, so a length of 1000 gives 16000 bytes.
    HRESULT get_AudioBytes(LONG* pVal) override { return give(pVal, m_spec.length * 16); }
    HRESULT get_RangeBytes(LONG* pVal) override { return give(pVal, (m_rangeEnd - m_rangeStart) * 16); }
    HRESULT get_Breaks(Variant* pVal) override { return give(pVal, Variant()); }
    HRESULT get_BreakPosition(const Variant&, LONG*) override { return E_INVALIDARG; }
    HRESULT get_BreakCount(LONG* pVal) override { return give(pVal, 0); }
    HRESULT GetSegment(LONG index, LONG* start, LONG* end) override
    {
        if (!start || !end) return E_POINTER;
        // One segment spans the whole audio; any other index ends the enumeration.
        if (index != 0) return kNoMoreSegments;
        *start = 0;
        *end = m_spec.length;
        return S_OK;
    }
    // A failing scripted result in world() replaces the conversion. Otherwise each time step at or
    // before the position adds step - 1 ms. For example, with steps {{100, 11}} and position 150,
    // ms is 160 and the time is midnight plus 160 ms.
    HRESULT PositionToTime(LONG position, DATE* time) override
    {
        {
            std::lock_guard lock(world().mutex);
            if (FAILED(world().audioPositionToTimeResult)) return world().audioPositionToTimeResult;
        }
        double ms = position;
        for (const auto& [at, step] : m_spec.timeSteps)
            ms += at <= position ? step - 1 : 0;
        return give(time, std::floor(m_spec.date) + ms / 86400000.0);
    }
    HRESULT TimeToPosition(DATE time, LONG* position) override
    {
        if (!position) return E_POINTER;
        *position = positionOf(time);
        return S_OK;
    }
    HRESULT get_IsStoreAudio(SHORT* pVal) override { return give(pVal, SHORT(m_spec.store ? -1 : 0)); }
    HRESULT OpenAudio() override
    {
        record(QStringLiteral("audio.OpenAudio %1").arg(m_spec.path));
        return m_spec.openResult;
    }
    HRESULT CloseAudio() override { return S_OK; }
    HRESULT UnloadAudio() override
    {
        record(QStringLiteral("audio.UnloadAudio %1").arg(m_spec.path));
        return S_OK;
    }
    HRESULT RefreshAudio() override
    {
        record(QStringLiteral("audio.RefreshAudio %1").arg(m_spec.path));
        return S_OK;
    }

    // IPersist
    HRESULT GetClassID(CLSID* pClassID) override
    {
        // The class reported follows spec.diskClass.
        return give(pClassID, m_spec.diskClass ? CLSID_FakeDiskAudio : CLSID_FakeAudio);
    }

    // IVYKProvideAudio: nothing to read
    HRESULT ReadAudio(VYKAUDIODATA*, WAVEFORMATEX**, LONG*) override { return E_NOTIMPL; }
    HRESULT Seek(LONG) override { return S_OK; }
    HRESULT CloseFile() override { return S_OK; }
    HRESULT SetOutputFormat(const WAVEFORMATEX*) override { return S_OK; }
    HRESULT GetFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
    HRESULT get_Channels(SHORT* pVal) override { return give(pVal, SHORT(2)); }
    HRESULT get_Position(LONG* pVal) override { return give(pVal, 0); }
    HRESULT put_Position(LONG) override { return S_OK; }
    HRESULT get_BufferCount(SHORT* pVal) override { return give(pVal, SHORT(VYK_BUFFER_COUNT_ANY)); }
    HRESULT get_BlockTime(LONG* pVal) override { return give(pVal, VYK_MIN_BLOCK_TIME_MS); }
    HRESULT put_BlockTime(LONG) override { return S_OK; }

    // IClassFactory: a copy of this audio with its range
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        // A copy cannot be aggregated. It gets this audio's spec and current range, but starts
        // with monitoring off and its own event point.
        if (outer) return CLASS_E_NOAGGREGATION;
        ComPtr<FakeAudio> copy;
        RETURN_IF_FAILED(FakeAudio::create(copy, m_spec));
        copy->m_rangeStart = m_rangeStart;
        copy->m_rangeEnd = m_rangeEnd;
        return copy->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    static FakeAudioSpec currentCreated()
    {
        std::lock_guard lock(world().mutex);
        return world().created;
    }
    template <class T, class V> static HRESULT give(T* out, V value)
    {
        // A null out gives E_POINTER; otherwise the value is converted with T(value).
        if (!out) return E_POINTER;
        *out = T(value);
        return S_OK;
    }
    // The position of a time, across the breaks of the clock.
    LONG positionOf(DATE time) const
    {
        // Milliseconds since midnight of the audio's day, rounded to the nearest one.
        const LONG ms = LONG(std::lround((time - std::floor(m_spec.date)) * 86400000.0));
        LONG skipped = 0;
        // The inverse of PositionToTime. With the step {100, 11}: 160 ms is at least 110, so 10 is
        // skipped and the position is 150. 105 lies inside the gap and gives 100. 50 gives 50.
        // Steps are taken in the spec's order, and the walk stops at the first step past the time.
        for (const auto& [at, step] : m_spec.timeSteps) {
            if (ms >= at + skipped + step - 1)
                skipped += step - 1;
            else if (ms > at - 1 + skipped)
                return at; // inside the gap
            else
                break;
        }
        return ms - skipped;
    }
    // Sets the range as the scripted answer says and tells the subscribers when it changed.
    HRESULT changeRange(LONG start, LONG end)
    {
        {
            std::lock_guard lock(world().mutex);
            // A failing scripted result refuses the change and leaves the range as it was.
            if (FAILED(world().audioSetRangePositionsResult)) return world().audioSetRangePositionsResult;
        }
        // An unchanged range returns S_OK without sending an event.
        if (start == m_rangeStart && end == m_rangeEnd) return S_OK;
        m_rangeStart = start;
        m_rangeEnd = end;
        DATE startTime = 0, endTime = 0;
        // The conversion results are ignored; if the scripted PositionToTime result fails, both
        // times stay 0.
        PositionToTime(start, &startTime);
        PositionToTime(end, &endTime);
        // The event carries both positions and both times.
        post(m_events, DISPID_AUDIOEVENTS_RANGECHANGED,
             {std::int32_t(start), std::int32_t(end), Variant::fromDate(startTime),
              Variant::fromDate(endTime)});
        return S_OK;
    }

    FakeAudioSpec m_spec;
    LONG m_rangeStart = 0;
    LONG m_rangeEnd = 0;
    SHORT m_monitoring = 0;
    AsyncEventPoint m_events;
};

} // namespace

HRESULT makeAudio(const FakeAudioSpec& spec, IDispatch** out)
{
    ComPtr<FakeAudio> audio;
    RETURN_IF_FAILED(FakeAudio::create(audio, spec));
    // out gets its reference through QueryInterface.
    return audio->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}

HRESULT createFakeAudio(IUnknown* outer, REFIID riid, void** ppv)
{
    return FakeAudio::createInstance(outer, riid, ppv);
}

} // namespace panel_fakes
