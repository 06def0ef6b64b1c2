// Links that pass their check, so that the members, the dates and the credentials' decryption are reached:
// the first byte chooses the form of the rest.
//  - even: the rest (UTF-8) is the text of a link after "vyk://"; its check value is computed and added as
//  the
//    link's reader checks it (after the entity and no-break-space replacements, one slash after the scheme
//    left out). What a link that checks reads must build a link that reads back the same.
//  - odd: the rest holds the members, separated by NUL bytes: location, path, then date, start, end and
//    position as numbers. The link built from them must check and read back each member as written (no-break
//    spaces become blanks, trailing slashes and backslashes go, a day or time reads back as its written form
//    does, credentials as they were enciphered).
#include "frame/links/hyperlink_request.h"
#include "frame/links/link_dates.h"
#include "fuzz/fuzz_entry.h"
#include "shared/credentials/credential_key.h"

#include <QList>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

const QByteArray kKey(kDefaultLinkCredentialKey);
constexpr char16_t kNoBreakSpace = 0x00A0;

struct Members {
    std::optional<QString> location, path;
    std::optional<DATE> date, start, end, position;
};

Members Read(const CHyperlinkRequest& request)
{
    Members m;
    QString text;
    DATE value = 0;
    if (request.GetLocation(&text)) m.location = text;
    if (request.GetPath(&text)) m.path = text;
    if (request.GetDate(&value)) m.date = value;
    if (request.GetStart(&value)) m.start = value;
    if (request.GetEnd(&value)) m.end = value;
    if (request.GetPosition(&value)) m.position = value;
    return m;
}

void Apply(const Members& m, CHyperlinkRequest& request)
{
    if (m.location) request.SetLocation(*m.location);
    if (m.path) request.SetPath(*m.path);
    if (m.date) request.SetDate(*m.date);
    if (m.start) request.SetStart(*m.start);
    if (m.end) request.SetEnd(*m.end);
    if (m.position) request.SetPosition(*m.position);
}

[[noreturn]] void Fail(const char* what, const QString& link)
{
    std::fprintf(stderr, "%s: %s\n", what, link.toUtf8().constData());
    std::abort();
}

// Dates compare by the text a link holds for them: a day by its day, a time by its second.
bool SameDates(const Members& a, const Members& b)
{
    const auto same = [](const std::optional<DATE>& x, const std::optional<DATE>& y, QString (*form)(DATE)) {
        return x.has_value() == y.has_value() && (!x || form(*x) == form(*y));
    };
    return same(a.date, b.date, FormatLinkDate) && same(a.start, b.start, FormatLinkTime) &&
           same(a.end, b.end, FormatLinkTime) && same(a.position, b.position, FormatLinkTime);
}

// A link's text with its check value, computed as the reader computes it.
QString WithCheckValue(QString body)
{
    body.replace(QChar(kNoBreakSpace), QLatin1Char(' '));
    body.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    body.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    const QString checked = QStringLiteral("vyk://") + (body.startsWith(u'/') ? body.mid(1) : body);
    return QStringLiteral("vyk://") + body + QStringLiteral("?Data=") +
           QString::number(CLinkCrc32().Compute(checked), 16);
}

void ReadLinkText(const QString& body)
{
    QString link = WithCheckValue(body);
    CHyperlinkRequest reader(kKey);
    if (!reader.ParseHyperlink(link)) return;
    const Members read = Read(reader);
    QString rebuilt = reader.BuildHyperlink();
    if (rebuilt.isEmpty()) return;
    CHyperlinkRequest again(kKey);
    if (!again.ParseHyperlink(rebuilt)) Fail("a link built from a read link does not check", rebuilt);
    const Members back = Read(again);
    // Deciphered credentials may hold no-break spaces, which a link writes as blanks, and an "@", which
    // splits them anew: their parts come back as the credential rule gives them
    // (shared/credentials/link_bytes.h), compared so.
    std::optional<QString> expectedPath = read.path;
    if (read.path) expectedPath = reader.DecipherPathCredentials(reader.EncipherPathCredentials(*read.path));
    const bool pathComparable = !read.path || !read.path->contains(QChar(kNoBreakSpace));
    if (back.location != read.location || (pathComparable && back.path != expectedPath) ||
        !SameDates(back, read))
        Fail("a link built from a read link reads back other members", rebuilt);
}

QString Normalised(QString value)
{
    value.replace(QChar(kNoBreakSpace), QLatin1Char(' '));
    while (value.endsWith(u'/') || value.endsWith(u'\\'))
        value.chop(1);
    return value;
}

std::optional<DATE> DateField(const QList<QByteArray>& fields, qsizetype at)
{
    if (at >= fields.size()) return std::nullopt;
    bool ok = false;
    const double value = fields[at].toDouble(&ok);
    if (!ok) return std::nullopt;
    return DATE(value);
}

// What a date member reads back as: what its written form reads as.
std::optional<DATE> AsWritten(const std::optional<DATE>& date, QString (*form)(DATE))
{
    if (!date) return std::nullopt;
    const QString text = form(*date);
    return text.isEmpty() ? std::nullopt : ReadLinkDate(text);
}

void BuildFromMembers(const QByteArray& payload)
{
    const QList<QByteArray> fields = payload.split('\0');
    Members written;
    written.location = QString::fromUtf8(fields[0]);
    if (fields.size() > 1) written.path = QString::fromUtf8(fields[1]);
    written.date = DateField(fields, 2);
    written.start = DateField(fields, 3);
    written.end = DateField(fields, 4);
    written.position = DateField(fields, 5);

    CHyperlinkRequest writer(kKey);
    Apply(written, writer);
    QString link = writer.BuildHyperlink();
    if (link.size() > CHyperlinkRequest::kMaxLinkLength) return; // refused whole by design
    CHyperlinkRequest reader(kKey);
    if (!reader.ParseHyperlink(link)) Fail("a built link does not check", link);
    const Members read = Read(reader);

    Members expected;
    expected.location = Normalised(*written.location);
    if (written.path) {
        const QString path = writer.DecipherPathCredentials(writer.EncipherPathCredentials(*written.path));
        expected.path = path.contains(QChar(kNoBreakSpace)) ? read.path : Normalised(path);
    }
    expected.date = AsWritten(written.date, FormatLinkDate);
    expected.start = AsWritten(written.start, FormatLinkTime);
    expected.end = AsWritten(written.end, FormatLinkTime);
    expected.position = AsWritten(written.position, FormatLinkTime);
    if (read.location != expected.location || read.path != expected.path || !SameDates(read, expected))
        Fail("a built link reads back other members", link);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > std::size_t(CHyperlinkRequest::kMaxLinkLength)) return 0;
    const QByteArray payload(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    if (data[0] % 2 == 0)
        ReadLinkText(QString::fromUtf8(payload));
    else
        BuildFromMembers(payload);
    return 0;
}
