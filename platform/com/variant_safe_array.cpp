/*
 * Stores a one-dimensional array whose elements all share one VARTYPE, keeping them in the one
 * vector that fits that type: raw bytes for the fixed-size numeric types, QStrings for BSTR,
 * Variants for VARIANT, and interface pointers for IDispatch and IUnknown. Elements are addressed
 * by a LONG index starting at a lower bound. getElement and putElement check each index with
 * inBounds and then use offset(index) as the position in the active vector. putElement converts
 * any Variant to the element type before storing it, and getElement wraps the stored element back
 * into a Variant. A lock count blocks redim while it is held, and copying or assignment does not
 * carry it over.
 */
#include "platform/com/variant.h"

#include "platform/com/dispatch_interface.h"

#include <cstring>
#include <limits>

namespace platform {

namespace {

// Gives the byte width of each fixed-size type kept in m_bytes. Zero marks every other type, so
// supportsElementType can use it as a membership test.
std::size_t nativeSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
        return 8;
    default:
        return 0;
    }
}

} // namespace

// Accepts the byte-stored numeric types plus the four types that have their own vectors. VT_EMPTY
// and VT_NULL get zero from nativeSize and are refused.
bool SafeArray::supportsElementType(VARTYPE vt)
{
    return nativeSize(vt) != 0 || vt == VT_BSTR || vt == VT_VARIANT || vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

// On an unsupported type or an upper bound beyond LONG, returns before setting any member, so
// redim is never called. Example: lowerBound 2147483647 with count 1 gives upper bound 2147483647
// and is accepted, while count 2 is refused.
SafeArray::SafeArray(VARTYPE elementType, ULONG count, LONG lowerBound)
{
    // The upper bound must stay within LONG.
    if (!supportsElementType(elementType) ||
        std::int64_t(lowerBound) + count - 1 > std::numeric_limits<LONG>::max())
        return;
    m_vt = elementType;
    m_lowerBound = lowerBound;
    // m_vt and m_lowerBound are set first because redim picks its storage from m_vt and checks the
    // bound against m_lowerBound. m_count stays 0 unless redim succeeds.
    m_count = 0;
    redim(count);
}

// All four storage vectors are copied whatever m_vt is.
SafeArray::SafeArray(const SafeArray& other)
    : m_vt(other.m_vt), m_lowerBound(other.m_lowerBound), m_count(other.m_count), m_bytes(other.m_bytes),
      m_strings(other.m_strings), m_variants(other.m_variants), m_pointers(other.m_pointers)
{
    // A copy is not locked: the lock belongs to whoever holds the original's data.
}

SafeArray& SafeArray::operator=(const SafeArray& other)
{
    if (this != &other) {
        // Copy-and-swap: m_locks is never swapped, so this object keeps its own lock count while
        // its contents are replaced, and the old contents are destroyed with copy.
        SafeArray copy(other);
        copy.m_locks = 0;
        std::swap(m_vt, copy.m_vt);
        std::swap(m_lowerBound, copy.m_lowerBound);
        std::swap(m_count, copy.m_count);
        m_bytes.swap(copy.m_bytes);
        m_strings.swap(copy.m_strings);
        m_variants.swap(copy.m_variants);
        m_pointers.swap(copy.m_pointers);
    }
    return *this;
}

SafeArray::~SafeArray() = default;

// Reports the in-memory size of one stored element. That is the C++ object size for the
// vector-backed types and the raw width otherwise, for example 8 for VT_R8.
std::size_t SafeArray::elementSize() const
{
    switch (m_vt) {
    case VT_BSTR:
        return sizeof(QString);
    case VT_VARIANT:
        return sizeof(Variant);
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(void*);
    default:
        return nativeSize(m_vt);
    }
}

// The difference is taken in 64 bits so that an index minus a negative lower bound cannot overflow
// LONG. Example: lowerBound -5 with count 3 accepts -5, -4 and -3; for -2 the difference is 3,
// which is not below 3.
bool SafeArray::inBounds(LONG index) const
{
    return isValid() && index >= m_lowerBound && std::int64_t(index) - m_lowerBound < std::int64_t(m_count);
}

// A null output gives E_INVALIDARG before any bounds check. DISP_E_BADINDEX covers both an
// out-of-range index and an invalid array.
HRESULT SafeArray::getElement(LONG index, Variant* value) const
{
    if (!value) return E_INVALIDARG;
    if (!inBounds(index)) return DISP_E_BADINDEX;
    const std::size_t at = offset(index);
    switch (m_vt) {
    case VT_BSTR:
        *value = Variant(m_strings[at]);
        return S_OK;
    case VT_VARIANT:
        *value = m_variants[at];
        return S_OK;
    case VT_DISPATCH:
        *value = Variant(static_cast<IDispatch*>(m_pointers[at].get()));
        return S_OK;
    case VT_UNKNOWN:
        *value = Variant(m_pointers[at].get());
        return S_OK;
    default:
        break;
    }
    // Native elements: point a by-reference Variant at the element and read it through.
    const void* element = m_bytes.data() + at * nativeSize(m_vt);
    *value = Variant::byRef(m_vt, const_cast<void*>(element)).dereferenced();
    return S_OK;
}

// VARIANT arrays store value.dereferenced() without conversion. Every other type first goes
// through changeType, and a failed conversion returns its HRESULT with the element untouched.
HRESULT SafeArray::putElement(LONG index, const Variant& value)
{
    if (!inBounds(index)) return DISP_E_BADINDEX;
    const std::size_t at = offset(index);
    if (m_vt == VT_VARIANT) {
        m_variants[at] = value.dereferenced();
        return S_OK;
    }
    Variant converted = value;
    RETURN_IF_FAILED(converted.changeType(m_vt));
    switch (m_vt) {
    case VT_BSTR:
        m_strings[at] = converted.bstrVal();
        return S_OK;
    case VT_DISPATCH:
        m_pointers[at] = converted.pdispVal();
        return S_OK;
    case VT_UNKNOWN:
        m_pointers[at] = converted.punkVal();
        return S_OK;
    default:
        break;
    }
    // Numeric elements are stored as raw bit patterns of their width, so the signed and unsigned
    // types of one width share a branch. Example: VT_I1 holding -1 is written as the byte 0xFF.
    std::byte* element = m_bytes.data() + at * nativeSize(m_vt);
    switch (m_vt) {
    case VT_I1:
    case VT_UI1: {
        const auto v =
            std::uint8_t(converted.vt() == VT_I1 ? std::uint8_t(converted.cVal()) : converted.bVal());
        std::memcpy(element, &v, 1);
        break;
    }
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: {
        // Every type but VT_UI2, including VT_BOOL, is read through iVal and keeps its 16-bit
        // pattern.
        const auto v =
            std::uint16_t(converted.vt() == VT_UI2 ? converted.uiVal() : std::uint16_t(converted.iVal()));
        std::memcpy(element, &v, 2);
        break;
    }
    case VT_R4: {
        const float v = converted.fltVal();
        std::memcpy(element, &v, 4);
        break;
    }
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR: {
        // All five 4-byte integer types are copied through ulVal as one 32-bit pattern.
        const auto v = std::uint32_t(converted.ulVal());
        std::memcpy(element, &v, 4);
        break;
    }
    case VT_R8:
    case VT_DATE: {
        const double v = converted.dblVal();
        std::memcpy(element, &v, 8);
        break;
    }
    default: { // I8, UI8, CY
        const auto v = converted.ullVal();
        std::memcpy(element, &v, 8);
        break;
    }
    }
    return S_OK;
}

// Refuses while locked and checks the new upper bound the same way the constructor does. Only the
// vector matching m_vt is resized; for example, count 3 of VT_R8 makes m_bytes 24 bytes. On
// bad_alloc, m_count keeps its old value.
HRESULT SafeArray::redim(ULONG count)
{
    if (!isValid()) return E_INVALIDARG;
    if (m_locks > 0) return DISP_E_ARRAYISLOCKED;
    if (std::int64_t(m_lowerBound) + count - 1 > std::numeric_limits<LONG>::max()) return E_INVALIDARG;
    try {
        switch (m_vt) {
        case VT_BSTR:
            m_strings.resize(count);
            break;
        case VT_VARIANT:
            m_variants.resize(count);
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            m_pointers.resize(count);
            break;
        default:
            m_bytes.resize(std::size_t(count) * nativeSize(m_vt));
            break;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    m_count = count;
    return S_OK;
}

// Unlocking an array that is not locked returns E_UNEXPECTED and leaves the count at zero.
HRESULT SafeArray::unlock()
{
    if (m_locks == 0) return E_UNEXPECTED;
    --m_locks;
    return S_OK;
}

// Compares the shape and all four storage vectors but not m_locks, so a locked array equals its
// unlocked copy.
bool operator==(const SafeArray& a, const SafeArray& b)
{
    return a.m_vt == b.m_vt && a.m_lowerBound == b.m_lowerBound && a.m_count == b.m_count &&
           a.m_bytes == b.m_bytes && a.m_strings == b.m_strings && a.m_variants == b.m_variants &&
           a.m_pointers == b.m_pointers;
}

} // namespace platform
