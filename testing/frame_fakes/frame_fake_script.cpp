// How the fakes' call log writes a value.
#include "testing/frame_fakes/frame_fake_script.h"

namespace frame_fakes {

// Dates print with nine decimals, so 1.5 appears as "d:1.500000000". Any other type is converted
// to a 32-bit integer, or written as "?" when that fails.
QString describeValue(const Variant& value)
{
    switch (value.vt()) {
    case VT_EMPTY:
        return QStringLiteral("empty");
    case VT_BSTR:
        return u'"' + value.bstrVal() + u'"';
    case VT_DATE:
        return QStringLiteral("d:") + QString::number(value.date(), 'f', 9);
    case VT_R4:
        return QString::number(value.fltVal());
    case VT_R8:
        return QString::number(value.dblVal());
    case VT_BOOL:
        return value.boolVal() ? QStringLiteral("true") : QStringLiteral("false");
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return QStringLiteral("object");
    default: {
        // Converted on a copy, so the caller's value keeps its type.
        Variant number = value;
        return SUCCEEDED(number.changeType(VT_I4)) ? QString::number(number.lVal()) : QStringLiteral("?");
    }
    }
}

} // namespace frame_fakes
