#include "frame/links/hyperlink_request.h"

#include "frame/links/frame_codes.h"
#include "frame/links/link_dates.h"
#include "shared/credentials/credential_key.h"

#include <QStringDecoder>

namespace {

const QString kScheme = QStringLiteral("vyk://");
// Replaced by a blank both before BuildHyperlink computes the CRC and before ParseOnce parses, so
// both sides check the same text.
constexpr char16_t kNoBreakSpace = 0x00A0;
// Only this many characters of the check value are read.
constexpr qsizetype kCheckValueDigits = 8;

// Accepts ASCII hex digits only, in either case; anything else gives -1, which callers use to stop
// or refuse.
int HexDigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

// The hexadecimal number at the start of the text, read up to its first character that is no digit.
std::uint32_t LeadingHexNumber(const QString& text)
{
    std::uint32_t number = 0;
    for (const QChar c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) break;
        // For example "1a2bzz" gives 0x1A2B, because the "z" stops the loop. CheckValue passes at
        // most kCheckValueDigits characters, so the value fits in 32 bits.
        number = number << 4 | std::uint32_t(digit);
    }
    return number;
}

// The position of a "%XX" escape at or after from, or -1.
qsizetype FindPercentEscape(const QString& text, qsizetype from)
{
    for (qsizetype at = text.indexOf(u'%', from); at >= 0; at = text.indexOf(u'%', at + 1)) {
        // A "%" needs two hex digits after it. A "%4" at the end of the text or a "%zz" is
        // skipped, and the search goes on from the next character.
        if (at + 2 < text.size() && HexDigitValue(text[at + 1]) >= 0 && HexDigitValue(text[at + 2]) >= 0)
            return at;
    }
    return -1;
}

// The text with its "%XX" escapes decoded; each run of escapes is read as UTF-8 when it is valid UTF-8 (as
// desktops and browsers write them), else as Windows-1252.
QString DecodePercentEscapes(const QString& text)
{
    QString decoded;
    qsizetype copied = 0;
    // Each search resumes at copied, the end of the last run, so the text between runs is copied
    // as it stands.
    for (qsizetype at = FindPercentEscape(text, 0); at >= 0; at = FindPercentEscape(text, copied)) {
        decoded += QStringView(text).mid(copied, at - copied);
        QByteArray run;
        // Consecutive escapes form one run, so a multi-byte UTF-8 sequence such as "%C3%A9"
        // decodes to one character.
        while (at + 2 < text.size() && text[at] == u'%' && HexDigitValue(text[at + 1]) >= 0 &&
               HexDigitValue(text[at + 2]) >= 0) {
            run.append(char(HexDigitValue(text[at + 1]) << 4 | HexDigitValue(text[at + 2])));
            at += 3;
        }
        // A fresh decoder for each run keeps one run's error state out of the next.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString runText = utf8(run);
        // For example "%E9" alone is not valid UTF-8, so it is read as Windows-1252 instead.
        decoded += utf8.hasError() ? FromWindows1252(run) : runText;
        copied = at;
    }
    decoded += QStringView(text).mid(copied);
    return decoded;
}

// A member's value as the argument parser reads it back: a backslash and a double quote are escaped with a
// backslash; "?", "=" and an "&" that would start "&quot;" or "&nbsp;" (which the reader replaces before it
// checks) stand in double quotes.
QString EscapeLinkValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (qsizetype at = 0; at < value.size(); ++at) {
        const QChar c = value[at];
        const QStringView rest = QStringView(value).mid(at);
        if (c == u'\\' || c == u'"') {
            escaped += u'\\';
            escaped += c;
        } else if (c == u'?' || c == u'=' ||
                   (c == u'&' && (rest.startsWith(u"&quot;") || rest.startsWith(u"&nbsp;")))) {
            // For example "a=b" is written a"="b. The parser drops the quotes and keeps the "=" in
            // the value instead of ending the value there.
            escaped += u'"';
            escaped += c;
            escaped += u'"';
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

// Delegates, so both constructors build the cipher from a key and then Reset.
CHyperlinkRequest::CHyperlinkRequest() : CHyperlinkRequest(ReadLinkCredentialKey()) {}

CHyperlinkRequest::CHyperlinkRequest(const QByteArray& credentialKey) : m_credentials(credentialKey)
{
    Reset();
}

CHyperlinkRequest::~CHyperlinkRequest() = default;

void CHyperlinkRequest::Reset()
{
    m_location = {};
    m_path = {};
    m_date = {};
    m_position = {};
    m_start = {};
    m_end = {};
    // Parser() returns null until the next parse.
    m_parser.reset();
    m_problem = LinkProblem::None;
}

void CHyperlinkRequest::SetLocation(const QString& location)
{
    m_location.Set(location);
}
void CHyperlinkRequest::SetPath(const QString& path)
{
    m_path.Set(path);
}
void CHyperlinkRequest::SetDate(DATE date)
{
    m_date.Set(date);
}
void CHyperlinkRequest::SetStart(DATE start)
{
    m_start.Set(start);
}
void CHyperlinkRequest::SetEnd(DATE end)
{
    m_end.Set(end);
}
void CHyperlinkRequest::SetPosition(DATE position)
{
    m_position.Set(position);
}

QString CHyperlinkRequest::EncipherPathCredentials(const QString& path) const
{
    return m_credentials.EncipherPath(path);
}

QString CHyperlinkRequest::DecipherPathCredentials(const QString& path) const
{
    return m_credentials.DecipherPath(path);
}

QString CHyperlinkRequest::BuildHyperlink() const
{
    QString text = kScheme;
    if (m_location.present) text += QStringLiteral("?location=") + EscapeLinkValue(m_location.value);
    if (m_date.present) text += QStringLiteral("?date=") + FormatLinkDate(m_date.value);
    // The path is enciphered before it is escaped, so the check covers the enciphered form.
    if (m_path.present)
        text += QStringLiteral("?path=") + EscapeLinkValue(EncipherPathCredentials(m_path.value));
    if (m_start.present) text += QStringLiteral("?start=") + FormatLinkTime(m_start.value);
    if (m_end.present) text += QStringLiteral("?end=") + FormatLinkTime(m_end.value);
    if (m_position.present) text += QStringLiteral("?position=") + FormatLinkTime(m_position.value);
    // Only the scheme was written, meaning no member is set, so there is no link and no check
    // value.
    if (text.size() == kScheme.size()) return QString();

    // ParseOnce makes the same replacement before CheckValue, so both compute the CRC over the
    // same characters.
    text.replace(QChar(kNoBreakSpace), QLatin1Char(' '));
    // Written in lower-case hex without leading zeros, so 0x0000ABCD becomes "abcd".
    // LeadingHexNumber reads either case back.
    return text + QStringLiteral("?Data=") + QString::number(m_crc.Compute(text), 16);
}

bool CHyperlinkRequest::ParseHyperlink(QString& text)
{
    // TooLong stands unless the length test passes; the length is that of the text as given.
    LinkProblem problem = LinkProblem::TooLong;
    if (text.size() <= kMaxLinkLength) {
        problem = ParseOnce(text);
        if (problem == LinkProblem::None) return true;
        // The text is retried only when it holds at least one valid escape. The decoded copy
        // starts from the text that the first ParseOnce already normalized.
        if (FindPercentEscape(text, 0) >= 0) {
            QString decoded = DecodePercentEscapes(text);
            const LinkProblem decodedProblem = ParseOnce(decoded);
            if (decodedProblem == LinkProblem::None) {
                // The caller's text takes the decoded form only when that reading passed.
                text = decoded;
                return true;
            }
            // An escaped "?Data=" shows only once decoded.
            if (problem == LinkProblem::NoCheckValue) problem = decodedProblem;
        }
    }
    // Clears whatever the last ParseOnce set, so a refused text leaves no members set.
    Reset();
    m_problem = problem;
    return false;
}

LinkProblem CHyperlinkRequest::ParseOnce(QString& text)
{
    Reset();
    // These replacements run before parsing and before CheckValue, so the CRC is taken over the
    // replaced text. EscapeLinkValue quotes the "&" of a literal "&quot;", which leaves it
    // untouched here.
    text.replace(QChar(kNoBreakSpace), QLatin1Char(' '));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));

    m_parser = CArgumentParser::Create(text);
    if (!m_parser) return LinkProblem::NoCheckValue;
    const LinkProblem problem = CheckValue(text);
    // Members are read only after the check passes, so a text whose check fails sets nothing.
    if (problem == LinkProblem::None) ReadMembers();
    return problem;
}

LinkProblem CHyperlinkRequest::CheckValue(const QString& text) const
{
    bool found = false;
    const QString checkValue = m_parser->GetValue(QStringLiteral("Data"), &found);
    if (!found) return LinkProblem::NoCheckValue;
    // Only the first eight characters count, and reading stops at the first character that is not
    // a digit. For example "abcd1234ff" checks as 0xABCD1234 and "12g" as 0x12.
    const std::uint32_t expected = LeadingHexNumber(checkValue.left(kCheckValueDigits));

    // The scheme is matched in any case and anywhere in the text, and any text before it is left
    // out of the check. The checked text ends at the last "?", which in a text from BuildHyperlink
    // is the one before "Data=".
    const qsizetype scheme = text.indexOf(kScheme, 0, Qt::CaseInsensitive);
    const qsizetype lastQuestionMark = text.lastIndexOf(u'?');
    if (scheme < 0 || lastQuestionMark < scheme + kScheme.size()) return LinkProblem::CheckValueDiffers;
    // A browser may add a slash after the scheme; the check leaves one out.
    qsizetype rest = scheme + kScheme.size();
    if (rest < lastQuestionMark && text[rest] == u'/') ++rest;
    const QString checked = text.mid(scheme, kScheme.size()) + text.mid(rest, lastQuestionMark - rest);
    return m_crc.Compute(checked) == expected ? LinkProblem::None : LinkProblem::CheckValueDiffers;
}

void CHyperlinkRequest::ReadMembers()
{
    bool found = false;
    // Keys are looked up in any ASCII case, so "Location" finds the "location" that BuildHyperlink
    // writes.
    const QString location = m_parser->GetValue(QStringLiteral("Location"), &found);
    if (found) m_location.Set(location);
    const QString path = m_parser->GetValue(QStringLiteral("Path"), &found);
    // Deciphered here, so the member holds its credentials in plain, as SetPath takes them.
    if (found) m_path.Set(DecipherPathCredentials(path));

    const struct {
        const char* key;
        Member<DATE>& member;
    } dates[] = {{"Date", m_date}, {"Position", m_position}, {"Start", m_start}, {"End", m_end}};
    for (const auto& d : dates) {
        const QString value = m_parser->GetValue(QLatin1String(d.key), &found);
        if (!found) continue;
        // A value that ReadLinkDate cannot read leaves its member unset but does not fail the
        // parse.
        if (const auto date = ReadLinkDate(value)) d.member.Set(*date);
    }
}

namespace {

template <class T> bool CopyOut(const T& value, bool present, T* out)
{
    // Returns false for a null out pointer even when the member is set.
    if (!present || !out) return false;
    *out = value;
    return true;
}

} // namespace

bool CHyperlinkRequest::GetLocation(QString* location) const
{
    return CopyOut(m_location.value, m_location.present, location);
}
bool CHyperlinkRequest::GetPath(QString* path) const
{
    return CopyOut(m_path.value, m_path.present, path);
}
bool CHyperlinkRequest::GetDate(DATE* date) const
{
    return CopyOut(m_date.value, m_date.present, date);
}
bool CHyperlinkRequest::GetStart(DATE* start) const
{
    return CopyOut(m_start.value, m_start.present, start);
}
bool CHyperlinkRequest::GetEnd(DATE* end) const
{
    return CopyOut(m_end.value, m_end.present, end);
}
bool CHyperlinkRequest::GetPosition(DATE* position) const
{
    return CopyOut(m_position.value, m_position.present, position);
}

HRESULT ReadLinkRequest(QString& text, CHyperlinkRequest& request, LinkProblem* problem)
{
    QString location;
    DATE date = 0;
    LinkProblem found = LinkProblem::None;
    // The checks run in this order, and only the first one that fails is reported.
    if (!request.ParseHyperlink(text))
        found = request.Problem();
    else if (!request.GetLocation(&location))
        found = LinkProblem::NoLocation;
    else if (!request.GetDate(&date))
        found = LinkProblem::NoDate;
    if (problem) *problem = found;
    if (found == LinkProblem::None) return S_OK;
    // Also clears a text that ParseHyperlink had accepted but that lacks a location or a day.
    // *problem is written before this.
    request.Reset();
    return VYK_E_FRAME_LINK_INCOMPLETE;
}
