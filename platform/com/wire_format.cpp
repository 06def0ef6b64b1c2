/*
 * Turns a Message into a length-prefixed frame and back. encode writes the body with a Writer and
 * prefixes its byte length as a little-endian 32-bit header; the receiver reads that header with
 * frameBodyLength before passing the body to decode. Variants carry a type tag ahead of their
 * content, and arrays are written as lower bound, count and elements. Interface pointers cross as
 * an ObjectRef made by the caller's export callback and turned back into an object by the import
 * callback. One VariantReader per decode counts values against maxValuesPerMessage and array depth
 * against maxVariantNesting, and sizes are checked against the bytes left before allocating.
 */
#include "platform/com/wire_format.h"

#include "platform/com/wire_buffers.h"

#include <bit>
#include <cstring>

namespace platform::wire {

namespace {

// The scalar types that cross as they are.
bool isScalar(VARTYPE vt)
{
    // VT_VARIANT is not listed here, so a bare VARIANT tag is rejected; it is accepted only as an
    // array's element type.
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_I8:
    case VT_UI8:
    case VT_CY:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return true;
    default:
        return false;
    }
}

// The fewest bytes an array element of type `vt` takes, so that a count is checked before anything is made.
std::size_t minEncodedSize(VARTYPE vt)
{
    // BSTR counts its presence byte and VARIANT its two-byte tag. Example: a VT_BSTR array
    // claiming 1000 elements needs at least 1000 bytes left.
    switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_BSTR:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
    case VT_VARIANT:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
        return 4;
    default: // 8-byte numbers; interface references take 9
        return 8;
    }
}

// Writes one Variant at a time into the shared Writer. m_export is held by reference and consulted
// only for non-null interface pointers.
class VariantWriter {
public:
    VariantWriter(Writer& out, const ExportObject& exportObject) : m_out(out), m_export(exportObject) {}

    HRESULT write(const Variant& v)
    {
        // By-reference Variants are refused before anything is written. Later failures can leave
        // bytes in the body, but encode then returns early without producing a frame.
        if (v.isByRef()) return DISP_E_TYPEMISMATCH;
        // The tag keeps the VT_ARRAY bit, which tells the reader to expect the array layout.
        m_out.integer(v.vt());
        if (v.isArray()) return writeArray(v);
        if (!isScalar(v.vt())) return DISP_E_BADVARTYPE;
        return writeScalar(v);
    }

private:
    // Widths follow the type: one byte for I1 and UI1, the 2-byte types through uiVal, the 4-byte
    // types through ulVal, and eight bytes for I8, UI8 and CY through ullVal. These match what
    // readScalar reads back for each tag.
    HRESULT writeScalar(const Variant& v)
    {
        switch (v.vt()) {
        case VT_EMPTY:
        case VT_NULL:
            return S_OK;
        case VT_I1:
        case VT_UI1:
            m_out.integer(std::uint8_t(v.bVal()));
            return S_OK;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            m_out.integer(v.uiVal());
            return S_OK;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_ERROR:
            m_out.integer(v.ulVal());
            return S_OK;
        case VT_I8:
        case VT_UI8:
        case VT_CY:
            m_out.integer(v.ullVal());
            return S_OK;
        case VT_R4:
            m_out.real4(v.fltVal());
            return S_OK;
        case VT_R8:
        case VT_DATE:
            m_out.real8(v.dblVal());
            return S_OK;
        case VT_BSTR:
            m_out.text(v.bstrVal());
            return S_OK;
        default: // VT_DISPATCH, VT_UNKNOWN
            return writeObject(v.punkVal(), v.vt());
        }
    }

    // A null pointer writes a default ObjectRef without calling m_export. A non-null one needs the
    // callback, and its failing HRESULT is returned. readObject reads the reference back as an
    // owner byte and a 64-bit id.
    HRESULT writeObject(IUnknown* object, VARTYPE vt)
    {
        ObjectRef ref;
        if (object) {
            if (!m_export) return DISP_E_BADVARTYPE;
            RETURN_IF_FAILED(m_export(object, vt, ref));
        }
        m_out.integer(std::uint8_t(ref.owner));
        m_out.integer(ref.id);
        return S_OK;
    }

    HRESULT writeArray(const Variant& v)
    {
        const SafeArray* array = v.parray();
        if (!array || !array->isValid()) return DISP_E_BADVARTYPE;
        // Lower bound and count go out as fixed 32-bit fields ahead of the elements, which is the
        // layout readArray expects.
        m_out.integer(std::int32_t(array->lowerBound()));
        m_out.integer(std::uint32_t(array->count()));
        // The condition compares the offset from the lower bound with the count. With lower bound
        // -1 and count 3, the loop visits -1, 0 and 1.
        for (LONG i = array->lowerBound(); i - array->lowerBound() < LONG(array->count()); ++i) {
            Variant element;
            RETURN_IF_FAILED(array->getElement(i, &element));
            // Elements of a VARIANT array carry their own type; the others are the array's type.
            if (array->elementType() == VT_VARIANT)
                RETURN_IF_FAILED(write(element));
            else
                RETURN_IF_FAILED(writeScalar(element));
        }
        return S_OK;
    }

    Writer& m_out;
    const ExportObject& m_export;
};

// Reads Variants from the shared Reader. m_values is never reset, so one budget covers every value
// read for a message, including array elements.
class VariantReader {
public:
    VariantReader(Reader& in, const ImportObject& importObject) : m_in(in), m_import(importObject) {}

    // Counts one value against the message's budget; false (and the message malformed) past it.
    bool spend()
    {
        if (++m_values > maxValuesPerMessage) return m_in.fail();
        return true;
    }

    // nesting counts how deep inside VARIANT arrays this value lies; only readArray raises it.
    bool read(Variant& v, int nesting = 0)
    {
        if (!spend()) return false;
        const auto vt = m_in.integer<VARTYPE>();
        if (!m_in.ok()) return false;
        // Strips VT_ARRAY so the rest names the element type. Any other flag bits left on the tag
        // are refused by isScalar or by readArray.
        if (vt & VT_ARRAY) return readArray(VARTYPE(vt & ~VT_ARRAY), v, nesting);
        if (!isScalar(vt)) return m_in.fail();
        return readScalar(vt, v);
    }

private:
    // Each read marks the Reader failed on truncation. The final m_in.ok() therefore reports a
    // short value even though v was already assigned.
    bool readScalar(VARTYPE vt, Variant& v)
    {
        switch (vt) {
        case VT_EMPTY:
            v = Variant();
            break;
        case VT_NULL:
            v = Variant::null();
            break;
        case VT_I1:
            v = Variant(m_in.integer<std::int8_t>());
            break;
        case VT_UI1:
            v = Variant(m_in.integer<std::uint8_t>());
            break;
        case VT_I2:
            v = Variant(m_in.integer<std::int16_t>());
            break;
        case VT_UI2:
            v = Variant(m_in.integer<std::uint16_t>());
            break;
        case VT_BOOL:
            v = Variant::fromBool(m_in.integer<VARIANT_BOOL>());
            break;
        case VT_I4:
            v = Variant(m_in.integer<std::int32_t>());
            break;
        case VT_UI4:
            v = Variant(m_in.integer<std::uint32_t>());
            break;
        case VT_INT:
            v = Variant::fromInt(m_in.integer<INT>());
            break;
        case VT_UINT:
            v = Variant::fromUint(m_in.integer<UINT>());
            break;
        case VT_ERROR:
            v = Variant::fromError(m_in.integer<SCODE>());
            break;
        case VT_I8:
            v = Variant(m_in.integer<std::int64_t>());
            break;
        case VT_UI8:
            v = Variant(m_in.integer<std::uint64_t>());
            break;
        case VT_CY:
            v = Variant(CY{m_in.integer<std::int64_t>()});
            break;
        case VT_R4:
            v = Variant(m_in.real4());
            break;
        case VT_R8:
            v = Variant(m_in.real8());
            break;
        case VT_DATE:
            v = Variant::fromDate(m_in.real8());
            break;
        case VT_BSTR:
            v = Variant(m_in.text());
            break;
        default:
            // Only VT_DISPATCH and VT_UNKNOWN reach here, because callers pass only tags that
            // isScalar or supportsElementType accepts, and VARIANT elements go through read.
            return readObject(vt, v);
        }
        return m_in.ok();
    }

    bool readObject(VARTYPE vt, Variant& v)
    {
        ObjectRef ref;
        ref.owner = ObjectOwner(m_in.integer<std::uint8_t>());
        ref.id = m_in.integer<std::uint64_t>();
        // Owner values above Receiver are refused. ObjectOwner::Null skips the import and yields a
        // null pointer, while any other owner needs m_import to succeed.
        if (!m_in.ok() || std::uint8_t(ref.owner) > std::uint8_t(ObjectOwner::Receiver)) return m_in.fail();
        ComPtr<IUnknown> object;
        if (ref.owner != ObjectOwner::Null && (!m_import || FAILED(m_import(ref, vt, object))))
            return m_in.fail();
        if (vt == VT_DISPATCH)
            v = Variant(reinterpret_cast<IDispatch*>(object.get()));
        else
            v = Variant(object.get());
        return true;
    }

    // The nesting check bounds recursion: each VARIANT array inside another raises nesting by one,
    // and reaching maxVariantNesting fails the message.
    bool readArray(VARTYPE element, Variant& v, int nesting)
    {
        if (element == VT_EMPTY || element == VT_NULL || !SafeArray::supportsElementType(element) ||
            nesting >= maxVariantNesting)
            return m_in.fail();
        const auto lower = m_in.integer<std::int32_t>();
        // The count is checked against the bytes left before the SafeArray allocates anything.
        const auto count = m_in.count(minEncodedSize(element));
        if (!m_in.ok()) return false;
        auto array = std::make_unique<SafeArray>(element, count, lower);
        // The SafeArray constructor refuses an upper bound beyond LONG, for example lower bound
        // 2147483647 with count 2, and the array is then invalid.
        if (!array->isValid()) return m_in.fail();
        // BSTR and interface elements each cost one extra budget unit because they allocate
        // strings or import objects. VARIANT elements are charged inside read, and numbers are
        // bounded by the byte count alone.
        const bool costly = element == VT_BSTR || element == VT_DISPATCH || element == VT_UNKNOWN;
        for (std::uint32_t i = 0; i < count; ++i) {
            Variant value;
            if (costly && !spend()) return false;
            const bool read =
                element == VT_VARIANT ? this->read(value, nesting + 1) : readScalar(element, value);
            // The index is formed in 64 bits and fits LONG because the constructor already checked
            // the upper bound. A putElement failure, such as a refused conversion, marks the
            // message malformed.
            if (!read || FAILED(array->putElement(LONG(std::int64_t(lower) + i), value))) return m_in.fail();
        }
        v = Variant(std::move(array));
        return true;
    }

    Reader& m_in;
    const ImportObject& m_import;
    std::uint32_t m_values = 0;
};

// The field order must match readExcepInfo. The three strings use the text layout, so null and
// empty stay distinct.
void writeExcepInfo(Writer& out, const EXCEPINFO& e)
{
    out.integer(e.wCode);
    out.text(e.bstrSource);
    out.text(e.bstrDescription);
    out.text(e.bstrHelpFile);
    out.integer(e.dwHelpContext);
    out.integer(e.scode);
}

EXCEPINFO readExcepInfo(Reader& in)
{
    EXCEPINFO e;
    e.wCode = in.integer<WORD>();
    e.bstrSource = in.text();
    e.bstrDescription = in.text();
    e.bstrHelpFile = in.text();
    e.dwHelpContext = in.integer<DWORD>();
    e.scode = in.integer<SCODE>();
    return e;
}

void writeErrorInfo(Writer& out, const ErrorInfoData& e)
{
    out.guid(e.guid);
    out.text(e.source);
    out.text(e.description);
    out.text(e.helpFile);
    out.integer(e.helpContext);
}

// Fields are read in writeErrorInfo's order. A truncated record leaves the Reader failed, which
// decode's final ok check reports.
ErrorInfoData readErrorInfo(Reader& in)
{
    ErrorInfoData e;
    e.guid = in.guid();
    e.source = in.text();
    e.description = in.text();
    e.helpFile = in.text();
    e.helpContext = in.integer<DWORD>();
    return e;
}

// A 32-bit count precedes the values. The first value that fails stops the loop and its HRESULT is
// returned.
HRESULT writeVariants(Writer& out, VariantWriter& variants, const std::vector<Variant>& values)
{
    out.integer(std::uint32_t(values.size()));
    for (const Variant& v : values)
        RETURN_IF_FAILED(variants.write(v));
    return S_OK;
}

bool readVariants(Reader& in, VariantReader& variants, std::vector<Variant>& values)
{
    // A Variant takes at least its two type bytes.
    const auto count = in.count(2);
    // values is resized before reading so each element is filled in place. On a failed count the
    // size is 0 and the loop is skipped.
    values.resize(count);
    for (Variant& v : values)
        if (!variants.read(v)) return false;
    return in.ok();
}

HRESULT writeCall(Writer& out, VariantWriter& variants, const Message& m)
{
    // The CallKind byte comes first so readCall can choose the layout. A kind the switch does not
    // list falls through to E_INVALIDARG.
    out.integer(std::uint8_t(m.call));
    switch (m.call) {
    case CallKind::CreateInstance:
    case CallKind::GetActiveObject:
        out.guid(m.guid);
        out.guid(m.riid);
        return S_OK;
    case CallKind::QueryInterface:
        out.guid(m.riid);
        return S_OK;
    case CallKind::GetIDsOfNames:
        out.guid(m.riid);
        out.integer(m.lcid);
        out.integer(std::uint32_t(m.names.size()));
        for (const QString& name : m.names)
            out.text(name);
        return S_OK;
    case CallKind::Invoke:
        out.guid(m.riid);
        out.integer(m.dispid);
        out.integer(m.lcid);
        out.integer(m.flags);
        out.integer(std::uint8_t(m.wantResult));
        // Named DISPIDs are written before the arguments, and readCall refuses more of them than
        // there are arguments.
        out.integer(std::uint32_t(m.namedArgs.size()));
        for (DISPID id : m.namedArgs)
            out.integer(id);
        return writeVariants(out, variants, m.args);
    case CallKind::Method:
        out.guid(m.riid);
        out.integer(m.method);
        return writeVariants(out, variants, m.args);
    }
    return E_INVALIDARG;
}

bool readCall(Reader& in, VariantReader& variants, Message& m)
{
    // Accepts kinds 1 through CallKind::Method.
    m.call = in.enumeration(CallKind::Method);
    if (!in.ok()) return false;
    switch (m.call) {
    case CallKind::CreateInstance:
    case CallKind::GetActiveObject:
        m.guid = in.guid();
        m.riid = in.guid();
        return in.ok();
    case CallKind::QueryInterface:
        m.riid = in.guid();
        return in.ok();
    case CallKind::GetIDsOfNames: {
        m.riid = in.guid();
        m.lcid = in.integer<LCID>();
        // Each name takes at least its presence byte. The cap at maxValuesPerMessage also limits
        // names when enough bytes remain.
        const auto names = in.count(1);
        if (names > maxValuesPerMessage) return in.fail();
        m.names.resize(names);
        for (QString& name : m.names)
            name = in.text();
        return in.ok();
    }
    case CallKind::Invoke: {
        m.riid = in.guid();
        m.dispid = in.integer<DISPID>();
        m.lcid = in.integer<LCID>();
        m.flags = in.integer<WORD>();
        const auto want = in.integer<std::uint8_t>();
        // The result flag must be 0 or 1; any other byte marks the message malformed.
        if (want > 1) return in.fail();
        m.wantResult = want == 1;
        m.namedArgs.resize(in.count(sizeof(DISPID)));
        for (DISPID& id : m.namedArgs)
            id = in.integer<DISPID>();
        // Too many named arguments returns false without marking the Reader failed, but decode
        // still rejects the message.
        return readVariants(in, variants, m.args) && m.namedArgs.size() <= m.args.size();
    }
    case CallKind::Method:
        m.riid = in.guid();
        m.method = in.integer<std::uint32_t>();
        return readVariants(in, variants, m.args);
    }
    // Reached only for a kind the switch does not list, which then marks the Reader failed.
    return in.fail();
}

// A byte above 1 marks the Reader failed and returns false, so decode skips the optional record
// and fails at its final check.
bool readFlag(Reader& in)
{
    const auto flag = in.integer<std::uint8_t>();
    if (flag > 1) in.fail();
    return flag == 1;
}

} // namespace

// The body is built in full first so its length is known. On any failure, including a body larger
// than maxFrameBody, frame is left untouched because it is cleared only afterwards.
HRESULT encode(const Message& m, const ExportObject& exportObject, QByteArray& frame)
{
    QByteArray body;
    Writer out(body);
    VariantWriter variants(out, exportObject);
    out.integer(std::uint8_t(m.kind));
    switch (m.kind) {
    case MessageKind::Call:
        out.integer(m.callId);
        out.integer(m.objectId);
        RETURN_IF_FAILED(writeCall(out, variants, m));
        break;
    case MessageKind::Reply:
        out.integer(m.callId);
        out.integer(m.hr);
        out.integer(m.argErr);
        out.integer(std::uint8_t(m.excep.has_value()));
        if (m.excep) writeExcepInfo(out, *m.excep);
        out.integer(std::uint8_t(m.errorInfo.has_value()));
        if (m.errorInfo) writeErrorInfo(out, *m.errorInfo);
        RETURN_IF_FAILED(writeVariants(out, variants, m.args));
        break;
    case MessageKind::Release:
        out.integer(m.objectId);
        out.integer(m.releaseCount);
        break;
    default:
        return E_INVALIDARG;
    }
    if (std::size_t(body.size()) > maxFrameBody) return E_OUTOFMEMORY;
    frame.clear();
    Writer header(frame);
    // The 4-byte little-endian length header goes ahead of the body; frameBodyLength reads it
    // back.
    header.integer(std::uint32_t(body.size()));
    frame.append(body);
    return S_OK;
}

// header4 must point at 4 readable bytes. length is set even when false is returned.
bool frameBodyLength(const char* header4, std::uint32_t& length)
{
    Reader in(header4, 4);
    length = in.integer<std::uint32_t>();
    return length <= maxFrameBody;
}

bool decode(const char* body, std::size_t size, const ImportObject& importObject, Message& m)
{
    // m is reset first so that fields from an earlier message never survive into a failed or
    // shorter decode.
    m = Message{};
    Reader in(body, size);
    VariantReader variants(in, importObject);
    // Accepts kinds 1 through MessageKind::Release.
    m.kind = in.enumeration(MessageKind::Release);
    if (!in.ok()) return false;
    switch (m.kind) {
    case MessageKind::Call:
        m.callId = in.integer<std::uint64_t>();
        m.objectId = in.integer<std::uint64_t>();
        if (!readCall(in, variants, m)) return false;
        break;
    case MessageKind::Reply:
        m.callId = in.integer<std::uint64_t>();
        m.hr = in.integer<HRESULT>();
        m.argErr = in.integer<std::uint32_t>();
        // Each optional record is read only when its flag byte is 1, in the order encode writes
        // them.
        if (readFlag(in)) m.excep = readExcepInfo(in);
        if (readFlag(in)) m.errorInfo = readErrorInfo(in);
        if (!readVariants(in, variants, m.args)) return false;
        break;
    case MessageKind::Release:
        m.objectId = in.integer<std::uint64_t>();
        m.releaseCount = in.integer<std::uint32_t>();
        break;
    }
    // Trailing bytes after a well-formed message are refused, so the body length must match the
    // content exactly.
    return in.ok() && in.atEnd();
}

} // namespace platform::wire
