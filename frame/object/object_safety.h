// IObjectSafety: which safety options an object claims for scripting callers.
#pragma once

#include "platform/com/unknown.h"

inline constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x1;
inline constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x2;

struct IObjectSafety : IUnknown {
    VYK_DECLARE_IID("CB5BDC81-93C1-11CF-8F20-00805F2CD064")

    virtual HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) = 0;
    virtual HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD optionSetMask, DWORD enabledOptions) = 0;
};
