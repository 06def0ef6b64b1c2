// Registration of the suite's component categories with the system's component categories manager, as every
// category member does in DllRegisterServer (before its classes) and DllUnregisterServer.
#pragma once

#include "interfaces/vyk_categories.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <QString>

// Registers (`reg` set) the category with its description, cut to 127 characters, under the system default
// locale 0x800, or unregisters it. Returns the manager's result; with `showErrors` a failure shows message
// 120 (no manager) or 119 (the call failed) with its code, without an owner window.
HRESULT RegisterComponentCategory(REFGUID catid, const QString& description, BOOL reg, BOOL showErrors);

// As above, and registers or withdraws `clsid` as an implementer of the category (message 121 when that
// fails). When a class is withdrawn the category itself is unregistered only when no other class still
// implements it, so that one member's removal leaves the category of the others in place.
HRESULT RegisterComponentCategory(REFGUID catid, const QString& description, BOOL reg, BOOL showErrors,
                                  REFCLSID clsid);
