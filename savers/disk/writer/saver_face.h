// The members of a saver's own default dual interface (DVykSaveToDisk, DVykSaveToFTP): those of
// IVYKSaveAudio and IVYKSpecifyAudio under ids of their own, reaching the same code. Each saver declares its
// interface with its IID over SaverFace (slots 7 to 15).
#pragma once

#include "platform/com/dispatch.h"

struct SaverFace : IDispatch {
    virtual HRESULT put_Path(const QString& newVal) = 0;
    virtual HRESULT get_Path(QString* pVal) = 0;
    virtual HRESULT put_Location(const QString& newVal) = 0;
    virtual HRESULT get_Location(QString* pVal) = 0;
    virtual HRESULT Save() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT get_Progress(SHORT* pVal) = 0;
    virtual HRESULT put_Audio(IDispatch* newVal) = 0;
    virtual HRESULT get_Audio(IDispatch** pVal) = 0;
};

inline constexpr DISPID DISPID_SAVERFACE_PATH = 1;
inline constexpr DISPID DISPID_SAVERFACE_LOCATION = 2;
inline constexpr DISPID DISPID_SAVERFACE_SAVE = 3;
inline constexpr DISPID DISPID_SAVERFACE_STOP = 4;
inline constexpr DISPID DISPID_SAVERFACE_PROGRESS = 5;
inline constexpr DISPID DISPID_SAVERFACE_AUDIO = 0x1E;

// The member table of a saver's face, for the saver's class Impl. Save() is taken by its signature: a saver's
// class may also have IPersistPropertyBag::Save.
template <class Impl> const platform::DispatchTable& SaverFaceDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::dispatchPut;
    static const platform::DispatchTable table{
        dispatchPut<&Impl::put_Path>("Path", DISPID_SAVERFACE_PATH, VT_BSTR),
        dispatchGet<&Impl::get_Path>("Path", DISPID_SAVERFACE_PATH, VT_BSTR),
        dispatchPut<&Impl::put_Location>("Location", DISPID_SAVERFACE_LOCATION, VT_BSTR),
        dispatchGet<&Impl::get_Location>("Location", DISPID_SAVERFACE_LOCATION, VT_BSTR),
        dispatchMethod<static_cast<HRESULT (Impl::*)()>(&Impl::Save)>("Save", DISPID_SAVERFACE_SAVE),
        dispatchMethod<&Impl::Stop>("Stop", DISPID_SAVERFACE_STOP),
        dispatchGet<&Impl::get_Progress>("Progress", DISPID_SAVERFACE_PROGRESS, VT_I2),
        dispatchPut<&Impl::put_Audio>("Audio", DISPID_SAVERFACE_AUDIO, VT_DISPATCH),
        dispatchGet<&Impl::get_Audio>("Audio", DISPID_SAVERFACE_AUDIO, VT_DISPATCH),
    };
    return table;
}
