// The help folder of a class comes from its registration: HelpDir first, then the folder of its server.
#include "platform/com/guid.h"
#include "platform/registry/registry_key.h"
#include "shared/errors/error_box.h"
#include "shared/errors/server_folder.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

namespace {

// A fixed class id; every case writes its keys under it.
constexpr CLSID clsid = makeGuid("5D8C2B61-3F0A-4E55-9C1E-7A2B6C3D4E5F");

// Writes text as the default, unnamed value of CLSID\<clsid>\<sub> under HKEY_CLASSES_ROOT.
void setClassText(const char* sub, const char* text)
{
    platform::RegistryKey key;
    const QString path = QStringLiteral("CLSID\\%1\\%2").arg(clsid.toString(), QString::fromLatin1(sub));
    ASSERT_EQ(key.create(HKEY_CLASSES_ROOT, path), ERROR_SUCCESS);
    ASSERT_EQ(key.setValue(QString(), platform::RegistryValue::fromString(QString::fromUtf8(text))),
              ERROR_SUCCESS);
}

TEST(ClsidHelpDir, ComesFromHelpDirElseTheServersFolder)
{
    // A null field leaves that key unwritten; expected is the folder that both lookups must give.
    struct Case {
        const char* name;
        const char* helpDir;
        const char* inproc;
        const char* local;
        const char* expected;
    };
    // The rows show the order: a non-empty HelpDir beats both servers, the in-process server beats
    // the local one, each folder found ends in a slash, and nothing registered gives an empty
    // string.
    const Case cases[] = {
        {"help dir first", "/opt/vyk/help", "/opt/vyk/bin/VykDialogs.so", nullptr, "/opt/vyk/help/"},
        {"help dir keeps its slash", "/opt/vyk/help/", nullptr, nullptr, "/opt/vyk/help/"},
        {"in-process server's folder", nullptr, "/opt/vyk/bin/VykDialogs.so", "/usr/bin/frame",
         "/opt/vyk/bin/"},
        {"local server's folder", nullptr, nullptr, "/usr/lib/vyk/VykFrame", "/usr/lib/vyk/"},
        {"empty help dir falls through", "", nullptr, "/usr/lib/vyk/VykFrame", "/usr/lib/vyk/"},
        {"nothing registered", nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // Built and destroyed once per pass, so each case runs under its own TempRegistry.
        TempRegistry registry;
        if (c.helpDir) setClassText("HelpDir", c.helpDir);
        if (c.inproc) setClassText("InprocServer32", c.inproc);
        if (c.local) setClassText("LocalServer32", c.local);
        // Both lookups are held to the same answer in every case.
        EXPECT_EQ(GetClsidHelpDir(clsid), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(GetServerFolder(clsid), QString::fromUtf8(c.expected)) << c.name;
    }
}

} // namespace
