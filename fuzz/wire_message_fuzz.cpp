// Decodes the bytes as one message body of the local-server wire format; a message that decodes is encoded
// again, and that encoding must decode and encode to the same bytes.
#include "fuzz/fuzz_entry.h"

#include "platform/com/com_object.h"
#include "platform/com/wire_format.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// Stands in for the object an imported reference would become.
// VT_DISPATCH values hold an IDispatch.
class Token final : public platform::ComObject<Token, platform::DispatchImpl<Token, IDispatch>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{};
        return table;
    }
};

// Imports references as tokens and exports each token as the reference it came from.
struct TokenTable {
    std::map<IUnknown*, platform::wire::ObjectRef> refs;
    std::vector<ComPtr<Token>> tokens;

    platform::wire::ImportObject importer()
    {
        return [this](const platform::wire::ObjectRef& ref, VARTYPE, ComPtr<IUnknown>& object) {
            ComPtr<Token> token;
            RETURN_IF_FAILED(Token::create(token));
            object = ComPtr<IUnknown>(static_cast<IDispatch*>(token.get()));
            refs[object.get()] = ref;
            tokens.push_back(token);
            return S_OK;
        };
    }
    platform::wire::ExportObject exporter()
    {
        return [this](IUnknown* object, VARTYPE, platform::wire::ObjectRef& ref) {
            const auto it = refs.find(object);
            if (it == refs.end()) return E_UNEXPECTED;
            ref = it->second;
            return S_OK;
        };
    }
};

QByteArray reencode(const QByteArray& body, TokenTable& table, bool& ok)
{
    platform::wire::Message message;
    ok = platform::wire::decode(body.constData(), std::size_t(body.size()), table.importer(), message);
    QByteArray frame;
    if (ok && FAILED(platform::wire::encode(message, table.exporter(), frame))) {
        std::fprintf(stderr, "a decoded message does not encode\n");
        std::abort();
    }
    return frame.mid(4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TokenTable table;
    bool ok = false;
    const QByteArray once =
        reencode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), table, ok);
    if (!ok) return 0;
    const QByteArray twice = reencode(once, table, ok);
    if (!ok || reencode(twice, table, ok) != twice) {
        std::fprintf(stderr, "an encoded message does not read back the same\n");
        std::abort();
    }
    return 0;
}
