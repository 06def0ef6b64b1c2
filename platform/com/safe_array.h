// SafeArray: a one-dimensional array of one automation type with a lower bound, as SAFEARRAY was.
//
// Elements are VT_UI1, VT_I1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_UI8, VT_R4, VT_R8,
// VT_CY, VT_DATE, VT_BOOL, VT_ERROR (stored natively), VT_BSTR (QString), VT_VARIANT (Variant), VT_DISPATCH
// and VT_UNKNOWN (each holds one reference). Indexes run from lowerBound() to upperBound(). A SafeArray is a
// value: copies are deep. Not safe to change from two threads at once.
#pragma once

#include "platform/com/variant.h"

#include <vector>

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
