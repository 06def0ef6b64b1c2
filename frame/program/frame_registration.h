// The frame program's registration as the local server of "VYK.Frame.1"/"VYK.Frame": the class with its
// ProgIDs, LocalServer32 (the program's absolute path, quoted), the application id "VykFrame" and its
// program-name key, and the type library's id as data (no type library is written).
#pragma once

#include "platform/com/module_registration.h"

#include <QString>

inline constexpr GUID APPID_VykFrame = makeGuid("{37AD6AC6-4884-11D3-A43D-00104B116793}");
inline constexpr GUID LIBID_VykFrame = makeGuid("{B78CCD42-A9EA-11D2-A3FD-00104B116793}");
inline constexpr const char* FrameProgId = "VYK.Frame.1";
inline constexpr const char* FrameVersionIndependentProgId = "VYK.Frame";

platform::ClassRegistration FrameClassRegistration();
// Writes the registration for the program at `programPath` (an absolute path); the registry's failure.
HRESULT RegisterFrameServer(const QString& programPath);
// What a start by hand does: writes the registration as RegisterFrameServer does, unless the registry holds
// exactly that already (then nothing is written).
HRESULT RepairFrameServer(const QString& programPath);
// Removes it; keys already gone are no failure.
HRESULT UnregisterFrameServer();
