// Reads the bytes (as UTF-8) as a link and as a link request, as a command line or a desktop hands them to
// the frame. A link that checks must build again from what was read, and the built link must check too.
#include "frame/links/argument_parser.h"
#include "frame/links/hyperlink_request.h"
#include "fuzz/fuzz_entry.h"
#include "shared/credentials/credential_key.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parser = CArgumentParser::Create(text);
    if (parser) parser->GetPositional(0);

    CHyperlinkRequest request{QByteArray(kDefaultLinkCredentialKey)};
    QString requestText = text;
    ReadLinkRequest(requestText, request);

    QString linkText = text;
    if (!request.ParseHyperlink(linkText)) return 0;
    QString rebuilt = request.BuildHyperlink();
    if (rebuilt.isEmpty()) return 0;
    CHyperlinkRequest again{QByteArray(kDefaultLinkCredentialKey)};
    if (!again.ParseHyperlink(rebuilt)) {
        std::fprintf(stderr, "a link built from a read link does not check: %s\n", qPrintable(rebuilt));
        std::abort();
    }
    return 0;
}
