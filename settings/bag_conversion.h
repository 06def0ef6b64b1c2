// Conversions of the values that cross the settings bags: registry data to Variants, Variants to the text
// and registry forms they are stored in, and stored values to the type a reader asks for.
//
// Numbers with a fraction (dates are day numbers with fractions) are written by the file bag in one portable
// form, "." as decimal point and no grouping, and read in that form or in the form of any writer's locale,
// so that a file written under one locale reads the same under another.
#pragma once

#include "platform/com/variant.h"
#include "platform/registry/registry_value.h"

#include <QString>
#include <optional>

// Registry data as the Variant a reader gets when it asks for no type: REG_SZ as VT_BSTR, REG_DWORD as
// VT_UI4, REG_BINARY as an array of VT_UI1. False for other registry types.
bool RegistryDataToVariant(const platform::RegistryValue& data, Variant& value);

// Converts a stored value in place to the type asked for (nothing for VT_EMPTY or the value's own type).
// A DWORD asked for as a signed type is read as the two's complement it was written as; a text asked for as
// a real or a date is first read as a plain decimal number with either "." or "," as its decimal point;
// a date that fails is tried through VT_R8. On failure the value is unchanged.
HRESULT ConvertStoredValue(Variant& value, VARTYPE asked);

// A plain decimal number ("-12", "45123.5", "45123,5"): an optional sign, digits and at most one decimal
// point of either kind. No grouping, no exponent.
std::optional<double> ParsePortableNumber(const QString& text);

// A number as the file bag stores it: shortest round-trip form, "." as decimal point, no exponent.
QString PortableNumberText(double value);

// The registry DWORD of an integer Variant (VT_I1, VT_I2, VT_I4, VT_BOOL, VT_UI1, VT_UI2, VT_UI4): signed
// values as their two's complement. None for other types.
std::optional<DWORD> IntegerToDword(const Variant& value);
