// The base of the tests' fake audio objects: every member of IVYKAudio and IVYKAudioInfo fails with
// E_NOTIMPL, and a fake overrides the members it plays a part in. List it in place of IVYKAudioInfo, e.g.
// platform::DispatchImpl<FakeX, FakeAudioInfoBase>; QueryInterface finds it as IVYKAudioInfo. Header only:
// link vyk_interfaces.
#pragma once

#include "interfaces/vyk_audio.h"

class FakeAudioInfoBase : public IVYKAudioInfo {
public:
    // IVYKAudio
    HRESULT put_Path(const QString&) override { return E_NOTIMPL; }
    HRESULT get_Path(QString*) override { return E_NOTIMPL; }
    HRESULT put_Location(const QString&) override { return E_NOTIMPL; }
    HRESULT get_Location(QString*) override { return E_NOTIMPL; }
    HRESULT put_Date(DATE) override { return E_NOTIMPL; }
    HRESULT get_Date(DATE*) override { return E_NOTIMPL; }
    HRESULT get_RangeStart(DATE*) override { return E_NOTIMPL; }
    HRESULT put_RangeStart(DATE) override { return E_NOTIMPL; }
    HRESULT get_RangeEnd(DATE*) override { return E_NOTIMPL; }
    HRESULT put_RangeEnd(DATE) override { return E_NOTIMPL; }

    // IVYKAudioInfo
    HRESULT get_RangeStartPosition(LONG*) override { return E_NOTIMPL; }
    HRESULT put_RangeStartPosition(LONG) override { return E_NOTIMPL; }
    HRESULT get_RangeEndPosition(LONG*) override { return E_NOTIMPL; }
    HRESULT put_RangeEndPosition(LONG) override { return E_NOTIMPL; }
    HRESULT get_AudioStart(DATE*) override { return E_NOTIMPL; }
    HRESULT get_AudioEnd(DATE*) override { return E_NOTIMPL; }
    HRESULT get_AudioLength(LONG*) override { return E_NOTIMPL; }
    HRESULT get_RangeLength(LONG*) override { return E_NOTIMPL; }
    HRESULT get_RangeAvailable(SHORT*) override { return E_NOTIMPL; }
    HRESULT get_DisplayName(QString*) override { return E_NOTIMPL; }
    HRESULT get_Monitoring(SHORT*) override { return E_NOTIMPL; }
    HRESULT put_Monitoring(SHORT) override { return E_NOTIMPL; }
    HRESULT SetRangePositions(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT SetRange(DATE, DATE) override { return E_NOTIMPL; }
    HRESULT get_AudioBytes(LONG*) override { return E_NOTIMPL; }
    HRESULT get_RangeBytes(LONG*) override { return E_NOTIMPL; }
    HRESULT get_Breaks(Variant*) override { return E_NOTIMPL; }
    HRESULT get_BreakPosition(const Variant&, LONG*) override { return E_NOTIMPL; }
    HRESULT get_BreakCount(LONG*) override { return E_NOTIMPL; }
    HRESULT GetSegment(LONG, LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT PositionToTime(LONG, DATE*) override { return E_NOTIMPL; }
    HRESULT TimeToPosition(DATE, LONG*) override { return E_NOTIMPL; }
    HRESULT get_IsStoreAudio(SHORT*) override { return E_NOTIMPL; }
    HRESULT OpenAudio() override { return E_NOTIMPL; }
    HRESULT CloseAudio() override { return E_NOTIMPL; }
    HRESULT UnloadAudio() override { return E_NOTIMPL; }
    HRESULT RefreshAudio() override { return E_NOTIMPL; }
};
