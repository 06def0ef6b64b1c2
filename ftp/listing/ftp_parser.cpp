/*
 * Parses one directory-listing line against an ordered list of patterns, and the first pattern
 * that fits fills the fields the getters return. In a pattern, a capital letter takes one
 * blank-separated token and a small letter takes one character. T, P, L, O, G, S, D and N name the
 * type, permissions, links, owner, group, size, date and name fields. Any other letter's text is
 * dropped. A final N collects the rest of the line. Size and date are then converted, and a failed
 * conversion refuses the pattern. Getters answer E_UNEXPECTED until a line has fitted.
 */
#include "ftp/listing/ftp_parser.h"

#include "ftp/base/ftp_strings.h"
#include "ftp/listing/listing_convert.h"
#include "platform/com/activation.h"

#include <QDate>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r') || c == QLatin1Char('\v') || c == QLatin1Char('\f');
}

void trimBlanks(QStringView& rest)
{
    while (!rest.isEmpty() && isBlank(rest.front()))
        rest = rest.mid(1);
    while (!rest.isEmpty() && isBlank(rest.back()))
        rest.chop(1);
}

// The token a capital letter takes: up to the first space, which goes with it.
QStringView takeToken(QStringView& rest)
{
    // Leading blanks are skipped here, so runs of spaces between tokens vanish. Only the single
    // space after the token is consumed; the next call trims the rest.
    trimBlanks(rest);
    const qsizetype space = rest.indexOf(QLatin1Char(' '));
    const QStringView token = space < 0 ? rest : rest.left(space);
    rest = space < 0 ? QStringView() : rest.mid(space + 1);
    return token;
}

// The character a small letter takes (both halves of a surrogate pair).
QStringView takeCharacter(QStringView& rest)
{
    const qsizetype length =
        rest.size() >= 2 && rest[0].isHighSurrogate() && rest[1].isLowSurrogate() ? 2 : 1;
    const QStringView character = rest.left(length);
    rest = rest.mid(length);
    return character;
}

void appendToken(QString& field, QStringView token)
{
    // Tokens of one field are joined by a single space. For example, DDD on "Jan   5  12:00" gives
    // "Jan 5 12:00".
    if (!field.isEmpty()) field += QLatin1Char(' ');
    field += token;
}

QString errorSource()
{
    // The parser class's ProgID names the error's source, with a fixed ProgID when the lookup
    // fails or gives nothing.
    QString progId;
    if (SUCCEEDED(ProgIDFromCLSID(CLSID_FTPParser, &progId)) && !progId.isEmpty()) return progId;
    return QStringLiteral("VYK.FTPParser.1");
}

} // namespace

CFTPParser::CFTPParser() : m_patterns(defaultPatterns())
{
    InitFtpStrings();
}

QStringList CFTPParser::defaultPatterns()
{
    // In "tPLOGSDDDN", t takes one character, so "drwxr-xr-x" gives type "d" and permissions
    // "rwxr-xr-x". "N" alone fits any line that has a non-blank character.
    return {QStringLiteral("tPLOGSDDDN"), QStringLiteral("tPLSDDDN"), QStringLiteral("DDSN"),
            QStringLiteral("DDTN"), QStringLiteral("N")};
}

CFTPParser::Attempt CFTPParser::attempt(const QString& pattern)
{
    // Fields are reset on each attempt, so a refused pattern leaves nothing behind for the next
    // one.
    m_fields = Fields{};
    if (m_dirItem.isEmpty() || pattern.isEmpty()) return Attempt::NotTried;
    QStringView rest(m_dirItem);
    qsizetype position = 0;
    // The loop stops when the pattern or the line runs out. Pattern letters left over once the
    // line ends are not required, so only the name decides the fit.
    while (position < pattern.size() && !rest.isEmpty()) {
        const char16_t letter = pattern[position].unicode();
        const bool capital = letter >= u'A' && letter <= u'Z';
        const bool small = letter >= u'a' && letter <= u'z';
        const QStringView part = capital ? takeToken(rest) : takeCharacter(rest);
        // A part is empty only when the rest of the line is all blanks.
        if (part.isEmpty()) return Attempt::Refused;
        // "->" ends a symlink's name. With a final N, "a b -> c" collects "a b"; the arrow is not
        // appended and moves the position past the pattern's end, so the target is dropped.
        const bool arrow = capital && part == QLatin1String("->");
        QString* field = nullptr;
        // A small letter selects the same field as its capital. Anything else selects no field.
        switch (capital ? letter : small ? char16_t(letter - u'a' + u'A') : u'\0') {
        case u'T':
            field = &m_fields.typeText;
            break;
        case u'P':
            field = &m_fields.permissions;
            break;
        case u'L':
            field = &m_fields.links;
            break;
        case u'O':
            field = &m_fields.owner;
            break;
        case u'G':
            field = &m_fields.group;
            break;
        case u'S':
            field = &m_fields.sizeText;
            break;
        case u'D':
            field = &m_fields.dateText;
            break;
        case u'N':
            field = &m_fields.name;
            break;
        default:
            break; // any other letter's token, any other character's character, is dropped
        }
        if (field && !(arrow && letter == u'N')) {
            if (capital)
                appendToken(*field, part);
            else
                *field += part;
        }
        const bool collecting = letter == u'N' && position == pattern.size() - 1 && !arrow;
        if (!collecting) ++position;
    }
    return m_fields.name.isEmpty() || !convertFields() ? Attempt::Refused : Attempt::Fitted;
}

bool CFTPParser::convertFields()
{
    if (!m_fields.dateText.isEmpty()) {
        const auto date = ftp::listingDate(m_fields.dateText, QDate::currentDate().year());
        if (!date) return false;
        m_fields.date = *date;
    }
    if (!m_fields.sizeText.isEmpty()) {
        const auto size = ftp::listingSize(m_fields.sizeText);
        if (!size) return false;
        m_fields.size = LONG(*size); // 2^31 and above read negative, as the 32 bits they are
    }
    const QString& type = m_fields.typeText;
    // "d" or "<dir>" (any case) gives a directory, and "l" a link. Any other non-empty text, such
    // as "-", gives a file, and an empty one Unknown.
    if (type.compare(QLatin1String("d"), Qt::CaseInsensitive) == 0 ||
        type.compare(QLatin1String("<dir>"), Qt::CaseInsensitive) == 0)
        m_fields.type = FileTypeDirectory;
    else if (type.compare(QLatin1String("l"), Qt::CaseInsensitive) == 0)
        m_fields.type = FileTypeLink;
    else
        m_fields.type = type.isEmpty() ? FileTypeUnknown : FileTypeFile;
    return true;
}

HRESULT CFTPParser::get_DirItem(QString* pVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (!pVal) return E_POINTER;
    *pVal = m_dirItem;
    return S_OK;
}

HRESULT CFTPParser::put_DirItem(const QString& newVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    m_dirItem = newVal;
    // An empty line is refused before any pattern is tried, and m_valid keeps its earlier value.
    if (m_dirItem.isEmpty()) return E_INVALIDARG;
    m_valid = false;
    // The parse error is reported only when some pattern was tried and refused. With no patterns,
    // E_FAIL comes without a report.
    bool refused = false;
    for (const QString& pattern : std::as_const(m_patterns)) {
        const Attempt result = attempt(pattern);
        if (result == Attempt::Fitted) {
            m_valid = true;
            return S_OK;
        }
        refused = refused || result == Attempt::Refused;
    }
    if (refused) platform::reportError(E_FAIL, errorSource(), FtpString(IDS_FTPPARSER_PARSE_ERROR));
    return E_FAIL;
}

// Shared by the text getters: each hands over its field only after a line has fitted.
HRESULT CFTPParser::readText(QString* out, const QString& field) const
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (!out) return E_POINTER;
    if (!m_valid) return E_UNEXPECTED;
    *out = field;
    return S_OK;
}

HRESULT CFTPParser::get_Size(LONG* pVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (!pVal) return E_POINTER;
    if (!m_valid) return E_UNEXPECTED;
    *pVal = m_fields.size;
    return S_OK;
}

HRESULT CFTPParser::get_Name(QString* pVal)
{
    return readText(pVal, m_fields.name);
}

HRESULT CFTPParser::get_Owner(QString* pVal)
{
    return readText(pVal, m_fields.owner);
}

HRESULT CFTPParser::get_Group(QString* pVal)
{
    return readText(pVal, m_fields.group);
}

HRESULT CFTPParser::get_Permissions(QString* pVal)
{
    return readText(pVal, m_fields.permissions);
}

HRESULT CFTPParser::get_Links(QString* pVal)
{
    return readText(pVal, m_fields.links);
}

HRESULT CFTPParser::get_Date(DATE* pVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (!pVal) return E_POINTER;
    if (!m_valid) return E_UNEXPECTED;
    // The negated test also catches NaN, so a negative or NaN date gives E_FAIL.
    if (!(m_fields.date >= 0)) return E_FAIL;
    *pVal = m_fields.date;
    return S_OK;
}

HRESULT CFTPParser::get_Type(LONG* pVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (!pVal) return E_POINTER;
    if (!m_valid) return E_UNEXPECTED;
    *pVal = m_fields.type;
    return S_OK;
}

HRESULT CFTPParser::get_NumberOfPatterns(SHORT* pVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (!pVal) return E_POINTER;
    *pVal = SHORT(m_patterns.size());
    return S_OK;
}

HRESULT CFTPParser::get_Pattern(SHORT nPattern, QString* pVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (!pVal) return E_POINTER;
    if (!patternInRange(nPattern)) return E_INVALIDARG;
    *pVal = m_patterns[nPattern];
    return S_OK;
}

HRESULT CFTPParser::put_Pattern(SHORT nPattern, const QString& newVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (newVal.isEmpty() || !patternInRange(nPattern)) return E_INVALIDARG;
    m_patterns[nPattern] = newVal;
    return S_OK;
}

HRESULT CFTPParser::AddPattern(const QString& bstrPattern)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    // The cap of 0x7FFF patterns keeps every index and the count within SHORT.
    if (bstrPattern.isEmpty() || m_patterns.size() >= 0x7FFF) return E_INVALIDARG;
    m_patterns.append(bstrPattern);
    return S_OK;
}

HRESULT CFTPParser::DeletePattern(SHORT nPattern)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (!patternInRange(nPattern)) return E_INVALIDARG;
    m_patterns.removeAt(nPattern);
    return S_OK;
}
