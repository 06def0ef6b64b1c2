// The message texts of failure codes (the codes and their layout: interfaces/vyk_error_codes.h).
#pragma once

#include "interfaces/vyk_error_codes.h"
#include "platform/com/unknown.h"
#include "shared/errors/module_resources.h"

#include <QString>

// Whether a code says that the user cancelled (Win32 error 1223 as the id); such codes are never shown.
constexpr bool IsCancelledCode(HRESULT code)
{
    return (std::uint32_t(code) & 0xE0000000u) == VYK_ERROR_BASE && HRESULT_CODE(code) == 1223;
}

// The string id of the fixed shared text of a message id 0x4001-0x40A0; 0 when the id has none.
UINT SharedTextIdOf(unsigned id);

// The message text of any HRESULT, from the fixed texts of the common results, the system's texts and the
// module's string table (through its resource instance, so a language library's wording when one is loaded).
// Empty when no step finds a text.
QString BuildErrorText(HRESULT code, const ModuleResources& resources);
QString GetErrorText(HRESULT code);
// The object's own description of the code when it answers IVYKError (empty when that fails), else
// GetErrorText(code).
QString GetObjectErrorText(HRESULT code, IUnknown* object);
// "%s (%#010x)": the text, a blank and the code as 0x and eight lower-case digits (0 prints as ten zeros).
QString FormatErrorLine(const QString& text, HRESULT code);
