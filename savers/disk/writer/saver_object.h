// CSaverObject: the COM face both savers show (their own dual interface `Face`, a SaverFace, as their
// dispatch; IVYKSaveAudio and IVYKSpecifyAudio with those interfaces' ids; their error records, the
// _DVYKSaveEvents connection point, their property page) over the SaverCore it holds, which does what the
// savers do alike: every member but Path. T is the saver, the destination the core asks for what differs,
// and implements Path; it names its page in `pageClsid`.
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
    platform::ComObject<T, platform::DispatchImpl<T, Face>, platform::SecondaryDispatch<T, IVYKSaveAudio>,
                        platform::SecondaryDispatch<T, IVYKSpecifyAudio>, IVYKErrorImpl<T>,
                        platform::ConnectionPointContainer, ISpecifyPropertyPages,
                        platform::SupportErrorInfo<Face, IVYKSaveAudio, IVYKSpecifyAudio>>;

template <class T, class Face>
class CSaverObject : public SaverComObject<T, Face>, protected SaverDestination {
    static_assert(std::is_base_of_v<SaverFace, Face>, "a saver's own interface has the members of SaverFace");

public:
    CSaverObject() : m_core(*this, this->addConnectionPoint(DIID__DVYKSaveEvents)) {}

    // The saver's own interface is served from SaverFace's description.
    static const platform::DispatchTable& dispatchTable() { return platform::faceTable<SaverFace, T>(); }

    // The object is going: the run stops and no more events go out.
    void finalRelease() { m_core.finalRelease(); }

    // IVYKSaveAudio, IVYKSpecifyAudio and the saver's own interface, but Path
    HRESULT put_Location(const QString& newVal) override { return m_core.putLocation(newVal); }
    HRESULT get_Location(QString* pVal) override { return m_core.getLocation(pVal); }
    HRESULT Save() override { return m_core.save(); }
    HRESULT Stop() override { return m_core.stop(); }
    HRESULT get_Progress(SHORT* pVal) override { return m_core.progress(pVal); }
    HRESULT put_Audio(IDispatch* newVal) override { return m_core.putAudio(newVal); }
    HRESULT get_Audio(IDispatch** pVal) override { return m_core.getAudio(pVal); }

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

    SaverCore m_core;
};
