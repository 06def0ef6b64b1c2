// A second process for the settings tests, using the registered VykPropBags library through its registry
// bag in the registry that VYK_REGISTRY_DIR names:
//     settings_bag_helper save <section>   writes Text, Number and Flag below HKEY_CURRENT_USER\<section>
//     settings_bag_helper load <section>   prints "Text=<text>", "Number=<n>", "Flag=<0|1>" lines
// Exits with 0 on success, 1 on wrong arguments, 2 when the bag cannot be made, 3 when a call fails.
#include "interfaces/vyk_bag.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/persistence.h"
#include "platform/registry/registry_key.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

int run(const QString& mode, const QString& section)
{
    ComPtr<IVYKRegistryBag> bag;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.RegistryBag"), bag))) return 2;
    ComPtr<IPropertyBag> properties;
    if (FAILED(bag->QueryInterface(IPropertyBag::iid, properties.putVoid()))) return 2;
    if (FAILED(bag->put_BaseKey(LONG(HKEY_CURRENT_USER))) || FAILED(bag->put_Section(section))) return 3;

    if (mode == QLatin1String("save")) {
        Variant text(QStringLiteral("from the helper"));
        Variant number(std::int32_t(-42));
        Variant flag(true);
        if (FAILED(properties->Write(QStringLiteral("Text"), &text)) ||
            FAILED(properties->Write(QStringLiteral("Number"), &number)) ||
            FAILED(properties->Write(QStringLiteral("Flag"), &flag)))
            return 3;
        return 0;
    }
    Variant text;
    Variant number(std::int32_t(0));
    Variant flag(false);
    if (FAILED(properties->Read(QStringLiteral("Text"), &text, nullptr)) ||
        FAILED(properties->Read(QStringLiteral("Number"), &number, nullptr)) ||
        FAILED(properties->Read(QStringLiteral("Flag"), &flag, nullptr)))
        return 3;
    QTextStream out(stdout);
    out << "Text=" << text.bstrVal() << '\n'
        << "Number=" << number.lVal() << '\n'
        << "Flag=" << (flag.boolVal() ? 1 : 0) << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != QLatin1String("save") && args[1] != QLatin1String("load"))) return 1;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    const int result = run(args[1], args[2]);
    CoUninitialize();
    return result;
}
