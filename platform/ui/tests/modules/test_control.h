// The test control library: "VYK.TestControl" shows a face of one colour at an extent of its own choosing
// (normal or compact), reads the ambient DisplayName when its window is made, handles Ctrl+P as its
// accelerator and F9 as its hot key, and raises the site's notifications when told through its dispatch
// interface or when its face takes the focus.
#pragma once

#include "platform/com/dispatch.h"
#include <QRgb>
#include <QSize>

#include <cstdint>

inline constexpr CLSID CLSID_VykTestControl = makeGuid("{83D9B4B5-575C-43EC-BC92-5B7DA61FCB58}");
inline constexpr const char* testControlProgId = "VYK.TestControl.1";
inline constexpr const char* testControlIndependentProgId = "VYK.TestControl";

inline constexpr DISPID DISPID_TESTCONTROL_SETCOMPACT = 1;
inline constexpr DISPID DISPID_TESTCONTROL_MARKMODIFIED = 2;
inline constexpr DISPID DISPID_TESTCONTROL_DISPLAYNAME = 3;
inline constexpr DISPID DISPID_TESTCONTROL_ACCELERATORS = 4;
inline constexpr DISPID DISPID_TESTCONTROL_HOTKEYS = 5;

inline constexpr QRgb testControlFace = 0xFF008080;
inline constexpr QSize testControlNormalExtent(160, 60);
inline constexpr QSize testControlCompactExtent(60, 30);

struct IVykTestControl : IDispatch {
    VYK_DECLARE_IID("74E0980E-8FCF-4D41-B0B2-96595C05B06B")

    virtual HRESULT SetCompact(bool compact) = 0;
    virtual HRESULT MarkModified() = 0;
    virtual HRESULT get_DisplayName(QString* name) = 0;
    virtual HRESULT get_Accelerators(std::int32_t* count) = 0;
    virtual HRESULT get_HotKeys(std::int32_t* count) = 0;
};
