// The recorder's default recordings folder from the machine settings, read through the registry bag
// component in a registry of the test's own.
#include "browser/page/recorder_location.h"

#include "interfaces/vyk_bag.h"
#include "platform/com/activation.h"
#include "platform/com/persistence.h"
#include "platform/registry/registry_key.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The section holding the Products value; the recorder section below it holds the folder.
const QString kProducts = QStringLiteral("Software\\VYK\\VYK Velm\\2.0");
const QString kRecorder = QStringLiteral("Software\\VYK\\VYK Velm\\2.0\\RecorderPanel\\Recorder");

// Creates the registry bag component, points it at HKEY_LOCAL_MACHINE and the section, and writes
// one value through its IPropertyBag interface; a failing ASSERT returns from this helper only,
// not from the test.
void write(const QString& section, const QString& name, Variant value)
{
    ComPtr<IVYKRegistryBag> bag;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.RegistryBag"), bag), S_OK);
    ASSERT_EQ(bag->put_BaseKey(LONG(HKEY_LOCAL_MACHINE)), S_OK);
    ASSERT_EQ(bag->put_Section(section), S_OK);
    ComPtr<IPropertyBag> properties;
    ASSERT_EQ(bag->QueryInterface(uuidof<IPropertyBag>(), properties.putVoid()), S_OK);
    ASSERT_EQ(properties->Write(name, &value), S_OK);
}

TEST(RecorderLocation, Table)
{
    struct Case {
        const char* what;
        std::optional<std::uint32_t> products;
        std::optional<QString> path;
        const char* folder;
    };
    // The products value decides: 0x2 and 0x3 have a recorder and give its folder, while 0x5 gives
    // none even with a path stored.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, ""},
        {"no recorder among the products", 0x5u, QStringLiteral("/srv/rec"), ""},
        {"a recorder without a folder", 0x2u, std::nullopt, ""},
        {"a recorder's folder", 0x3u, QStringLiteral("/srv/rec"), "/srv/rec"},
        {"trailing separators dropped", 0x2u, QStringLiteral("/srv/rec//\\"), "/srv/rec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh temporary registry per case, so values of one case never reach the next.
        TempRegistry fresh;
        // Registers the property-bag library's components in that registry so the bag can be
        // created by name.
        ASSERT_EQ(callLibraryEntry(VYK_PROP_BAGS_LIBRARY, "DllRegisterServer"), S_OK);
        if (c.products) write(kProducts, QStringLiteral("Products"), Variant(*c.products));
        if (c.path) write(kRecorder, QStringLiteral("Default location path"), Variant(*c.path));
        EXPECT_EQ(GetRecorderLocationPath(), QString::fromUtf8(c.folder));
    }
}

} // namespace
