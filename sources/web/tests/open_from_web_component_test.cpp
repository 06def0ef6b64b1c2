// The component library VykOpenFromWeb: its registration (the class, both categories), withdrawal, and its
// unloading while an object lives.
#include "interfaces/vyk_audio.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/categories.h"
#include "platform/registry/registry_key.h"
#include "platform/registry/registry_value.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString libraryPath = QStringLiteral(VYK_OPEN_FROM_WEB_LIBRARY);
const QString ftpLibraryPath = QStringLiteral(VYK_FTP_LIBRARY);
const QString clsidKey = QStringLiteral("CLSID\\{814E9AF9-EBBB-11D2-A424-00104B116793}");
const QString sourceCategory = QStringLiteral("{3080A1A0-82C3-11D3-A454-00104B116793}");
const QString pageCategory = QStringLiteral("{17054630-82C3-11D3-A454-00104B116793}");
const CLSID webClsid = makeGuid("814E9AF9-EBBB-11D2-A424-00104B116793");

QString classesValue(const QString& path, const QString& name = QString())
{
    platform::RegistryKey key;
    if (key.open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) return QStringLiteral("<none>");
    platform::RegistryValue value;
    if (key.queryValue(name, value) != ERROR_SUCCESS) return QStringLiteral("<none>");
    return value.toString().value_or(QStringLiteral("<not text>"));
}

bool classesKeyExists(const QString& path)
{
    platform::RegistryKey key;
    return key.open(HKEY_CLASSES_ROOT, path) == ERROR_SUCCESS;
}

class OpenFromWebComponentTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_TRUE(m_library.load(libraryPath));
        ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        m_library.unload();
        m_ftpLibrary.unload();
        CoUninitialize();
    }

    LoadedComponentLibrary m_library;
    LoadedComponentLibrary m_ftpLibrary;
};

TEST_F(OpenFromWebComponentTest, RegistersTheClassAndBothCategoriesOnceAndWithdrawsThemWithTheLastMember)
{
    // Registering again leaves one set of keys.
    ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
    EXPECT_EQ(classesValue(clsidKey), QStringLiteral("VYK Open From Web"));
    EXPECT_EQ(classesValue(clsidKey + "\\ProgID"), QStringLiteral("VYK.OpenFromWeb.1"));
    EXPECT_EQ(classesValue(clsidKey + "\\VersionIndependentProgID"), QStringLiteral("VYK.OpenFromWeb"));
    EXPECT_EQ(classesValue(clsidKey + "\\InprocServer32", QStringLiteral("ThreadingModel")),
              QStringLiteral("Free"));
    EXPECT_EQ(classesValue(QStringLiteral("VYK.OpenFromWeb\\CurVer")), QStringLiteral("VYK.OpenFromWeb.1"));
    EXPECT_TRUE(classesKeyExists(clsidKey + "\\Implemented Categories\\" + sourceCategory));
    // The audio manager makes it only for "ftp://" paths.
    EXPECT_EQ(classesValue(clsidKey, QString::fromLatin1(kAudioSourcePathSchemes)), QStringLiteral("ftp"));
    EXPECT_TRUE(classesKeyExists("Component Categories\\" + sourceCategory));
    EXPECT_TRUE(classesKeyExists("Component Categories\\" + pageCategory));
    const std::vector<GUID> sources = classesOfCategory(CATID_VykAudioSource);
    EXPECT_EQ(std::count(sources.begin(), sources.end(), webClsid), 1);

    // Another audio source keeps its category; the pages' category has no member left.
    const CLSID otherSource = makeGuid("6A1E0C52-0D8B-4E8A-9F41-2B7C55D0A001");
    ComPtr<ICatRegister> categories;
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                               uuidof<ICatRegister>(), categories.putVoid()),
              S_OK);
    ASSERT_EQ(categories->RegisterClassImplCategories(otherSource, 1, &CATID_VykAudioSource), S_OK);
    ASSERT_EQ(m_library.call("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(classesKeyExists(clsidKey));
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(QStringLiteral("VYK.OpenFromWeb"), &clsid), CO_E_CLASSSTRING);
    EXPECT_TRUE(classesKeyExists("Component Categories\\" + sourceCategory));
    EXPECT_FALSE(classesKeyExists("Component Categories\\" + pageCategory));

    // Unregistered as the last member, it takes the category with it.
    ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
    ASSERT_EQ(categories->UnRegisterClassImplCategories(otherSource, 1, &CATID_VykAudioSource), S_OK);
    ASSERT_EQ(m_library.call("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(classesKeyExists("Component Categories\\" + sourceCategory));
}

TEST_F(OpenFromWebComponentTest, TheLibraryStaysWhileAnObjectLives)
{
    ASSERT_TRUE(m_ftpLibrary.load(ftpLibraryPath));
    ASSERT_EQ(m_ftpLibrary.call("DllRegisterServer"), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(QStringLiteral("VYK.OpenFromWeb"), &clsid), S_OK);
    ComPtr<IVYKAudioInfo> audio;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IVYKAudioInfo, audio.putVoid()), S_OK);
    EXPECT_EQ(m_library.call("DllCanUnloadNow"), S_FALSE);
    ASSERT_EQ(audio->put_Path(QStringLiteral("ftp://127.0.0.1:2121/rec")), S_OK);
    QString path;
    ASSERT_EQ(audio->get_Path(&path), S_OK);
    EXPECT_EQ(path, QStringLiteral("ftp://127.0.0.1:2121/rec"));
    audio.reset();
    EXPECT_EQ(m_library.call("DllCanUnloadNow"), S_OK);
}

} // namespace
