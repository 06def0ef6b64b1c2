/*
 * Turns SYSTEMTIME, FILETIME and DATE values into display text by walking the pictures of the
 * current default locale token by token. NextPictureToken splits a picture into quoted literals
 * and runs of one repeated character. writePicture maps each run to a field of the time, and
 * FormatNumericDateTime and FormatTimeFields do the same with narrower rules. FormatSystemTime
 * picks and trims a picture by style, while FormatDateTime and FormatFileTime convert first and
 * use an all-zero time when conversion fails. Pictures, separators and names are read through
 * localeInfo at each call, so the text follows whatever locale is the default then.
 */
#include "shared/time/date_time_format.h"

#include "platform/locale/locale_info.h"

using namespace platform;

namespace {

// Only a run of exactly two letters pads to two digits; a run of one, or of three or more, writes
// the plain number.
QString number(int value, int tokenLength)
{
    return FormatNumber(value, tokenLength == 2);
}

int twelveHour(int hour)
{
    // Maps 0 to 12 and 13–23 to 1–11, while 1–12 stay as they are; for example, 14 gives 2 and 12
    // stays 12.
    if (hour == 0) return 12;
    return hour > 12 ? hour - 12 : hour;
}

// The picture without the seconds and the separator before them.
QString withoutSeconds(QString picture)
{
    const int first = int(picture.indexOf(u's'));
    if (first < 0) return picture;
    const int last = int(picture.lastIndexOf(u's'));
    // Steps back by the separator's length without checking those characters. For "h:mm:ss tt"
    // with ":", the first s is at 5, so from is 4 and the characters 4–6 go, leaving "h:mm tt";
    // max(0, …) keeps a picture that starts with s in range.
    const int from = std::max(0, first - int(localeInfo(LOCALE_STIME).size()));
    picture.remove(from, last + 1 - from);
    return picture;
}

// The picture without quoted literals; an unclosed quote cuts the picture there.
QString withoutLiterals(const QString& picture)
{
    QString out;
    for (int i = 0; i < picture.size(); ++i) {
        if (picture[i] != u'\'') {
            out += picture[i];
            continue;
        }
        // The loop's ++i then steps past the closing quote, so the literal and both quotes vanish;
        // a doubled quote "''" is an empty literal and vanishes as well.
        const int close = int(picture.indexOf(u'\'', i + 1));
        if (close < 0) break;
        i = close;
    }
    return out;
}

QString writePicture(const SYSTEMTIME& t, QString picture, bool duration)
{
    QString out;
    for (;;) {
        const QString token = NextPictureToken(picture);
        if (token.isEmpty()) break;
        const int n = int(token.size());
        switch (token[0].unicode()) {
        case u'\'':
            // Drops the opening quote that NextPictureToken keeps on literal tokens.
            out += token.mid(1);
            break;
        case u'H':
            // For durations, each day past the first adds 24 hours, and a day of 0 counts as 1.
            // Day 2 at 03:04:05 gives 3 + 24 = 27.
            out += number(duration ? t.wHour + 24 * (std::max(1, int(t.wDay)) - 1) : t.wHour, n);
            break;
        case u'h':
            out += number(twelveHour(t.wHour), n);
            break;
        case u'm':
            out += number(t.wMinute, n);
            break;
        case u's':
            out += number(t.wSecond, n);
            break;
        case u'M':
            // Three letters give the abbreviated name, four give the long name, and five or more
            // also give the abbreviated one; when the locale has no name, the token itself is
            // written.
            if (n > 2) {
                QString name;
                out += MonthName(t.wMonth, n == 4, name) ? name : token;
            } else {
                out += number(t.wMonth, n);
            }
            break;
        case u'd':
            if (n > 2) {
                QString name;
                // wDayOfWeek counts Sunday as 0, while DayName counts Sunday as 1.
                out += DayName(t.wDayOfWeek + 1, n == 4, name) ? name : token;
            } else {
                out += number(t.wDay, n);
            }
            break;
        case u't': {
            // Picks one designator for hours 0–11 and the other for 12–23; a single t keeps only
            // its first character.
            const QString designator = localeInfo(t.wHour < 12 ? LOCALE_S1159 : LOCALE_S2359);
            out += n == 1 ? designator.left(1) : designator;
            break;
        }
        case u'y':
            // Three or more y write the whole year. One or two y write the year modulo 100, so
            // 2026 gives "26" and 2005 with "y" gives "5".
            out += n > 2 ? QString::number(t.wYear) : number(t.wYear % 100, n);
            break;
        default:
            // Separators and letters without a field are copied as the whole run.
            out += token;
            break;
        }
    }
    return out;
}

} // namespace

QString FormatNumber(int value, bool twoDigits)
{
    // The width of 2 pads but never cuts, so 123 stays "123".
    return twoDigits ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')) : QString::number(value);
}

bool DayName(int day, bool longName, QString& name)
{
    name.clear();
    if (day < 1 || day > 7) return false;
    // Day 1 is Sunday, the seventh of the locale's names.
    const LCTYPE index = LCTYPE(day == 1 ? 6 : day - 2);
    name = localeInfo((longName ? LOCALE_SDAYNAME1 : LOCALE_SABBREVDAYNAME1) + index);
    // A locale with no name for that slot gives false along with an empty name.
    return !name.isEmpty();
}

bool MonthName(int month, bool longName, QString& name)
{
    name.clear();
    if (month < 1 || month > 12) return false;
    // Month 1 reads the first name constant, and later months read the constants that follow it.
    name = localeInfo((longName ? LOCALE_SMONTHNAME1 : LOCALE_SABBREVMONTHNAME1) + LCTYPE(month - 1));
    return !name.isEmpty();
}

QString NextPictureToken(QString& picture)
{
    if (picture.isEmpty()) return {};
    QString token;
    int i = 0;
    if (picture[0] == u'\'') {
        token = QStringLiteral("'");
        i = 1;
        while (i < picture.size()) {
            if (picture[i] == u'\'') {
                // A doubled quote inside a literal adds one quote and stays inside the literal.
                if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                    token += u'\'';
                    i += 2;
                    continue;
                }
                ++i; // the closing quote
                break;
            }
            token += picture[i++];
        }
    } else {
        const QChar c = picture[0];
        // Only the same character continues a run, so "Hh" gives two tokens.
        while (i < picture.size() && picture[i] == c)
            ++i;
        token = picture.left(i);
    }
    // Removes everything that was read, including a closing quote that the token does not hold.
    picture.remove(0, i);
    return token;
}

QString FormatSystemTime(const SYSTEMTIME& time, int style)
{
    switch (style) {
    case VYK_TIME:
        return writePicture(time, localeInfo(LOCALE_STIMEFORMAT), false);
    case VYK_TIME_NO_SECONDS:
        return writePicture(time, withoutSeconds(localeInfo(LOCALE_STIMEFORMAT)), false);
    case VYK_LONG_DATE:
        return writePicture(time, localeInfo(LOCALE_SLONGDATE), false);
    case VYK_SHORT_DATE:
        return writePicture(time, localeInfo(LOCALE_SSHORTDATE), false);
    case VYK_DURATION: {
        const QString separator = localeInfo(LOCALE_STIME);
        // An unpadded hour followed by two-digit minutes and seconds, joined by the locale's time
        // separator.
        return writePicture(time, QStringLiteral("H%1mm%1ss").arg(separator), true);
    }
    case VYK_LONG_DATE_TIME:
        return writePicture(time, localeInfo(LOCALE_SLONGDATE) + u' ' + localeInfo(LOCALE_STIMEFORMAT),
                            false);
    case VYK_SHORT_DATE_TIME:
        return writePicture(
            time, localeInfo(LOCALE_SSHORTDATE) + u' ' + withoutSeconds(localeInfo(LOCALE_STIMEFORMAT)),
            false);
    case VYK_NUMERIC_DATE_TIME:
        // The 14 cuts the numeric text to its first 14 characters.
        return FormatNumericDateTime(time, 14);
    case VYK_CLOCK:
        return FormatClockText(time);
    default:
        return {};
    }
}

QString FormatDateTime(DATE date, int style)
{
    SYSTEMTIME st;
    // A failed conversion formats an all-zero time, so a short date such as M/d/yyyy reads
    // "0/0/0".
    if (!variantTimeToSystemTime(date, st)) st = SYSTEMTIME{};
    return FormatSystemTime(st, style);
}

QString FormatFileTime(const FILETIME& time, int style)
{
    SYSTEMTIME st;
    if (!fileTimeToSystemTime(time, st)) st = SYSTEMTIME{};
    return FormatSystemTime(st, style);
}

QString FormatNumericDateTime(const FILETIME& time, int maxLength)
{
    SYSTEMTIME st;
    if (!fileTimeToSystemTime(time, st)) st = SYSTEMTIME{};
    return FormatNumericDateTime(st, maxLength);
}

QString FormatNumericDateTime(const SYSTEMTIME& t, int maxLength)
{
    // Literals are stripped before tokenising, so quoted text never reaches the numeric form. The
    // date comes first, then a blank, then the time.
    QString picture = withoutLiterals(localeInfo(LOCALE_SSHORTDATE)) + u' ';
    QString timePicture = withoutSeconds(withoutLiterals(localeInfo(LOCALE_STIMEFORMAT)));
    // Removes the AM/PM run, and the separator just before it when that separator matches
    // LOCALE_STIME in any case. For "h:mm tt", a blank comes before the t, so only "tt" goes and
    // the blank is left for the chop below.
    const int firstT = int(timePicture.indexOf(u't'));
    if (firstT >= 0) {
        const int lastT = int(timePicture.lastIndexOf(u't'));
        const QString separator = localeInfo(LOCALE_STIME);
        int from = firstT;
        const int sepLength = int(separator.size());
        if (sepLength > 0 && firstT >= sepLength &&
            timePicture.mid(firstT - sepLength, sepLength).compare(separator, Qt::CaseInsensitive) == 0)
            from -= sepLength;
        timePicture.remove(from, lastT + 1 - from);
    }
    while (timePicture.endsWith(u' '))
        timePicture.chop(1);
    picture += timePicture;

    QString out;
    for (;;) {
        const QString token = NextPictureToken(picture);
        if (token.isEmpty()) break;
        // Any run of two or more counts as two digits, so "yyyy" gives two digits too.
        const bool two = token.size() >= 2;
        switch (token[0].unicode()) {
        case u'H':
            out += FormatNumber(t.wHour, two);
            break;
        case u'h':
            out += FormatNumber(twelveHour(t.wHour), two);
            break;
        case u'm':
            out += FormatNumber(t.wMinute, two);
            break;
        case u'M':
            out += FormatNumber(t.wMonth, two);
            break;
        case u'd':
            out += FormatNumber(t.wDay, two);
            break;
        case u'y':
            out += FormatNumber(t.wYear % 100, two);
            break;
        default:
            // Other runs write a single character, so a run of separators collapses to one.
            out += token[0];
            break;
        }
    }
    // A negative maxLength gives empty text.
    return out.left(std::max(0, maxLength));
}

int FormatTimeFields(const SYSTEMTIME& t, QString& fields, int maxChars)
{
    fields.clear();
    QString picture = localeInfo(LOCALE_STIMEFORMAT);
    // Stays 24-hour unless some h token appears. The AM/PM result is set before the room check, so
    // it holds even when no field fits.
    int result = VYK_CLOCK_24_HOUR;
    for (;;) {
        const QString token = NextPictureToken(picture);
        if (token.isEmpty()) break;
        int value;
        switch (token[0].unicode()) {
        case u'H':
            value = t.wHour;
            break;
        case u'h':
            value = twelveHour(t.wHour);
            result = t.wHour < 12 ? VYK_CLOCK_AM : VYK_CLOCK_PM;
            break;
        case u'm':
            value = t.wMinute;
            break;
        case u's':
            value = t.wSecond;
            break;
        default:
            // Separators, designators and literals are skipped and take no room.
            continue;
        }
        // Whole fields only: with maxChars 5, two fields use 4 characters and 4 + 2 > 5 stops the
        // loop.
        if (fields.size() + 2 > maxChars) break;
        // A two-letter run pads with '0', and any other run pads with a blank; for example, h at 9
        // o'clock gives " 9".
        fields += token.size() == 2 ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'))
                                    : QStringLiteral("%1").arg(value, 2, 10, QLatin1Char(' '));
    }
    return result;
}

QString FormatClockText(const SYSTEMTIME& time)
{
    QString fields;
    const int result = FormatTimeFields(time, fields, 6);
    // Pads with blanks to six characters when the picture gave fewer than three fields.
    fields = fields.leftJustified(6, u' ');
    // Only a 12-hour picture at a PM hour gets the leading quote. At 14:05:09 with "h:mm:ss" the
    // fields are " 20509", which gives "' 2:05:09".
    return (result == VYK_CLOCK_PM ? QStringLiteral("'") : QStringLiteral(" ")) + fields.mid(0, 2) + u':' +
           fields.mid(2, 2) + u':' + fields.mid(4, 2);
}
