// CSaverObject: the COM face both savers show (their own dual interface `Face`, a SaverFace, as their
// dispatch; IVYKSaveAudio and IVYKSpecifyAudio with those interfaces' ids; their error records, the
// _DVYKSaveEvents connection point, their property page) over a SaverCore; T is the saver, the destination
// the core asks for what differs. T names its page in `pageClsid`.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "platform/com/task_memory.h"
#include "savers/disk/writer/saver_core.h"
#include "savers/disk/writer/saver_face.h"
#include "shared/errors/vyk_error_impl.h"

#include <type_traits>

template <class T, class Face>
using SaverComObject =
    platform::ComObject<T, platform::DispatchImpl<T, Face>,
                        platform::SecondaryDispatch<T, IVYKSaveAudio, &VYKSaveAudioDispatchTable<T>>,
                        platform::SecondaryDispatch<T, IVYKSpecifyAudio, &VYKSpecifyAudioDispatchTable<T>>,
                        IVYKErrorImpl<T>, platform::ConnectionPointContainer, ISpecifyPropertyPages,
                        platform::SupportErrorInfo<Face, IVYKSaveAudio, IVYKSpecifyAudio>>;

template <class T, class Face>
class CSaverObject : public SaverComObject<T, Face>, protected SaverDestination {
    static_assert(std::is_base_of_v<SaverFace, Face>, "a saver's own interface has the members of SaverFace");

public:
    static const platform::DispatchTable& dispatchTable() { return SaverFaceDispatchTable<T>(); }

    // ISpecifyPropertyPages: the saver's page.
    HRESULT GetPages(CAUUID* pPages) override
    {
        if (!pPages) return E_POINTER;
        pPages->cElems = 0;
        pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        if (!pPages->pElems) return E_OUTOFMEMORY;
        pPages->pElems[0] = T::pageClsid;
        pPages->cElems = 1;
        return S_OK;
    }

protected:
    // SaverDestination: the failures as the object's error records.
    HRESULT fail(HRESULT code, const QString& description) override { return this->Error(code, description); }
    HRESULT failFrom(HRESULT code, IUnknown* source) override { return this->ImportError(code, source); }
};
