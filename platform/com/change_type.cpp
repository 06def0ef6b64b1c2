// Variant::changeType: the automation conversions among the Variant types.
//
// Numbers narrow with DISP_E_OVERFLOW when out of range; reals and currency round to integers half to even.
// Text is read and written in the user's locale (QLocale()): decimal separator, short date and time.
// BOOL is -1/0 as a number and "True"/"False" as text. EMPTY becomes 0, "", FALSE; NULL converts to nothing
// but itself and EMPTY. A DISPATCH value converts through its value property (DISPID_VALUE) unless
// VARIANT_NOVALUEPROP is given.
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/locale/system_time.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>

namespace {

bool isScalarType(VARTYPE vt)
{
    // Codes above VT_UINT are rejected, as is VT_VARIANT, so only plain scalars reach
    // convertScalar.
    return (vt <= VT_UINT && vt != 14 && vt != 15 && vt != VT_VARIANT);
}

bool isValidType(VARTYPE vt)
{
    if (vt & VT_BYREF) return false;
    // An array type is valid only if SafeArray supports its element type; changeType then still
    // refuses any array conversion between differing types.
    if (vt & VT_ARRAY) return platform::SafeArray::supportsElementType(VARTYPE(vt & ~VT_ARRAY));
    return isScalarType(vt);
}

// A numeric value in the widest form that holds it exactly.
struct Number {
    // Only one payload field is meaningful per kind: Signed and Currency use i, Unsigned uses u,
    // Real uses d; a Currency i is scaled by 10000, so 1.5 is held as 15000.
    enum Kind { Signed, Unsigned, Real, Currency } kind = Signed;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
};

std::optional<Number> numberOf(const Variant& v)
{
    Number n;
    switch (v.vt()) {
    case VT_EMPTY:
        return n;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_BOOL:
        // BOOL is read as a 16-bit value, so VARIANT_TRUE becomes -1 and feeds the numeric paths
        // as -1.
        n.i = v.vt() == VT_I1                        ? v.cVal()
              : v.vt() == VT_I2 || v.vt() == VT_BOOL ? v.iVal()
              : v.vt() == VT_I8                      ? v.llVal()
                                                     : v.lVal();
        return n;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
        n.kind = Number::Unsigned;
        n.u = v.vt() == VT_UI1   ? v.bVal()
              : v.vt() == VT_UI2 ? v.uiVal()
              : v.vt() == VT_UI8 ? v.ullVal()
                                 : v.ulVal();
        return n;
    case VT_R4:
        n.kind = Number::Real;
        n.d = v.fltVal();
        return n;
    case VT_R8:
    // A DATE is treated as its raw day count, so converting it to an integer rounds the days.
    case VT_DATE:
        n.kind = Number::Real;
        n.d = v.dblVal();
        return n;
    case VT_CY:
        n.kind = Number::Currency;
        n.i = v.cyVal().int64;
        return n;
    default:
        return std::nullopt;
    }
}

double roundHalfEven(double d)
{
    const double f = std::floor(d);
    const double diff = d - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    // Only an exact half reaches here and goes to the even neighbour: 2.5 gives 2, 3.5 gives 4,
    // and -2.5 (floor -3, odd) gives -2.
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

std::int64_t currencyToInteger(std::int64_t cy)
{
    std::int64_t q = cy / 10000;
    const std::int64_t r = cy % 10000;
    const std::int64_t half = 5000;
    // Division truncates toward zero and the remainder keeps cy's sign, so both directions are
    // handled: 35000 gives q 3, r 5000, odd, so 4; -25000 gives q -2, r -5000, even, so -2.
    if (r > half || (r == half && (q & 1)))
        ++q;
    else if (r < -half || (r == -half && (q & 1)))
        --q;
    return q;
}

double toDouble(const Number& n)
{
    switch (n.kind) {
    case Number::Signed:
        return double(n.i);
    case Number::Unsigned:
        return double(n.u);
    case Number::Real:
        return n.d;
    case Number::Currency:
        return double(n.i) / 10000.0;
    }
    return 0;
}

// Converts to an integer in [lo, hi] (as signed), or to an unsigned integer up to uhi.
HRESULT toSigned(const Number& n, std::int64_t lo, std::int64_t hi, std::int64_t& out)
{
    switch (n.kind) {
    case Number::Signed:
        out = n.i;
        break;
    case Number::Unsigned:
        if (n.u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return DISP_E_OVERFLOW;
        out = std::int64_t(n.u);
        break;
    case Number::Currency:
        out = currencyToInteger(n.i);
        break;
    case Number::Real: {
        // NaN has no integer value and is reported as overflow; the bounds below are the exact
        // powers of two, checked before the cast so the cast never sees an out-of-range double.
        if (std::isnan(n.d)) return DISP_E_OVERFLOW;
        const double r = roundHalfEven(n.d);
        if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return DISP_E_OVERFLOW;
        out = std::int64_t(r);
        break;
    }
    }
    // Every kind is first widened to int64 and only then checked against [lo, hi], so e.g. 300 as
    // VT_I1 fails here.
    return out < lo || out > hi ? DISP_E_OVERFLOW : S_OK;
}

HRESULT toUnsigned(const Number& n, std::uint64_t hi, std::uint64_t& out)
{
    switch (n.kind) {
    case Number::Unsigned:
        out = n.u;
        break;
    case Number::Signed:
        if (n.i < 0) return DISP_E_OVERFLOW;
        out = std::uint64_t(n.i);
        break;
    case Number::Currency: {
        const std::int64_t i = currencyToInteger(n.i);
        if (i < 0) return DISP_E_OVERFLOW;
        out = std::uint64_t(i);
        break;
    }
    case Number::Real: {
        if (std::isnan(n.d)) return DISP_E_OVERFLOW;
        const double r = roundHalfEven(n.d);
        // The upper bound is 2 to the 64th, the first double that no uint64 holds; -0.4 rounds to
        // -0 and passes as 0.
        if (r < 0 || r >= 18446744073709551616.0) return DISP_E_OVERFLOW;
        out = std::uint64_t(r);
        break;
    }
    }
    return out > hi ? DISP_E_OVERFLOW : S_OK;
}

HRESULT toCurrency(const Number& n, std::int64_t& out)
{
    switch (n.kind) {
    case Number::Currency:
        out = n.i;
        return S_OK;
    case Number::Signed:
        // The range check comes before the multiplication so the product cannot overflow: 3
        // becomes 30000.
        if (n.i > std::numeric_limits<std::int64_t>::max() / 10000 ||
            n.i < std::numeric_limits<std::int64_t>::min() / 10000)
            return DISP_E_OVERFLOW;
        out = n.i * 10000;
        return S_OK;
    case Number::Unsigned:
        if (n.u > std::uint64_t(std::numeric_limits<std::int64_t>::max() / 10000)) return DISP_E_OVERFLOW;
        out = std::int64_t(n.u) * 10000;
        return S_OK;
    case Number::Real: {
        if (std::isnan(n.d)) return DISP_E_OVERFLOW;
        // Scaling before rounding keeps four decimal places: 1.23456 becomes 12345.6, rounded to
        // 12346.
        const double r = roundHalfEven(n.d * 10000.0);
        if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return DISP_E_OVERFLOW;
        out = std::int64_t(r);
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

// ---- text
// ---------------------------------------------------------------------------------------------------

QLocale userLocale()
{
    QLocale locale;
    // Without the group separator a large real prints as 1234567 rather than with thousands marks,
    // which parseNumber could not read back.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString normalizeSpaces(QString text)
{
    // Narrow and ordinary no-break spaces that some locales put in formats are turned into plain
    // spaces; both formats and input text pass through here so they match.
    text.replace(QChar(0x202F), QLatin1Char(' '));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

// The locale's short date with a four-digit year.
QString dateFormat()
{
    QString format = normalizeSpaces(QLocale().dateFormat(QLocale::ShortFormat));
    // A two-digit year pattern such as M/d/yy becomes M/d/yyyy; a format that already has yyyy is
    // left alone.
    if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

// The locale's short time, with seconds unless `seconds` is false.
QString timeFormat(bool seconds = true)
{
    QString format = normalizeSpaces(QLocale().timeFormat(QLocale::ShortFormat));
    // A pattern like h:mm AP becomes h:mm:ss AP, inserting seconds after the minutes.
    if (seconds && !format.contains(QLatin1String("ss")))
        format.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    return format;
}

std::optional<Number> parseNumber(const QString& raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QLocale locale;
    bool ok = false;
    Number n;
    // The narrowest reading wins: "12" is Signed, a value above INT64_MAX but within uint64 is
    // Unsigned, and "1.5" (with the locale's decimal separator) is Real; blank text gives nothing.
    n.i = locale.toLongLong(text, &ok);
    if (ok) return n;
    n.u = locale.toULongLong(text, &ok);
    if (ok) {
        n.kind = Number::Unsigned;
        return n;
    }
    n.d = locale.toDouble(text, &ok);
    if (ok) {
        n.kind = Number::Real;
        return n;
    }
    return std::nullopt;
}

std::optional<VARIANT_BOOL> parseBool(const QString& raw)
{
    const QString text = raw.trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return VARIANT_TRUE;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return VARIANT_FALSE;
    const auto n = parseNumber(text);
    if (!n) return std::nullopt;
    // Any number is accepted besides the words, so "0.0" gives FALSE and "2" gives TRUE.
    return toDouble(*n) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
}

std::optional<DATE> dateFromParts(const QDate& date, const QTime& time)
{
    SYSTEMTIME st;
    st.wYear = WORD(date.year());
    st.wMonth = WORD(date.month());
    st.wDay = WORD(date.day());
    st.wHour = WORD(time.hour());
    st.wMinute = WORD(time.minute());
    st.wSecond = WORD(time.second());
    DATE result = 0;
    // Years below 100 are refused, matching kMinDate; a failed SYSTEMTIME conversion also gives
    // nothing.
    if (date.year() < 100 || !platform::systemTimeToVariantTime(st, result)) return std::nullopt;
    return result;
}

std::optional<DATE> parseDate(const QString& raw)
{
    const QString text = normalizeSpaces(raw.trimmed());
    if (text.isEmpty()) return std::nullopt;
    const QLocale locale;
    const QDate epoch(1899, 12, 30);
    const QString date = dateFormat();
    const QString shortDate = normalizeSpaces(locale.dateFormat(QLocale::ShortFormat));
    // The first match wins, tried in order: each date format with each time format, then that date
    // format alone; the four-digit-year form comes first, then the locale's own short form, then
    // ISO.
    for (const QString& d : {date, shortDate, QStringLiteral("yyyy-MM-dd")}) {
        for (const QString& t : {timeFormat(true), timeFormat(false), QStringLiteral("HH:mm:ss")}) {
            const QDateTime both = locale.toDateTime(text, d + QLatin1Char(' ') + t);
            if (both.isValid()) return dateFromParts(both.date(), both.time());
        }
        const QDate onlyDate = locale.toDate(text, d);
        if (onlyDate.isValid()) return dateFromParts(onlyDate, QTime(0, 0));
    }
    // Time alone is tried only after every date format has failed, and lands on 1899-12-30, the
    // day that dateText treats as no date.
    for (const QString& t :
         {timeFormat(true), timeFormat(false), QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm")}) {
        const QTime onlyTime = locale.toTime(text, t);
        if (onlyTime.isValid()) return dateFromParts(epoch, onlyTime);
    }
    return std::nullopt;
}

std::optional<QString> dateText(DATE value)
{
    SYSTEMTIME st;
    if (!platform::variantTimeToSystemTime(value, st)) return std::nullopt;
    const QLocale locale;
    const QDate date(st.wYear, st.wMonth, st.wDay);
    const QTime time(st.wHour, st.wMinute, st.wSecond);
    // A time-only value is checked first, so DATE 0, which is both that day and midnight, prints
    // as a time only.
    const bool noDate = date == QDate(1899, 12, 30);
    const bool noTime = time == QTime(0, 0);
    if (noDate) return normalizeSpaces(locale.toString(time, timeFormat()));
    if (noTime) return normalizeSpaces(locale.toString(date, dateFormat()));
    return normalizeSpaces(locale.toString(date, dateFormat()) + QLatin1Char(' ') +
                           locale.toString(time, timeFormat()));
}

QString currencyText(std::int64_t cy)
{
    const QLocale locale;
    const bool negative = cy < 0;
    // The magnitude is taken in unsigned arithmetic so that INT64_MIN negates without overflow.
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(cy) : std::uint64_t(cy);
    QString text = QString::number(magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction) {
        QString digits = QString::number(fraction).rightJustified(4, QLatin1Char('0'));
        // Trailing zeros are dropped but leading ones kept: -12500 gives "1" and "2500", trimmed
        // to "-1.25", while a fraction of 5 gives "0.0005".
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += locale.decimalPoint() + digits;
    }
    return negative ? locale.negativeSign() + text : text;
}

HRESULT toText(const Variant& src, QString& out)
{
    switch (src.vt()) {
    case VT_EMPTY:
        out = QLatin1String("");
        return S_OK;
    case VT_BOOL:
        out = src.boolVal() ? QStringLiteral("True") : QStringLiteral("False");
        return S_OK;
    case VT_R4:
        // Seven and fifteen significant digits in general format, written with the user's decimal
        // separator.
        out = userLocale().toString(double(src.fltVal()), 'G', 7);
        return S_OK;
    case VT_R8:
        out = userLocale().toString(src.dblVal(), 'G', 15);
        return S_OK;
    case VT_CY:
        out = currencyText(src.cyVal().int64);
        return S_OK;
    case VT_DATE: {
        const auto text = dateText(src.date());
        // A DATE that cannot become a SYSTEMTIME fails as overflow rather than as mismatch.
        if (!text) return DISP_E_OVERFLOW;
        out = *text;
        return S_OK;
    }
    default:
        break;
    }
    const auto n = numberOf(src);
    if (!n) return DISP_E_TYPEMISMATCH;
    // Integer kinds print with QString::number, without locale formatting.
    out = n->kind == Number::Unsigned ? QString::number(n->u) : QString::number(n->i);
    return S_OK;
}

// The smallest and largest DATE: 1 Jan 100 and the last second of 31 Dec 9999.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958466.0;

HRESULT convertScalar(const Variant& src, VARTYPE vt, USHORT flags, Variant& out)
{
    // An EMPTY target is checked first, so it succeeds from any source, even NULL, ERROR or an
    // interface.
    if (vt == VT_EMPTY) {
        out = Variant();
        return S_OK;
    }
    if (src.vt() == VT_NULL || vt == VT_NULL || src.vt() == VT_ERROR || vt == VT_ERROR || src.isArray())
        return DISP_E_TYPEMISMATCH;

    // A DISPATCH source is replaced by its value property, for every target but UNKNOWN; the
    // recursive call adds VARIANT_NOVALUEPROP and a value that is itself DISPATCH is refused, so
    // at most one property read happens.
    if (src.vt() == VT_DISPATCH && vt != VT_UNKNOWN) {
        if ((flags & VARIANT_NOVALUEPROP) || !src.pdispVal()) return DISP_E_TYPEMISMATCH;
        Variant value;
        if (FAILED(platform::dispatchGetProperty(src.pdispVal(), DISPID_VALUE, &value)) ||
            value.vt() == VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        return convertScalar(value, vt, flags | VARIANT_NOVALUEPROP, out);
    }
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        // EMPTY becomes a null pointer of the target's interface type.
        if (src.vt() == VT_EMPTY) {
            out = vt == VT_DISPATCH ? Variant(static_cast<IDispatch*>(nullptr))
                                    : Variant(static_cast<IUnknown*>(nullptr));
            return S_OK;
        }
        if (src.vt() == VT_DISPATCH) { // to VT_UNKNOWN
            out = Variant(src.punkVal());
            return S_OK;
        }
        if (src.vt() != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        if (!src.punkVal()) {
            out = Variant(static_cast<IDispatch*>(nullptr));
            return S_OK;
        }
        ComPtr<IDispatch> dispatch;
        // A non-null UNKNOWN becomes DISPATCH only if the object answers IID_IDispatch.
        if (FAILED(src.punkVal()->QueryInterface(IID_IDispatch, dispatch.putVoid())))
            return DISP_E_TYPEMISMATCH;
        out = Variant(dispatch.get());
        return S_OK;
    }
    // An UNKNOWN source has no value property path, so it converts only to interface types.
    if (src.vt() == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;

    if (vt == VT_BSTR) {
        QString text;
        RETURN_IF_FAILED(toText(src, text));
        out = Variant(std::move(text));
        return S_OK;
    }

    // Numeric targets: read the source as a number first.
    std::optional<Number> n;
    if (src.vt() == VT_BSTR) {
        // Text to BOOL goes through parseBool, accepting the words True and False before numbers.
        if (vt == VT_BOOL) {
            const auto b = parseBool(src.bstrVal());
            if (!b) return DISP_E_TYPEMISMATCH;
            out = Variant::fromBool(*b);
            return S_OK;
        }
        if (vt == VT_DATE) {
            // Text to DATE tries date and time text first and falls back to a number, taken as the
            // day count.
            if (const auto d = parseDate(src.bstrVal())) {
                out = Variant::fromDate(*d);
                return S_OK;
            }
        }
        n = parseNumber(src.bstrVal());
    } else {
        n = numberOf(src);
    }
    if (!n) return DISP_E_TYPEMISMATCH;

    std::int64_t i = 0;
    std::uint64_t u = 0;
    switch (vt) {
    case VT_BOOL:
        // Any nonzero value gives TRUE; NaN compares unequal to zero and so also gives TRUE.
        out = Variant::fromBool(toDouble(*n) != 0 ? VARIANT_TRUE : VARIANT_FALSE);
        return S_OK;
    case VT_I1:
        RETURN_IF_FAILED(toSigned(*n, INT8_MIN, INT8_MAX, i));
        out = Variant(std::int8_t(i));
        return S_OK;
    case VT_I2:
        RETURN_IF_FAILED(toSigned(*n, INT16_MIN, INT16_MAX, i));
        out = Variant(std::int16_t(i));
        return S_OK;
    case VT_I4:
    case VT_INT:
        RETURN_IF_FAILED(toSigned(*n, INT32_MIN, INT32_MAX, i));
        out = vt == VT_INT ? Variant::fromInt(INT(i)) : Variant(std::int32_t(i));
        return S_OK;
    case VT_I8:
        RETURN_IF_FAILED(toSigned(*n, INT64_MIN, INT64_MAX, i));
        out = Variant(std::int64_t(i));
        return S_OK;
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8: {
        const std::uint64_t hi = vt == VT_UI1   ? UINT8_MAX
                                 : vt == VT_UI2 ? UINT16_MAX
                                 : vt == VT_UI8 ? UINT64_MAX
                                                : UINT32_MAX;
        // Masking -1 keeps only the target's width: VARIANT_TRUE gives 255 as VT_UI1 and 65535 as
        // VT_UI2.
        if (src.vt() == VT_BOOL) // VARIANT_TRUE is all bits set in the unsigned types
            u = std::uint64_t(std::int64_t(src.boolVal())) & hi;
        else
            RETURN_IF_FAILED(toUnsigned(*n, hi, u));
        out = vt == VT_UI1    ? Variant(std::uint8_t(u))
              : vt == VT_UI2  ? Variant(std::uint16_t(u))
              : vt == VT_UI8  ? Variant(std::uint64_t(u))
              : vt == VT_UINT ? Variant::fromUint(UINT(u))
                              : Variant(std::uint32_t(u));
        return S_OK;
    }
    case VT_R4: {
        const double d = toDouble(*n);
        // Only finite values beyond FLT_MAX fail; infinities and NaN pass through to the float.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
        out = Variant(float(d));
        return S_OK;
    }
    case VT_R8:
        out = Variant(toDouble(*n));
        return S_OK;
    case VT_DATE: {
        const double d = toDouble(*n);
        // The range is half-open, and NaN fails because both comparisons are false.
        if (!(d >= kMinDate && d < kMaxDate)) return DISP_E_OVERFLOW;
        out = Variant::fromDate(d);
        return S_OK;
    }
    case VT_CY:
        RETURN_IF_FAILED(toCurrency(*n, i));
        out = Variant(CY{i});
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

} // namespace

HRESULT Variant::changeType(VARTYPE vt, USHORT flags)
{
    // The target is validated before the source is dereferenced, so a bad target fails without
    // reading the source.
    if (!isValidType(vt)) return DISP_E_BADVARTYPE;
    const Variant src = dereferenced();
    if (!isValidType(src.vt())) return DISP_E_BADVARTYPE;
    // Same type needs no conversion: the dereferenced copy replaces this, which drops any
    // by-reference wrapper.
    if (src.vt() == vt) {
        *this = src;
        return S_OK;
    }
    if ((vt & VT_ARRAY) || src.isArray()) return DISP_E_TYPEMISMATCH;
    Variant out;
    // Converting into a separate Variant leaves this unchanged when conversion fails.
    RETURN_IF_FAILED(convertScalar(src, vt, flags, out));
    *this = std::move(out);
    return S_OK;
}
