// The members of a saver's own default dual interface (DVykSaveToDisk, DVykSaveToFTP): those of
// IVYKSaveAudio and IVYKSpecifyAudio under ids of their own, reaching the same code. Each saver declares its
// interface with its IID over SaverFace (slots 7 to 15).
#pragma once

#include "platform/com/face.h"

inline constexpr DISPID DISPID_SAVERFACE_PATH = 1;
inline constexpr DISPID DISPID_SAVERFACE_LOCATION = 2;
inline constexpr DISPID DISPID_SAVERFACE_SAVE = 3;
inline constexpr DISPID DISPID_SAVERFACE_STOP = 4;
inline constexpr DISPID DISPID_SAVERFACE_PROGRESS = 5;
inline constexpr DISPID DISPID_SAVERFACE_AUDIO = 0x1E;

#define VYK_MEMBERS_SaverFace(X)                                                                             \
    X(PUT, Path, DISPID_SAVERFACE_PATH, VT_BSTR, HRESULT(const QString& newVal))                             \
    X(GET, Path, DISPID_SAVERFACE_PATH, VT_BSTR, HRESULT(QString* pVal))                                     \
    X(PUT, Location, DISPID_SAVERFACE_LOCATION, VT_BSTR, HRESULT(const QString& newVal))                     \
    X(GET, Location, DISPID_SAVERFACE_LOCATION, VT_BSTR, HRESULT(QString* pVal))                             \
    X(METHOD, Save, DISPID_SAVERFACE_SAVE, VT_EMPTY, HRESULT())                                              \
    X(METHOD, Stop, DISPID_SAVERFACE_STOP, VT_EMPTY, HRESULT())                                              \
    X(GET, Progress, DISPID_SAVERFACE_PROGRESS, VT_I2, HRESULT(SHORT* pVal))                                 \
    X(PUT, Audio, DISPID_SAVERFACE_AUDIO, VT_DISPATCH, HRESULT(IDispatch* newVal))                           \
    X(GET, Audio, DISPID_SAVERFACE_AUDIO, VT_DISPATCH, HRESULT(IDispatch** pVal))
struct SaverFace : IDispatch {
    using BaseInterface = IDispatch;
    VYK_FACE(SaverFace)
};
