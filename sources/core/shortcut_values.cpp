// The audio description as a shortcut keeps it.
#include "sources/core/shortcut_values.h"

std::optional<Variant> ReadBagValue(IPropertyBag* bag, const QString& name, Variant value)
{
    const VARTYPE vt = value.vt();
    // The value passed in sets the wanted type; a failed read or a value the bag gives in another
    // type yields nothing.
    if (FAILED(bag->Read(name, &value, nullptr)) || value.vt() != vt) return std::nullopt;
    return value;
}

void LoadDescriptionAfterPath(IPropertyBag* bag, IVYKAudio& audio)
{
    if (auto v = ReadBagValue(bag, QStringLiteral("Location"), Variant(QString())))
        audio.put_Location(v->bstrVal());
    // Date is read before the range because a range time in [0, 1) is completed against the
    // audio's date; the setters' results are not checked.
    if (auto v = ReadBagValue(bag, QStringLiteral("Date"), Variant::fromDate(0))) audio.put_Date(v->date());
    if (auto v = ReadBagValue(bag, QStringLiteral("RangeStart"), Variant::fromDate(0)))
        audio.put_RangeStart(v->date());
    if (auto v = ReadBagValue(bag, QStringLiteral("RangeEnd"), Variant::fromDate(0)))
        audio.put_RangeEnd(v->date());
}

void SaveDescriptionAfterPath(IVYKAudio& audio, HRESULT& hr, const ShortcutWrite& write)
{
    QString text;
    DATE date = 0;
    // Each step runs only while hr still succeeds; write's own return value is ignored, and its
    // result is seen only through hr, which the write sets.
    if (SUCCEEDED(hr) && SUCCEEDED(hr = audio.get_Location(&text)))
        write(QStringLiteral("Location"), Variant(text));
    if (SUCCEEDED(hr) && SUCCEEDED(hr = audio.get_Date(&date)))
        write(QStringLiteral("Date"), Variant::fromDate(date));
    if (SUCCEEDED(hr) && SUCCEEDED(hr = audio.get_RangeStart(&date)))
        write(QStringLiteral("RangeStart"), Variant::fromDate(date));
    if (SUCCEEDED(hr) && SUCCEEDED(hr = audio.get_RangeEnd(&date)))
        write(QStringLiteral("RangeEnd"), Variant::fromDate(date));
}

HRESULT LoadSourceBag(IPropertyBag* bag, IVYKAudio& audio, const QString& settingsSection,
                      const std::function<void()>& loadSettings, const std::function<void()>& loadPath)
{
    if (!bag) return E_INVALIDARG;
    ComPtr<IVYKBag> vykBag;
    if (SUCCEEDED(bag->QueryInterface(IVYKBag::iid, vykBag.putVoid())))
        vykBag->put_SubSection(settingsSection);
    loadSettings();
    if (vykBag) vykBag->put_SubSection(QStringLiteral("Audio"));
    loadPath();
    LoadDescriptionAfterPath(bag, audio);
    if (vykBag) vykBag->put_SubSection(QString());
    return S_OK;
}
