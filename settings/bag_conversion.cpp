#include "settings/bag_conversion.h"

#include "platform/com/variant.h"

#include <QLocale>
#include <QRegularExpression>
#include <cstring>

bool RegistryDataToVariant(const platform::RegistryValue& data, Variant& value)
{
    switch (data.type) {
    case REG_SZ:
        value = Variant(data.toString().value_or(QString()));
        return true;
    case REG_DWORD: {
        DWORD dword = 0;
        std::memcpy(&dword, data.data.constData(), std::min<std::size_t>(sizeof dword, data.data.size()));
        value = Variant(std::uint32_t(dword));
        return true;
    }
    case REG_BINARY: {
        auto array = std::make_unique<platform::SafeArray>(VT_UI1, ULONG(data.data.size()));
        if (!data.data.isEmpty()) std::memcpy(array->data<BYTE>(), data.data.constData(), data.data.size());
        value = Variant(std::move(array));
        return true;
    }
    default:
        return false;
    }
}

std::optional<double> ParsePortableNumber(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!plain.match(trimmed).hasMatch()) return std::nullopt;
    QString c = trimmed;
    c.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double number = QLocale::c().toDouble(c, &ok);
    if (!ok) return std::nullopt;
    return number;
}

QString PortableNumberText(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<DWORD> IntegerToDword(const Variant& value)
{
    switch (value.vt()) {
    case VT_I1:
        return DWORD(LONG(value.cVal()));
    case VT_I2:
        return DWORD(LONG(value.iVal()));
    case VT_BOOL:
        return DWORD(LONG(value.boolVal()));
    case VT_I4:
        return DWORD(value.lVal());
    case VT_UI1:
        return DWORD(value.bVal());
    case VT_UI2:
        return DWORD(value.uiVal());
    case VT_UI4:
        return DWORD(value.ulVal());
    default:
        return std::nullopt;
    }
}

HRESULT ConvertStoredValue(Variant& value, VARTYPE asked)
{
    if (asked == VT_EMPTY || asked == value.vt()) return S_OK;
    Variant work = value;
    const bool signedAsked =
        asked == VT_I1 || asked == VT_I2 || asked == VT_I4 || asked == VT_INT || asked == VT_BOOL;
    if (work.vt() == VT_UI4 && signedAsked) work = Variant(std::int32_t(work.ulVal()));
    if (work.vt() == VT_BSTR && (asked == VT_R8 || asked == VT_R4 || asked == VT_DATE)) {
        if (const auto number = ParsePortableNumber(work.bstrVal()))
            work = asked == VT_DATE ? Variant::fromDate(*number) : Variant(*number);
    }
    HRESULT hr = work.changeType(asked);
    if (FAILED(hr) && asked == VT_DATE) {
        hr = work.changeType(VT_R8);
        if (SUCCEEDED(hr)) hr = work.changeType(VT_DATE);
    }
    if (FAILED(hr)) return hr;
    value = std::move(work);
    return S_OK;
}
