// Variant: a value of one of the automation types, tagged with its VT code, as VARIANT was.
//
// BSTR is QString (null and empty stay distinct). Interface values hold one reference; arrays are owned and
// copied deeply; by-reference forms (VT_BYREF | vt) point at storage the caller owns and are copied
// shallowly. A Variant is a plain value: it is not safe to change one Variant from two threads at once.
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct IDispatch;

namespace platform {
class SafeArray;
}

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double; // days since 30 Dec 1899; the fraction is the time of day

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// CY: currency, a 64-bit integer scaled by 10000.
struct CY {
    std::int64_t int64 = 0;
    friend constexpr bool operator==(const CY&, const CY&) = default;
};

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// Flags of ChangeType.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

class Variant {
public:
    Variant() = default;
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    // Typed constructors; the C++ type picks the VT. Use the from* helpers where types share a C++ type
    // (DATE, CY, SCODE, VARIANT_BOOL, INT/UINT).
    Variant(bool value);
    Variant(std::int8_t value);
    Variant(std::int16_t value);
    Variant(std::int32_t value);
    Variant(std::int64_t value);
    Variant(std::uint8_t value);
    Variant(std::uint16_t value);
    Variant(std::uint32_t value);
    Variant(std::uint64_t value);
    Variant(float value);
    Variant(double value);
    Variant(CY value);
    Variant(const QString& value);
    Variant(QString&& value);
    Variant(const char* utf8);
    Variant(IDispatch* value);                 // AddRefs
    Variant(IUnknown* value);                  // AddRefs
    Variant(const platform::SafeArray& array); // copies the array; VT_ARRAY | its element type
    Variant(std::unique_ptr<platform::SafeArray> array);
    // Any other pointer would silently become a BOOL.
    template <class T> Variant(T*) = delete;

    static Variant null();
    static Variant fromBool(VARIANT_BOOL value);
    static Variant fromDate(DATE value);
    static Variant fromError(SCODE value);
    static Variant fromInt(INT value);
    static Variant fromUint(UINT value);
    // The "missing argument" marker: VT_ERROR with DISP_E_PARAMNOTFOUND.
    static Variant missing();
    // A by-reference variant pointing at caller-owned storage; vt is the target's VT (without VT_BYREF).
    static Variant byRef(VARTYPE vt, void* target);

    VARTYPE vt() const { return m_vt; }
    bool isEmpty() const { return m_vt == VT_EMPTY; }
    bool isNull() const { return m_vt == VT_NULL; }
    bool isByRef() const { return (m_vt & VT_BYREF) != 0; }
    bool isArray() const { return (m_vt & VT_ARRAY) != 0; }
    bool isMissing() const;

    // Values; each reads the field of its VT and is meaningful only when vt() is that type.
    std::int8_t cVal() const { return std::int8_t(m_value.i8); }
    std::int16_t iVal() const { return std::int16_t(m_value.i8); }
    std::int32_t lVal() const { return std::int32_t(m_value.i8); }
    std::int64_t llVal() const { return m_value.i8; }
    std::uint8_t bVal() const { return std::uint8_t(m_value.u8); }
    std::uint16_t uiVal() const { return std::uint16_t(m_value.u8); }
    std::uint32_t ulVal() const { return std::uint32_t(m_value.u8); }
    std::uint64_t ullVal() const { return m_value.u8; }
    INT intVal() const { return INT(m_value.i8); }
    UINT uintVal() const { return UINT(m_value.u8); }
    float fltVal() const { return m_value.r4; }
    double dblVal() const { return m_value.r8; }
    DATE date() const { return m_value.r8; }
    CY cyVal() const { return CY{m_value.i8}; }
    SCODE scode() const { return SCODE(m_value.i8); }
    VARIANT_BOOL boolVal() const { return VARIANT_BOOL(m_value.i8); }
    const QString& bstrVal() const { return m_bstr; }
    IUnknown* punkVal() const { return m_value.punk; }
    IDispatch* pdispVal() const; // the held pointer of a VT_DISPATCH value
    platform::SafeArray* parray() const { return m_array.get(); }
    void* byref() const { return m_value.ref; }
    // The Variant a VT_BYREF | VT_VARIANT value points at.
    Variant* pvarVal() const { return static_cast<Variant*>(m_value.ref); }

    // Releases what is held and becomes VT_EMPTY.
    void clear();
    // Converts in place; on failure the value is unchanged.
    HRESULT changeType(VARTYPE vt, USHORT flags = 0);
    // A copy with any VT_BYREF resolved to the value it points at.
    Variant dereferenced() const;

    // Same VT and same value (interfaces by pointer, arrays element by element).
    friend bool operator==(const Variant& a, const Variant& b);

private:
    union Value {
        std::int64_t i8;
        std::uint64_t u8;
        float r4;
        double r8;
        IUnknown* punk; // VT_DISPATCH stores its IDispatch* here, converted to IUnknown*
        void* ref;
    };
    void setInterface(VARTYPE vt, IUnknown* p);

    VARTYPE m_vt = VT_EMPTY;
    Value m_value{0};
    QString m_bstr;
    std::unique_ptr<platform::SafeArray> m_array;
};

// SafeArray: a one-dimensional array of one automation type with a lower bound, as SAFEARRAY was.
//
// Elements are VT_UI1, VT_I1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_UI8, VT_R4, VT_R8,
// VT_CY, VT_DATE, VT_BOOL, VT_ERROR (stored natively), VT_BSTR (QString), VT_VARIANT (Variant), VT_DISPATCH
// and VT_UNKNOWN (each holds one reference). Indexes run from lowerBound() to upperBound(). A SafeArray is a
// value: copies are deep. Not safe to change from two threads at once.
// It is declared here, beside Variant: each holds the other.
namespace platform {

class SafeArray {
public:
    // An array of `count` zeroed (or empty) elements; check isValid() for an unsupported element type.
    SafeArray(VARTYPE elementType, ULONG count, LONG lowerBound = 0);
    SafeArray(const SafeArray& other);
    SafeArray& operator=(const SafeArray& other);
    ~SafeArray();

    static bool supportsElementType(VARTYPE vt);

    bool isValid() const { return m_vt != VT_EMPTY; }
    VARTYPE elementType() const { return m_vt; }
    LONG lowerBound() const { return m_lowerBound; }
    LONG upperBound() const { return LONG(std::int64_t(m_lowerBound) + m_count - 1); }
    ULONG count() const { return m_count; }
    // Bytes per element as the array stores them.
    std::size_t elementSize() const;

    // Elements as Variants of the element type (VT_VARIANT arrays give the stored Variant).
    // DISP_E_BADINDEX outside the bounds; putElement converts the value to the element type (VT_VARIANT
    // arrays store it as it is) and gives ChangeType's error when it can't.
    HRESULT getElement(LONG index, Variant* value) const;
    HRESULT putElement(LONG index, const Variant& value);

    // Typed access for the native element types: T must match the element type's storage
    // (BYTE for UI1, LONG for I4, double for R8/DATE, VARIANT_BOOL for BOOL, QString for BSTR, Variant for
    // VARIANT).
    template <class T> T* data();
    template <class T> const T* data() const;

    // Grows (new elements zeroed/empty) or shrinks (dropped elements released) to `count` elements.
    // DISP_E_ARRAYISLOCKED while locked.
    HRESULT redim(ULONG count);

    // While locked (as by SafeArrayAccessData), redim fails; locks nest.
    void lock() { ++m_locks; }
    HRESULT unlock();
    bool isLocked() const { return m_locks > 0; }

    friend bool operator==(const SafeArray& a, const SafeArray& b);

private:
    bool inBounds(LONG index) const;
    std::size_t offset(LONG index) const { return std::size_t(std::int64_t(index) - m_lowerBound); }

    VARTYPE m_vt = VT_EMPTY;
    LONG m_lowerBound = 0;
    ULONG m_count = 0;
    int m_locks = 0;
    std::vector<std::byte> m_bytes;           // native element types
    std::vector<QString> m_strings;           // VT_BSTR
    std::vector<Variant> m_variants;          // VT_VARIANT
    std::vector<ComPtr<IUnknown>> m_pointers; // VT_DISPATCH, VT_UNKNOWN (IDispatch held as its IUnknown base)
};

template <> inline QString* SafeArray::data<QString>()
{
    return m_vt == VT_BSTR ? m_strings.data() : nullptr;
}
template <> inline const QString* SafeArray::data<QString>() const
{
    return m_vt == VT_BSTR ? m_strings.data() : nullptr;
}
template <> inline Variant* SafeArray::data<Variant>()
{
    return m_vt == VT_VARIANT ? m_variants.data() : nullptr;
}
template <> inline const Variant* SafeArray::data<Variant>() const
{
    return m_vt == VT_VARIANT ? m_variants.data() : nullptr;
}
template <class T> T* SafeArray::data()
{
    static_assert(std::is_trivially_copyable_v<T>, "BSTR and VARIANT arrays give QString and Variant");
    return !m_bytes.empty() && sizeof(T) == elementSize() ? reinterpret_cast<T*>(m_bytes.data()) : nullptr;
}
template <class T> const T* SafeArray::data() const
{
    static_assert(std::is_trivially_copyable_v<T>, "BSTR and VARIANT arrays give QString and Variant");
    return !m_bytes.empty() && sizeof(T) == elementSize() ? reinterpret_cast<const T*>(m_bytes.data())
                                                          : nullptr;
}

} // namespace platform

// The automation entry points, for code written in their terms.
HRESULT VariantChangeType(Variant* dest, const Variant* src, USHORT flags, VARTYPE vt);
HRESULT VariantCopy(Variant* dest, const Variant* src);
HRESULT VariantClear(Variant* v);
