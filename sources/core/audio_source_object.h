// AudioSourceComObject: the COM face of an audio object over a store reader. IVYKAudioInfo (with IVYKAudio)
// is its dispatch; IVYKProvideAudio, IVYKAudioFiles, the object's own option interfaces (`Options`),
// IPersistPropertyBag, the clone factory, IVYKSystemInfo, its error records and the _DVYKAudioEvents
// connection point follow.
//
// CAudioSourceObject: that face with the members every such object answers alike (none a dispatch table
// binds: those are declared by the object itself) and the host steps of its CAudioSourceCore that do not
// differ. T is the object; it fires its events through its public m_events.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_services.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/face.h"
#include "platform/com/persistence.h"
#include "shared/errors/vyk_error_impl.h"
#include "shared/events/async_events.h"
#include "shared/events/vyk_audio_events.h"
#include "sources/core/audio_source_core.h"

// The members every audio object implements itself, declared in its class body: IVYKAudio, IVYKAudioInfo and
// IVYKAudioFiles as they are described, and IVYKProvideAudio but put_Position (CAudioSourceObject's).
#define VYK_AUDIO_SOURCE_MEMBERS                                                                             \
    VYK_FACE_OVERRIDES(IVYKAudio)                                                                            \
    VYK_FACE_OVERRIDES(IVYKAudioInfo)                                                                        \
    HRESULT ReadAudio(VYKAUDIODATA* pData, WAVEFORMATEX** ppFormat, LONG* pPosition) override;               \
    HRESULT Seek(LONG position) override;                                                                    \
    HRESULT CloseFile() override;                                                                            \
    HRESULT SetOutputFormat(const WAVEFORMATEX* pFormat) override;                                           \
    HRESULT GetFormat(WAVEFORMATEX** ppFormat) override;                                                     \
    HRESULT get_Channels(SHORT* pVal) override;                                                              \
    HRESULT get_Position(LONG* pVal) override;                                                               \
    HRESULT get_BufferCount(SHORT* pVal) override;                                                           \
    HRESULT get_BlockTime(LONG* pVal) override;                                                              \
    HRESULT put_BlockTime(LONG newVal) override;                                                             \
    VYK_FACE_OVERRIDES(IVYKAudioFiles)

template <class T, class... Options>
using AudioSourceComObject = platform::ComObject<
    T, platform::DispatchImpl<T, IVYKAudioInfo>, IVYKProvideAudio,
    platform::SecondaryDispatch<T, IVYKAudioFiles, &VYKAudioFilesDispatchTable<T>>, Options...,
    IPersistPropertyBag, IClassFactory,
    platform::SecondaryDispatch<T, IVYKSystemInfo, &VYKSystemInfoDispatchTable<T>>, IVYKErrorImpl<T>,
    AsyncConnectionPointContainer,
    platform::SupportErrorInfo<IVYKAudioInfo, IVYKProvideAudio, IVYKAudioFiles, IVYKAudio>>;

template <class T, class... Options>
class CAudioSourceObject : public AudioSourceComObject<T, Options...>, protected AudioSourceHost {
public:
    static const platform::DispatchTable& dispatchTable() { return VYKAudioInfoDispatchTable<T>(); }

    // IVYKProvideAudio
    HRESULT put_Position(LONG newVal) override { return this->Seek(newVal); }

    // IPersistPropertyBag
    HRESULT GetClassID(CLSID* pClassID) override
    {
        if (!pClassID) return E_POINTER;
        *pClassID = T::clsid;
        return S_OK;
    }
    HRESULT InitNew() override { return S_OK; }

    // IClassFactory: a clone is made by CreateInstance; LockServer gives E_FAIL.
    HRESULT LockServer(BOOL) override { return E_FAIL; }

protected:
    // AudioSourceHost: a code recorded with its text; RangeChanged fired.
    HRESULT FailWithCode(HRESULT code) override { return this->Error(code); }
    void RangeChanged(LONG start, LONG end, DATE startTime, DATE endTime) override
    {
        static_cast<T*>(this)->m_events.Fire_RangeChanged(start, end, startTime, endTime);
    }

    // A reader's failure above 0xFFFF: a converter's code is returned as it is, with the record the reader
    // made from the converter's own texts (taken over under the object's lock, as every record), which the
    // text of the bare code (of another facility's table, or none) must not replace.
    HRESULT ReaderFailure(CStoreAudioReader& reader, HRESULT code)
    {
        CVYKErrorRecord record;
        const bool fromConverter = reader.TakeConverterFailure(code, &record);
        {
            auto lock = this->lockObject();
            if (fromConverter)
                this->ErrorMap().SetError(code, record.source, record.description, record.helpFile,
                                          record.helpContext);
            if (this->ErrorMap().HasRecord(code)) return code;
        }
        return this->Error(code);
    }
};
