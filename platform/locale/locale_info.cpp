/*
 * Answers locale items requested by number from a QLocale, turning Qt date and time formats into
 * Windows-style pictures. localeInfo picks day and month names by number range and handles the
 * other items in a switch. The date and time pictures come from pictureFromQtFormat, which
 * rewrites a Qt format token by token. The separators and the 24-hour flag are then read back out
 * of those pictures by separatorAfter and a letter search.
 */
#include "platform/locale/locale_info.h"

namespace platform {

namespace {

// Each quote toggles the literal state, so a doubled quote toggles twice. An "a" inside 'at' is
// ignored, and "h 'a'" counts as a 24-hour format.
bool hasAmPm(const QString& format)
{
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && (c == u'A' || c == u'a'))
            return true;
    }
    return false;
}

// The first run of non-letters after the first token of one of the given letters.
QString separatorAfter(const QString& picture, const QString& letters, const QString& fallback)
{
    // "dd/MM/yyyy" with "dMy" skips to "dd", passes it and returns "/". "HH:mm" with "Hh" returns
    // ":". If no letter is found, or the token is followed at once by a letter, a quote or the
    // end, the result is the fallback.
    int i = 0;
    while (i < picture.size() && !letters.contains(picture[i]))
        ++i;
    while (i < picture.size() && letters.contains(picture[i]))
        ++i;
    const int start = i;
    // The run stops at a quote, so a quoted literal is never taken as a separator.
    while (i < picture.size() && !picture[i].isLetter() && picture[i] != u'\'')
        ++i;
    return i > start ? picture.mid(start, i - start) : fallback;
}

} // namespace

QString pictureFromQtFormat(const QString& format, bool expandYear)
{
    const bool twelveHour = hasAmPm(format);
    QString out;
    int i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'') {
            // A literal, copied with its quotes.
            int j = i + 1;
            while (j < format.size()) {
                if (format[j] == u'\'') {
                    // A doubled quote inside a literal is part of the text, not its end. An
                    // unclosed literal runs to the end of the format, and i then passes the size
                    // and ends the loop.
                    if (j + 1 < format.size() && format[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += format.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        // n counts the run of one letter: "dd" gives 2 and "yyyy" gives 4.
        int n = 1;
        while (i + n < format.size() && format[i + n] == c)
            ++n;
        if (c == u'A' || c == u'a') {
            out += QStringLiteral("tt");
            i += n;
            // Handles "AP" and "ap", so the P of the pair is not copied as a letter.
            if (i < format.size() && (format[i] == u'P' || format[i] == u'p')) ++i;
            continue;
        }
        // "HH:mm:ss.zzz" becomes "HH:mm:ss". Trimming stops at a letter or quote, so earlier
        // tokens stay intact.
        if (c == u't' || c == u'z') {
            // Time zone or milliseconds: dropped with the separator before them.
            while (!out.isEmpty() && !out.back().isLetter() && out.back() != u'\'')
                out.chop(1);
            i += n;
            continue;
        }
        // The 12- or 24-hour choice is made once for the whole format, and "HH" is copied
        // unchanged by the last branch.
        if (c == u'h')
            out += QString(n, twelveHour ? u'h' : u'H');
        else if (c == u'y' && expandYear && n == 2)
            out += QStringLiteral("yyyy");
        else
            out += format.mid(i, n);
        i += n;
    }
    // Trims the whitespace left where a dropped token stood at either end.
    return out.trimmed();
}

// Uses the default locale at call time.
QString localeInfo(LCTYPE type)
{
    return localeInfo(QLocale(), type);
}

QString localeInfo(const QLocale& locale, LCTYPE type)
{
    // Item 0x2C is index 2, giving dayName(3), Wednesday in Qt's Monday-based numbering.
    if (type >= LOCALE_SDAYNAME1 && type < LOCALE_SDAYNAME1 + 7)
        return locale.dayName(int(type - LOCALE_SDAYNAME1) + 1, QLocale::LongFormat);
    if (type >= LOCALE_SABBREVDAYNAME1 && type < LOCALE_SABBREVDAYNAME1 + 7)
        return locale.dayName(int(type - LOCALE_SABBREVDAYNAME1) + 1, QLocale::ShortFormat);
    if (type >= LOCALE_SMONTHNAME1 && type < LOCALE_SMONTHNAME1 + 12)
        return locale.standaloneMonthName(int(type - LOCALE_SMONTHNAME1) + 1, QLocale::LongFormat);
    if (type >= LOCALE_SABBREVMONTHNAME1 && type < LOCALE_SABBREVMONTHNAME1 + 12)
        return locale.standaloneMonthName(int(type - LOCALE_SABBREVMONTHNAME1) + 1, QLocale::ShortFormat);

    switch (type) {
    case LOCALE_SLIST:
        // A comma decimal point would clash with a comma list separator, so a semicolon is used
        // instead.
        return locale.decimalPoint() == QStringLiteral(",") ? QStringLiteral(";") : QStringLiteral(",");
    case LOCALE_SDECIMAL:
        return locale.decimalPoint();
    case LOCALE_STHOUSAND:
        return locale.groupSeparator();
    case LOCALE_SNEGATIVESIGN:
        return locale.negativeSign();
    case LOCALE_SSHORTDATE:
        return pictureFromQtFormat(locale.dateFormat(QLocale::ShortFormat), true);
    case LOCALE_SLONGDATE:
        return pictureFromQtFormat(locale.dateFormat(QLocale::LongFormat));
    case LOCALE_STIMEFORMAT:
        return pictureFromQtFormat(locale.timeFormat(QLocale::LongFormat));
    case LOCALE_SSHORTTIME:
        return pictureFromQtFormat(locale.timeFormat(QLocale::ShortFormat));
    case LOCALE_SDATE:
        // The separator is read from the expanded short-date picture, with "/" when none is found.
        return separatorAfter(localeInfo(locale, LOCALE_SSHORTDATE), QStringLiteral("dMy"),
                              QStringLiteral("/"));
    case LOCALE_STIME:
        return separatorAfter(localeInfo(locale, LOCALE_STIMEFORMAT), QStringLiteral("Hh"),
                              QStringLiteral(":"));
    case LOCALE_ITIME:
        // "1" means the time picture uses the 24-hour letter H.
        return localeInfo(locale, LOCALE_STIMEFORMAT).contains(u'H') ? QStringLiteral("1")
                                                                     : QStringLiteral("0");
    case LOCALE_S1159:
        return locale.amText();
    case LOCALE_S2359:
        return locale.pmText();
    case LOCALE_IFIRSTDAYOFWEEK:
        // Qt numbers Monday as 1, so Monday becomes "0" and Sunday "6".
        return QString::number(int(locale.firstDayOfWeek()) - 1);
    default:
        return {};
    }
}

} // namespace platform
