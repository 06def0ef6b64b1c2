/*
 * Builds and checks the names of store files. A single character rule serves all of them: ASCII
 * letters and digits, the marks in kValidMarks, and "_" unless it is refused. FindInvalidNameChar
 * and SanitizeStoreName apply that rule. BuildStoreName joins the sanitised location, the
 * sanitised date text and the start in hexadecimal with "_". CheckLocationName reports the first
 * rule that a user's location breaks.
 */
#include "savers/disk/writer/store_names.h"

#include "interfaces/vyk_error_codes.h"
#include "shared/time/date_time_format.h"

namespace {

constexpr char16_t kValidMarks[] = u"!$`() +,-.=[]^'{}";

bool isValidNameChar(QChar c, bool refuseUnderscore)
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')) return true;
    if (u == u'_') return !refuseUnderscore;
    // The loop also visits the array's terminating zero, so the mark != 0 test stops a NUL
    // character in the text from counting as valid.
    for (const char16_t mark : kValidMarks) {
        if (mark != 0 && mark == u) return true;
    }
    return false;
}

} // namespace

int FindInvalidNameChar(const QString& text, bool refuseUnderscore)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isValidNameChar(text[i], refuseUnderscore)) return int(i);
    }
    return -1;
}

QString SanitizeStoreName(const QString& text)
{
    // "_" is refused here, so a sanitised part never holds the underscore that BuildStoreName puts
    // between parts. For example, "  Front_Desk#2 " becomes "Front-Desk-2".
    QString sanitised = text.trimmed();
    for (QChar& c : sanitised) {
        if (!isValidNameChar(c, true)) c = QLatin1Char('-');
    }
    return sanitised;
}

QString BuildStoreName(const QString& location, const FILETIME& start, bool withExtension)
{
    if (location.isEmpty() || (start.dwHighDateTime == 0 && start.dwLowDateTime == 0)) return {};
    // A location of blanks sanitises to nothing, which would make a name no reader takes for a store file.
    const QString place = SanitizeStoreName(location).left(VYK_MAX_LOCATION_LENGTH);
    if (place.isEmpty()) return {};
    const QString dateText = SanitizeStoreName(FormatNumericDateTime(start, VYK_STORE_DATE_TEXT_LENGTH));
    // Each 32-bit half is padded with zeros to 8 lower-case hexadecimal digits, high half first. A
    // high word of 0x1 and a low word of 0xAB give "00000001000000ab".
    QString name = place + QLatin1Char('_') + dateText + QLatin1Char('_') +
                   QStringLiteral("%1%2")
                       .arg(start.dwHighDateTime, 8, 16, QLatin1Char('0'))
                       .arg(start.dwLowDateTime, 8, 16, QLatin1Char('0'));
    if (withExtension) name += QStringLiteral(".wav");
    return name;
}

QString BuildStoreName(const QString& location, DATE start, bool withExtension)
{
    SYSTEMTIME time{};
    FILETIME fileTime{};
    // If either conversion fails, the result is the empty name, the same as for a zero start.
    if (!platform::variantTimeToSystemTime(start, time) || !platform::systemTimeToFileTime(time, fileTime))
        return {};
    return BuildStoreName(location, fileTime, withExtension);
}

HRESULT CheckLocationName(unsigned facility, const QString& location, QString* stored, QString* description)
{
    const HRESULT invalid = MakeVykError(facility, VYK_INVALID_LOCATION_NAME);
    // The length is checked before trimming, so blanks at either end count toward the 28
    // characters.
    if (location.size() > VYK_MAX_LOCATION_LENGTH) {
        if (description)
            *description =
                QStringLiteral("Location name is not valid. It must not be longer than 28 characters.");
        return invalid;
    }
    const QString trimmed = location.trimmed();
    if (const int at = FindInvalidNameChar(trimmed, true); at >= 0) {
        if (description)
            *description = QStringLiteral("The character \"%1\" is not legal for the Save As location name.  "
                                          "Choose another name.")
                               .arg(trimmed[at]);
        return invalid;
    }
    if (trimmed.startsWith(u'.')) {
        if (description)
            *description = QStringLiteral("Location name is not valid. It must not start with \".\".");
        return invalid;
    }
    // The trimmed text has passed the character check, so it is the same text SanitizeStoreName
    // would return for it.
    if (stored) *stored = trimmed;
    return S_OK;
}
