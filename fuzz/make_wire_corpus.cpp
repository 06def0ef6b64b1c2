// Writes the seed corpus of the wire-message fuzz entry: one body of each message and call kind, with
// Variants of every type that crosses (null and empty text, arrays, nested Variant arrays, references).
// Usage: make_wire_corpus <folder>
#include "platform/com/com_object.h"
#include "platform/com/variant.h"
#include "platform/com/wire_format.h"

#include <QDir>
#include <QFile>
#include <cstdio>

using platform::wire::CallKind;
using platform::wire::Message;
using platform::wire::MessageKind;

namespace {

// An interface with no members beyond IUnknown's, which gives Seed an identifier of its own to
// implement.
struct IWireSeed : IUnknown {
    VYK_DECLARE_IID("5C0E8A42-7B2D-4E93-A6F1-0D3C9B8E7A52")
};

// An object for the references; the exporter below names it without calling it.
class Seed final : public platform::ComObject<Seed, IWireSeed> {};

// Encodes the message and writes its body to <name>.msg in the folder. It returns false, with a
// note on stderr, when either the encoding or the write fails.
bool writeSeed(const QDir& folder, const QString& name, const Message& message)
{
    // The exporter gives every reference id 7 and never calls the object. VT_DISPATCH values are
    // marked as the sender's objects and every other kind as the receiver's.
    const platform::wire::ExportObject exporter = [](IUnknown*, VARTYPE vt, platform::wire::ObjectRef& ref) {
        ref.owner =
            vt == VT_DISPATCH ? platform::wire::ObjectOwner::Sender : platform::wire::ObjectOwner::Receiver;
        ref.id = 7;
        return S_OK;
    };
    QByteArray frame;
    if (FAILED(platform::wire::encode(message, exporter, frame))) {
        std::fprintf(stderr, "cannot encode %s\n", qPrintable(name));
        return false;
    }
    QFile out(folder.filePath(name + QStringLiteral(".msg")));
    // The first four bytes of the encoded frame are dropped, because the fuzz entry decodes a bare
    // message body. The write only counts when it wrote exactly the rest, e.g. a 40-byte frame
    // must write 36 bytes.
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(frame.mid(4)) == frame.size() - 4)
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    return false;
}

// Builds one argument list with a value of each Variant type the wire carries. It ends with a
// nested array: outer holds one Variant array, whose elements are an int and the string array.
std::vector<Variant> everyType()
{
    // Three string elements indexed from 1, so a lower bound other than 0 is seeded too; they are
    // a text, a null string and an empty string.
    platform::SafeArray names(VT_BSTR, 3, 1);
    names.putElement(1, Variant(QStringLiteral("one")));
    names.putElement(2, Variant(QString()));
    names.putElement(3, Variant(QStringLiteral("")));
    platform::SafeArray inner(VT_VARIANT, 2);
    inner.putElement(0, Variant(std::int32_t(5)));
    inner.putElement(1, Variant(names));
    platform::SafeArray outer(VT_VARIANT, 1);
    outer.putElement(0, Variant(inner));
    return {Variant(),
            Variant::null(),
            Variant(std::int8_t(-3)),
            Variant(std::uint8_t(200)),
            Variant(std::int16_t(-300)),
            Variant(std::uint16_t(60000)),
            Variant::fromBool(VARIANT_TRUE),
            Variant(std::int32_t(-70000)),
            Variant(std::uint32_t(4000000000u)),
            Variant::fromInt(-1),
            Variant::fromUint(1),
            Variant::fromError(DISP_E_PARAMNOTFOUND),
            Variant(std::int64_t(-1) << 40),
            Variant(std::uint64_t(1) << 63),
            Variant(CY{123456}),
            Variant(1.5f),
            Variant(2.25),
            Variant::fromDate(36526.75),
            Variant(QStringLiteral("text")),
            Variant(QString()),
            Variant(QStringLiteral("")),
            Variant(reinterpret_cast<IDispatch*>(0)),
            Variant(names),
            Variant(outer)};
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the folder. It must already exist, because QDir does not create it and
    // every write would then fail.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_wire_corpus <folder>\n");
        return 1;
    }
    const QDir folder(QFile::decodeName(argv[1]));
    // Results are collected with &=, so one failed seed does not stop the others, and the exit
    // code is 1 if any seed failed.
    bool ok = true;

    Message create;
    create.call = CallKind::CreateInstance;
    create.callId = 1;
    create.guid = makeGuid("{11111111-2222-3333-4444-555555555555}");
    create.riid = IID_IDispatch;
    ok &= writeSeed(folder, QStringLiteral("create_instance"), create);

    Message names;
    names.call = CallKind::GetIDsOfNames;
    names.callId = 2;
    names.objectId = 3;
    names.names = {QStringLiteral("Visible"), QStringLiteral("Name")};
    ok &= writeSeed(folder, QStringLiteral("get_ids_of_names"), names);

    Message invoke;
    invoke.call = CallKind::Invoke;
    invoke.callId = 3;
    invoke.objectId = 3;
    invoke.dispid = 4;
    // Two call flags together and two named arguments, so these fields carry more than a single
    // value.
    invoke.flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    invoke.wantResult = true;
    invoke.args = everyType();
    invoke.namedArgs = {0, 1};
    ok &= writeSeed(folder, QStringLiteral("invoke_every_type"), invoke);

    Message method;
    method.call = CallKind::Method;
    method.callId = 4;
    method.objectId = 9;
    method.method = 2;
    method.args = {Variant(std::int32_t(4)), Variant(QStringLiteral("Section"))};
    ok &= writeSeed(folder, QStringLiteral("method"), method);

    // A failed reply that carries both an exception record and error info, so both optional parts
    // of a reply appear in the corpus.
    Message reply;
    reply.kind = MessageKind::Reply;
    reply.callId = 3;
    reply.hr = DISP_E_EXCEPTION;
    reply.argErr = 1;
    EXCEPINFO excep;
    excep.bstrSource = QStringLiteral("Source");
    excep.bstrDescription = QStringLiteral("Described");
    excep.scode = E_FAIL;
    reply.excep = excep;
    reply.errorInfo = platform::wire::ErrorInfoData{IID_IDispatch, QStringLiteral("Source"),
                                                    QStringLiteral("Described"), QString(), 5};
    ok &= writeSeed(folder, QStringLiteral("reply_exception"), reply);

    Message result;
    result.kind = MessageKind::Reply;
    result.callId = 5;
    ComPtr<Seed> seed;
    Seed::create(seed);
    IUnknown* object = static_cast<IWireSeed*>(seed.get());
    // Both values pass through the exporter above, which turns each into a reference with id 7.
    result.args = {Variant(object), Variant(reinterpret_cast<IDispatch*>(object))};
    ok &= writeSeed(folder, QStringLiteral("reply_references"), result);

    Message release;
    // A release message carries only an object id and a count.
    release.kind = MessageKind::Release;
    release.objectId = 3;
    release.releaseCount = 2;
    ok &= writeSeed(folder, QStringLiteral("release"), release);
    return ok ? 0 : 1;
}
