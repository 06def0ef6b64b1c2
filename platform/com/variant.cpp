/*
 * Implements Variant's value semantics. Copies duplicate any array and add a reference to a held
 * interface, moves take the state and leave the source VT_EMPTY, and clear() releases everything.
 * The from* factories reuse a typed constructor and then retag the VT for types that share a C++
 * type. dereferenced() reads the storage a VT_BYREF value points at into a new owned Variant, and
 * operator== compares by VT and then by the field that VT uses. The Variant* entry points at the
 * end wrap these members with null-pointer checks.
 */
#include "platform/com/variant.h"

#include "platform/com/dispatch_interface.h"

#include <utility>

// The union bits and the text are copied as they are; the array and interface cases below then
// make the copy independent of the source.
Variant::Variant(const Variant& other) : m_vt(other.m_vt), m_value(other.m_value), m_bstr(other.m_bstr)
{
    if (other.m_array) m_array = std::make_unique<platform::SafeArray>(*other.m_array);
    // A by-reference interface has VT_BYREF set, so it fails this test and its pointer is copied
    // without AddRef.
    if ((m_vt == VT_DISPATCH || m_vt == VT_UNKNOWN) && m_value.punk) m_value.punk->AddRef();
}

Variant::Variant(Variant&& other) noexcept
    : m_vt(std::exchange(other.m_vt, VT_EMPTY)), m_value(std::exchange(other.m_value, Value{0})),
      m_bstr(std::move(other.m_bstr)), m_array(std::move(other.m_array))
{
    // Resets the source's text to null, so the moved-from Variant holds nothing beside its
    // VT_EMPTY tag.
    other.m_bstr = QString();
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other) {
        // The copy is complete before the move assignment clears this Variant. A source held
        // inside this Variant's own array is therefore copied before it is released.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        // Releases what this Variant held before it takes the other's state.
        clear();
        m_vt = std::exchange(other.m_vt, VT_EMPTY);
        m_value = std::exchange(other.m_value, Value{0});
        m_bstr = std::move(other.m_bstr);
        other.m_bstr = QString();
        m_array = std::move(other.m_array);
    }
    return *this;
}

Variant::~Variant()
{
    clear();
}

void Variant::clear()
{
    // Detach first: releasing an interface may run code that touches this Variant again.
    const VARTYPE vt = std::exchange(m_vt, VT_EMPTY);
    const Value value = std::exchange(m_value, Value{0});
    m_bstr = QString();
    // Moving the array into a local destroys it at the end of clear(), after every field has
    // already been reset.
    auto array = std::move(m_array);
    if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && value.punk) value.punk->Release();
}

Variant::Variant(bool value) : m_vt(VT_BOOL)
{
    // VARIANT_TRUE is -1, and it is stored sign-extended so boolVal() reads -1 back.
    m_value.i8 = value ? VARIANT_TRUE : VARIANT_FALSE;
}
Variant::Variant(std::int8_t value) : m_vt(VT_I1)
{
    m_value.i8 = value;
}
Variant::Variant(std::int16_t value) : m_vt(VT_I2)
{
    m_value.i8 = value;
}
Variant::Variant(std::int32_t value) : m_vt(VT_I4)
{
    m_value.i8 = value;
}
Variant::Variant(std::int64_t value) : m_vt(VT_I8)
{
    m_value.i8 = value;
}
Variant::Variant(std::uint8_t value) : m_vt(VT_UI1)
{
    m_value.u8 = value;
}
Variant::Variant(std::uint16_t value) : m_vt(VT_UI2)
{
    m_value.u8 = value;
}
Variant::Variant(std::uint32_t value) : m_vt(VT_UI4)
{
    m_value.u8 = value;
}
Variant::Variant(std::uint64_t value) : m_vt(VT_UI8)
{
    m_value.u8 = value;
}
Variant::Variant(float value) : m_vt(VT_R4)
{
    m_value.r4 = value;
}
Variant::Variant(double value) : m_vt(VT_R8)
{
    m_value.r8 = value;
}
Variant::Variant(CY value) : m_vt(VT_CY)
{
    m_value.i8 = value.int64;
}
Variant::Variant(const QString& value) : m_vt(VT_BSTR), m_bstr(value) {}
Variant::Variant(QString&& value) : m_vt(VT_BSTR), m_bstr(std::move(value)) {}
// A null pointer gives null text, not empty text.
Variant::Variant(const char* utf8) : m_vt(VT_BSTR), m_bstr(utf8 ? QString::fromUtf8(utf8) : QString()) {}

Variant::Variant(IDispatch* value)
{
    setInterface(VT_DISPATCH, value);
}
Variant::Variant(IUnknown* value)
{
    setInterface(VT_UNKNOWN, value);
}

// The VT joins the array flag to the element type: a VT_I4 array is tagged 0x2000 | 3 = 0x2003.
Variant::Variant(const platform::SafeArray& array)
    : m_vt(VARTYPE(VT_ARRAY | array.elementType())), m_array(std::make_unique<platform::SafeArray>(array))
{
}

// A null pointer leaves this Variant VT_EMPTY.
Variant::Variant(std::unique_ptr<platform::SafeArray> array)
{
    if (array) {
        m_vt = VARTYPE(VT_ARRAY | array->elementType());
        m_array = std::move(array);
    }
}

void Variant::setInterface(VARTYPE vt, IUnknown* p)
{
    m_vt = vt;
    m_value.punk = p;
    // A null pointer is still stored and tagged, so the result is VT_DISPATCH or VT_UNKNOWN
    // holding null.
    if (p) p->AddRef();
}

IDispatch* Variant::pdispVal() const
{
    // A VT_DISPATCH value was stored from an IDispatch*, whose IUnknown is its only base.
    return static_cast<IDispatch*>(m_value.punk);
}

Variant Variant::null()
{
    Variant v;
    v.m_vt = VT_NULL;
    return v;
}
Variant Variant::fromBool(VARIANT_BOOL value)
{
    // Any non-zero VARIANT_BOOL, such as 1, becomes true and is stored as VARIANT_TRUE.
    return Variant(value != VARIANT_FALSE);
}
Variant Variant::fromDate(DATE value)
{
    // DATE is double, so this first builds a VT_R8 value with r8 set and then only retags it.
    Variant v(value);
    v.m_vt = VT_DATE;
    return v;
}
Variant Variant::fromError(SCODE value)
{
    Variant v;
    v.m_vt = VT_ERROR;
    // The SCODE is sign-extended into i8, and scode() narrows it back.
    v.m_value.i8 = value;
    return v;
}
Variant Variant::fromInt(INT value)
{
    // The typed constructor stores the value; only the tag changes to VT_INT.
    Variant v(value);
    v.m_vt = VT_INT;
    return v;
}
Variant Variant::fromUint(UINT value)
{
    Variant v(value);
    v.m_vt = VT_UINT;
    return v;
}
Variant Variant::missing()
{
    // The missing-argument marker is a VT_ERROR, told apart by its DISP_E_PARAMNOTFOUND code in
    // isMissing().
    return fromError(DISP_E_PARAMNOTFOUND);
}
Variant Variant::byRef(VARTYPE vt, void* target)
{
    Variant v;
    // The target is not owned. With VT_BYREF set, clear() and the copy constructor never release
    // or AddRef it.
    v.m_vt = VARTYPE(vt | VT_BYREF);
    v.m_value.ref = target;
    return v;
}

bool Variant::isMissing() const
{
    return m_vt == VT_ERROR && scode() == DISP_E_PARAMNOTFOUND;
}

Variant Variant::dereferenced() const
{
    // A value that is not by-reference is returned as a plain copy.
    if (!isByRef()) return *this;
    // A null target gives VT_EMPTY.
    if (!m_value.ref) return Variant();
    const VARTYPE vt = VARTYPE(m_vt & ~VT_BYREF);
    const void* p = m_value.ref;
    // The target is a SafeArray, and the result holds its own deep copy.
    if (vt & VT_ARRAY) {
        const auto* array = static_cast<const platform::SafeArray*>(p);
        return Variant(*array);
    }
    Variant v;
    switch (vt) {
    case VT_VARIANT:
        // Recursing means a Variant that is itself by-reference is also resolved.
        return static_cast<const Variant*>(p)->dereferenced();
    case VT_BSTR:
        return Variant(*static_cast<const QString*>(p));
    case VT_DISPATCH:
        // Variant(IDispatch*) adds a reference, so the result owns one.
        return Variant(*static_cast<IDispatch* const*>(p));
    case VT_UNKNOWN:
        return Variant(*static_cast<IUnknown* const*>(p));
    case VT_I1:
        v.m_value.i8 = *static_cast<const std::int8_t*>(p);
        break;
    case VT_I2:
    // VARIANT_BOOL is a 16-bit integer, so VT_BOOL is read with VT_I2's width.
    case VT_BOOL:
        v.m_value.i8 = *static_cast<const std::int16_t*>(p);
        break;
    case VT_I4:
    case VT_INT:
    // VT_INT and VT_ERROR are read as 32-bit values, the same width as VT_I4.
    case VT_ERROR:
        v.m_value.i8 = *static_cast<const std::int32_t*>(p);
        break;
    case VT_I8:
    // CY's storage is one 64-bit integer, so it is read like VT_I8.
    case VT_CY:
        v.m_value.i8 = *static_cast<const std::int64_t*>(p);
        break;
    case VT_UI1:
        v.m_value.u8 = *static_cast<const std::uint8_t*>(p);
        break;
    case VT_UI2:
        v.m_value.u8 = *static_cast<const std::uint16_t*>(p);
        break;
    case VT_UI4:
    case VT_UINT:
        v.m_value.u8 = *static_cast<const std::uint32_t*>(p);
        break;
    case VT_UI8:
        v.m_value.u8 = *static_cast<const std::uint64_t*>(p);
        break;
    case VT_R4:
        v.m_value.r4 = *static_cast<const float*>(p);
        break;
    case VT_R8:
    // DATE is a double, so it shares VT_R8's storage.
    case VT_DATE:
        v.m_value.r8 = *static_cast<const double*>(p);
        break;
    default:
        // Any other target type gives VT_EMPTY.
        return Variant();
    }
    v.m_vt = vt;
    return v;
}

bool operator==(const Variant& a, const Variant& b)
{
    // A different VT is never equal, even with equal bits: Variant(1) is VT_I4 but fromInt(1) is
    // VT_INT.
    if (a.m_vt != b.m_vt) return false;
    // By-reference values compare by the identity of their target pointer only.
    if (a.isByRef()) return a.m_value.ref == b.m_value.ref;
    // Arrays are compared element by element when both are present; otherwise both pointers must
    // be null.
    if (a.isArray()) return a.m_array && b.m_array ? *a.m_array == *b.m_array : a.m_array == b.m_array;
    switch (a.m_vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR:
        // A null QString and an empty QString compare equal, so isNull is checked as well to keep
        // null and empty text apart.
        return a.m_bstr == b.m_bstr && a.m_bstr.isNull() == b.m_bstr.isNull();
    case VT_R4:
        return a.m_value.r4 == b.m_value.r4;
    case VT_R8:
    case VT_DATE:
        return a.m_value.r8 == b.m_value.r8;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return a.m_value.punk == b.m_value.punk;
    default:
        // i8 and u8 overlay the same bits, so this one comparison serves the signed, unsigned, CY,
        // BOOL and ERROR types.
        return a.m_value.i8 == b.m_value.i8;
    }
}

HRESULT VariantChangeType(Variant* dest, const Variant* src, USHORT flags, VARTYPE vt)
{
    if (!dest || !src) return E_INVALIDARG;
    // Converting a copy leaves dest unchanged on failure, and it also works when dest and src are
    // the same Variant.
    Variant converted(*src);
    RETURN_IF_FAILED(converted.changeType(vt, flags));
    *dest = std::move(converted);
    return S_OK;
}

HRESULT VariantCopy(Variant* dest, const Variant* src)
{
    if (!dest || !src) return E_INVALIDARG;
    *dest = *src;
    return S_OK;
}

HRESULT VariantClear(Variant* v)
{
    if (!v) return E_INVALIDARG;
    v->clear();
    return S_OK;
}
