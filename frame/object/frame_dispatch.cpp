// IVykFrameDispatch's member table for CFrame.
#include "frame/object/frame_object.h"

// Builds the IVykFrameDispatch member table once, on the first call, as a function-local static,
// binding each member's name, DISPID and type to a CFrame accessor. AlwaysOnTop, CompactView and
// VisiblePanel each get a get and a put entry under one DISPID. Hyperlink's getter takes one VT_I2
// argument, the panel. PlayerPanel, RecorderPanel, Hyperlink and Window have no put entry, so they
// are read-only.
const platform::DispatchTable& CFrame::dispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchPut;
    static const platform::DispatchTable table{
        dispatchGet<&CFrame::get_PlayerPanel>("PlayerPanel", DISPID_FRAME_PLAYERPANEL, VT_DISPATCH),
        dispatchGet<&CFrame::get_RecorderPanel>("RecorderPanel", DISPID_FRAME_RECORDERPANEL, VT_DISPATCH),
        dispatchGet<&CFrame::get_Hyperlink>("Hyperlink", DISPID_FRAME_HYPERLINK, VT_BSTR, {{VT_I2}}),
        dispatchGet<&CFrame::get_AlwaysOnTop>("AlwaysOnTop", DISPID_FRAME_ALWAYSONTOP, VT_I4),
        dispatchPut<&CFrame::put_AlwaysOnTop>("AlwaysOnTop", DISPID_FRAME_ALWAYSONTOP, VT_I4),
        dispatchGet<&CFrame::get_CompactView>("CompactView", DISPID_FRAME_COMPACTVIEW, VT_I4),
        dispatchPut<&CFrame::put_CompactView>("CompactView", DISPID_FRAME_COMPACTVIEW, VT_I4),
        dispatchGet<&CFrame::get_VisiblePanel>("VisiblePanel", DISPID_FRAME_VISIBLEPANEL, VT_I2),
        dispatchPut<&CFrame::put_VisiblePanel>("VisiblePanel", DISPID_FRAME_VISIBLEPANEL, VT_I2),
        dispatchGet<&CFrame::get_Window>("Window", DISPID_FRAME_WINDOW, VT_I4),
    };
    return table;
}
