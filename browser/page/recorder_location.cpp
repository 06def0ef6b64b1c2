/*
 * Reads the recorder's default recordings folder from machine-wide settings through a registry bag
 * component. It checks the product bitmask first, then reads the path and strips its trailing
 * separators. Any failure along the way gives an empty string.
 */
#include "browser/page/recorder_location.h"

#include "interfaces/vyk_bag.h"
#include "platform/com/activation.h"
#include "platform/com/persistence.h"
#include "platform/registry/registry_key.h"
#include "platform/shell/folder_namespace.h"

namespace {

constexpr std::uint32_t kRecorderProduct = 0x2;
const QString kProductSection = QStringLiteral("Software\\VYK\\VYK Velm\\2.0");
const QString kRecorderSection = QStringLiteral("Software\\VYK\\VYK Velm\\2.0\\RecorderPanel\\Recorder");

// Points the bag at section, then reads name through the bag's IPropertyBag interface; the first
// failing step's HRESULT is returned.
HRESULT ReadValue(IVYKRegistryBag* bag, const QString& section, const QString& name, Variant& value)
{
    RETURN_IF_FAILED(bag->put_Section(section));
    ComPtr<IPropertyBag> properties;
    RETURN_IF_FAILED(bag->QueryInterface(uuidof<IPropertyBag>(), properties.putVoid()));
    return properties->Read(name, &value, nullptr);
}

} // namespace

QString GetRecorderLocationPath()
{
    ComPtr<IVYKRegistryBag> bag;
    // Settings are read under HKEY_LOCAL_MACHINE; a bag that cannot be made or rooted there gives
    // an empty path.
    if (FAILED(platform::createInstance(QStringLiteral("VYK.RegistryBag"), bag)) ||
        FAILED(bag->put_BaseKey(LONG(HKEY_LOCAL_MACHINE))))
        return {};
    // Starts as an unsigned 0; the path is read only when bit 0x2 of Products is set: Products 3
    // passes, Products 1 does not.
    Variant products(std::uint32_t(0));
    if (FAILED(ReadValue(bag.get(), kProductSection, QStringLiteral("Products"), products)) ||
        !(products.ulVal() & kRecorderProduct))
        return {};
    Variant path{QString()};
    if (FAILED(ReadValue(bag.get(), kRecorderSection, QStringLiteral("Default location path"), path)))
        return {};
    QString folder = path.bstrVal();
    // Backslashes are chopped here before the platform helper removes any trailing separators that
    // remain.
    while (folder.endsWith(u'\\'))
        folder.chop(1);
    return platform::shell::withoutTrailingSeparators(folder);
}
