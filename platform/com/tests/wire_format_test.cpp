/*
 * Tests the wire format round trip. encode turns a Message into a frame whose first four bytes
 * give the body length, and decode rebuilds the Message from that body. RoundTrip supplies the
 * callbacks that map interface pointers to ObjectRefs on the way out and map references to fresh
 * Probe objects on the way in. The other tests bend encoded bytes or exceed the nesting,
 * value-count and frame-size limits, and check that decode and frameBodyLength refuse the result.
 */
#include "platform/com/com_object.h"
#include "platform/com/variant.h"
#include "platform/com/wire_format.h"

#include <gtest/gtest.h>

using platform::wire::CallKind;
using platform::wire::Message;
using platform::wire::MessageKind;
using platform::wire::ObjectOwner;
using platform::wire::ObjectRef;

namespace {

struct IWireProbe : IUnknown {
    VYK_DECLARE_IID("5C0E8A43-7B2D-4E93-A6F1-0D3C9B8E7A52")
};
class Probe final : public platform::ComObject<Probe, IWireProbe> {};

// Encodes with references numbered by pointer, decodes them into fresh probes remembered by reference.
struct RoundTrip {
    // The reference the encoder writes for each interface pointer. at() throws for a pointer not
    // listed, so each test registers its objects before encoding.
    std::map<IUnknown*, ObjectRef> exported;
    // Every reference that decode asked the importer to resolve, in the order met.
    std::vector<ObjectRef> imported;

    // expected lets a test demand a failing HRESULT; the frame is returned whatever the result.
    QByteArray encode(const Message& m, HRESULT expected = S_OK)
    {
        QByteArray frame;
        EXPECT_EQ(platform::wire::encode(
                      m,
                      [&](IUnknown* object, VARTYPE, ObjectRef& ref) {
                          ref = exported.at(object);
                          return S_OK;
                      },
                      frame),
                  expected);
        return frame;
    }
    bool decode(const QByteArray& frame, Message& m)
    {
        std::uint32_t length = 0;
        // The header is four bytes, and frameBodyLength refuses lengths over the limit. The stated
        // body must also fill the rest of the frame exactly.
        if (frame.size() < 4 || !platform::wire::frameBodyLength(frame.constData(), length)) return false;
        EXPECT_EQ(qsizetype(length), frame.size() - 4);
        // decode is given only the body, past the four header bytes.
        return platform::wire::decode(
            frame.constData() + 4, length,
            [&](const ObjectRef& ref, VARTYPE, ComPtr<IUnknown>& object) {
                ComPtr<Probe> probe;
                Probe::create(probe);
                // Each reference becomes a new Probe, so a decoded pointer is never the encoder's
                // own object. The tests check only that it is non-null.
                object = ComPtr<IUnknown>(static_cast<IWireProbe*>(probe.get()));
                imported.push_back(ref);
                return S_OK;
            },
            m);
    }
};

// An Invoke call with fixed ids, so only the arguments differ from test to test.
Message invokeOf(std::vector<Variant> args)
{
    Message m;
    m.call = CallKind::Invoke;
    m.callId = 41;
    m.objectId = 3;
    m.dispid = 7;
    m.flags = DISPATCH_METHOD;
    m.args = std::move(args);
    return m;
}

TEST(WireFormat, VariantsCrossWithTheirTypeAndValue)
{
    // Lower bound 1 gives indexes 1..3. Index 2 is never written and so stays null text.
    platform::SafeArray names(VT_BSTR, 3, 1);
    names.putElement(1, Variant(QStringLiteral("a")));
    names.putElement(3, Variant(QStringLiteral("")));
    platform::SafeArray nested(VT_VARIANT, 2);
    nested.putElement(0, Variant(names));
    nested.putElement(1, Variant::fromDate(45000.5));
    // The later checks index into this list: 12 is null text, 13 is empty text and 15 is the names
    // array.
    const std::vector<Variant> values = {Variant(),
                                         Variant::null(),
                                         Variant::fromBool(VARIANT_TRUE),
                                         Variant(std::int16_t(-2)),
                                         Variant(std::int32_t(-70000)),
                                         Variant(std::uint32_t(4000000000u)),
                                         Variant(std::int64_t(-1) << 40),
                                         Variant(2.5f),
                                         Variant(-0.125),
                                         Variant::fromDate(36526.75),
                                         Variant(CY{-99}),
                                         Variant::fromError(DISP_E_PARAMNOTFOUND),
                                         Variant(QString()),
                                         Variant(QStringLiteral("")),
                                         Variant(QStringLiteral("Überall \u263A")),
                                         Variant(names),
                                         Variant(nested)};
    RoundTrip trip;
    Message back;
    ASSERT_TRUE(trip.decode(trip.encode(invokeOf(values)), back));
    ASSERT_EQ(back.args.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_TRUE(back.args[i] == values[i]) << "argument " << i << " of VT " << values[i].vt();
    // Null and empty text stay apart, inside arrays too.
    EXPECT_TRUE(back.args[12].bstrVal().isNull());
    EXPECT_FALSE(back.args[13].bstrVal().isNull());
    Variant second;
    // Element 2 of names was never put, so it must arrive as null text rather than empty text.
    back.args[15].parray()->getElement(2, &second);
    EXPECT_TRUE(second.bstrVal().isNull());
}

TEST(WireFormat, InterfacesCrossAsReferencesBothWays)
{
    ComPtr<Probe> mine;
    Probe::create(mine);
    IUnknown* object = static_cast<IWireProbe*>(mine.get());
    RoundTrip trip;
    // The encoder writes this receiver-owned reference 12 for the pointer.
    trip.exported[object] = ObjectRef{ObjectOwner::Receiver, 12};
    Message reply;
    reply.kind = MessageKind::Reply;
    // The null IUnknown still carries the VT_UNKNOWN tag.
    reply.args = {Variant(object), Variant(static_cast<IUnknown*>(nullptr))};
    Message back;
    ASSERT_TRUE(trip.decode(trip.encode(reply), back));
    ASSERT_EQ(trip.imported.size(), 1u); // a null pointer is no reference
    EXPECT_EQ(trip.imported[0], (ObjectRef{ObjectOwner::Receiver, 12}));
    EXPECT_NE(back.args[0].punkVal(), nullptr);
    // The null interface arrives still tagged VT_UNKNOWN, with a null pointer and no import.
    EXPECT_EQ(back.args[1].vt(), VT_UNKNOWN);
    EXPECT_EQ(back.args[1].punkVal(), nullptr);
}

TEST(WireFormat, ByReferenceArgumentsDoNotCross)
{
    std::int32_t target = 0;
    RoundTrip trip;
    // A VT_BYREF argument points into the sender's memory, and encode refuses it with
    // DISP_E_TYPEMISMATCH.
    trip.encode(invokeOf({Variant::byRef(VT_I4, &target)}), DISP_E_TYPEMISMATCH);
}

TEST(WireFormat, RepliesCarryExceptionAndErrorInfo)
{
    Message reply;
    reply.kind = MessageKind::Reply;
    reply.callId = 9;
    reply.hr = DISP_E_EXCEPTION;
    reply.argErr = 2;
    EXCEPINFO excep;
    excep.wCode = 0;
    excep.bstrSource = QStringLiteral("VYK.Test.1");
    excep.bstrDescription = QStringLiteral("went wrong");
    excep.dwHelpContext = 5;
    excep.scode = E_ACCESSDENIED;
    reply.excep = excep;
    reply.errorInfo =
        platform::wire::ErrorInfoData{IID_IDispatch, QStringLiteral("VYK.Test.1"),
                                      QStringLiteral("went wrong"), QStringLiteral("Help.hlp"), 3};
    RoundTrip trip;
    Message back;
    ASSERT_TRUE(trip.decode(trip.encode(reply), back));
    EXPECT_EQ(back.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(back.argErr, 2u);
    // Both the EXCEPINFO and the error info must survive the round trip.
    ASSERT_TRUE(back.excep && back.errorInfo);
    EXPECT_EQ(back.excep->bstrDescription, QStringLiteral("went wrong"));
    EXPECT_EQ(back.excep->scode, E_ACCESSDENIED);
    EXPECT_EQ(back.errorInfo->helpFile, QStringLiteral("Help.hlp"));
    EXPECT_EQ(back.errorInfo->guid, IID_IDispatch);
}

// Bodies that must be refused; each is a valid message bent in one place.
TEST(WireFormat, MalformedBodiesAreRefused)
{
    RoundTrip trip;
    Message names;
    names.call = CallKind::GetIDsOfNames;
    names.names = {QStringLiteral("Name")};
    // mid(4) drops the length header and leaves the body that decode takes.
    const QByteArray good = trip.encode(names).mid(4);
    Message m;
    // A null importer is accepted here because this body holds no object references.
    ASSERT_TRUE(platform::wire::decode(good.constData(), std::size_t(good.size()), nullptr, m));

    struct Case {
        const char* what;
        QByteArray body;
    };
    QByteArray hugeCount = good;
    // Overwrites four bytes at offset 1 + 8 + 8 + 1 + 16 + 4 = 38 with a count far larger than the
    // bytes that follow.
    hugeCount.replace(1 + 8 + 8 + 1 + 16 + 4, 4, QByteArray("\xff\xff\xff\x7f", 4));
    const Case cases[] = {
        {"empty", QByteArray()},
        {"unknown message kind", QByteArray("\x09", 1)},
        {"truncated", good.left(good.size() - 1)},
        {"trailing byte", good + QByteArray(1, '\0')},
        {"count beyond the bytes left", hugeCount},
        {"unknown call kind", good.left(17) + QByteArray("\x2a", 1) + good.mid(18)},
    };
    // Each case must fail on its own, since each differs from the good body in one place.
    for (const Case& c : cases)
        EXPECT_FALSE(platform::wire::decode(c.body.constData(), std::size_t(c.body.size()), nullptr, m))
            << c.what;
}

TEST(WireFormat, VariantsAndReferencesAreRefusedWhenBent)
{
    RoundTrip trip;
    Message m;
    // A Variant of an unknown type, an array of EMPTY, and an object reference with no importer.
    for (VARTYPE vt : {VARTYPE(VT_VARIANT), VARTYPE(0x48), VARTYPE(VT_ARRAY | VT_EMPTY)}) {
        QByteArray frame = trip.encode(invokeOf({Variant(std::int32_t(1))}));
        // The single VT_I4 argument ends the frame, so the two bytes before its four value bytes
        // hold its VT, written low byte first.
        const qsizetype at = frame.size() - 4 - 2;
        frame[at] = char(vt & 0xFF);
        frame[at + 1] = char(vt >> 8);
        // Each replaced VT must make decode refuse the whole frame.
        EXPECT_FALSE(trip.decode(frame, m)) << "vt " << vt;
    }
    ComPtr<Probe> mine;
    Probe::create(mine);
    IUnknown* object = static_cast<IWireProbe*>(mine.get());
    trip.exported[object] = ObjectRef{ObjectOwner::Sender, 1};
    const QByteArray frame = trip.encode(invokeOf({Variant(object)}));
    // The frame carries a sender-owned reference but no importer is given, so decode cannot
    // resolve it and must refuse.
    EXPECT_FALSE(platform::wire::decode(frame.constData() + 4, std::size_t(frame.size() - 4), nullptr, m));
}

TEST(WireFormat, NestingIsBounded)
{
    Variant deep(std::int32_t(1));
    // Running i from 0 through maxVariantNesting wraps the integer in maxVariantNesting + 1 levels
    // of arrays.
    for (int i = 0; i <= platform::wire::maxVariantNesting; ++i) {
        platform::SafeArray level(VT_VARIANT, 1);
        level.putElement(0, deep);
        deep = Variant(level);
    }
    RoundTrip trip;
    Message m;
    // One level past the limit is refused.
    EXPECT_FALSE(trip.decode(trip.encode(invokeOf({deep})), m));
    // The inner Variant is one level shallower and decodes.
    EXPECT_TRUE(trip.decode(trip.encode(invokeOf({deep.parray()->data<Variant>()[0]})), m));
}

// A few bytes per value on the wire but tens in memory: a frame may hold only so many, at any depth.
TEST(WireFormat, ValuesPerMessageAreBounded)
{
    // The cases below sit at the limit and one past it, for arguments, array strings and names
    // alike.
    constexpr std::uint32_t limit = platform::wire::maxValuesPerMessage;
    const auto strings = [](std::uint32_t count) {
        platform::SafeArray array(VT_BSTR, count);
        return Variant(array);
    };
    const auto names = [](std::uint32_t count) {
        Message m;
        m.call = CallKind::GetIDsOfNames;
        m.names.resize(count);
        return m;
    };
    struct Case {
        const char* name;
        Message message;
        bool decodes;
    };
    const Case cases[] = {
        {"arguments at the limit", invokeOf(std::vector<Variant>(limit)), true},
        {"arguments past the limit", invokeOf(std::vector<Variant>(limit + 1)), false},
        {"strings of an array past the limit", invokeOf({strings(limit)}), false},
        {"strings of an array within the limit", invokeOf({strings(limit - 1)}), true},
        {"names past the limit", names(limit + 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundTrip trip;
        Message m;
        EXPECT_EQ(trip.decode(trip.encode(c.message), m), c.decodes);
    }
    // Numbers in arrays do not count.
    RoundTrip trip;
    Message m;
    // Twice the limit of VT_I4 elements still decodes.
    EXPECT_TRUE(trip.decode(trip.encode(invokeOf({Variant(platform::SafeArray(VT_I4, limit * 2))})), m));
}

TEST(WireFormat, OversizedFramesAreRefusedByTheirHeader)
{
    std::uint32_t length = 0;
    const std::uint32_t over = platform::wire::maxFrameBody + 1;
    // The header is written little-endian, low byte first.
    const char header[4] = {char(over & 0xFF), char((over >> 8) & 0xFF), char((over >> 16) & 0xFF),
                            char(over >> 24)};
    // The frame is refused from its header alone, before any body exists.
    EXPECT_FALSE(platform::wire::frameBodyLength(header, length));
}

} // namespace
