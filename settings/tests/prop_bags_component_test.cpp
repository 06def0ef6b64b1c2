// The VykPropBags library as its users meet it: registered classes and ProgIDs, the bags' first state, the
// interfaces they answer, calls through IDispatch, and settings saved by one process read by another.
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry_key.h"
#include "settings/tests/bag_test_support.h"
#include "shared/errors/version_info.h"
#include "shared/registration/registry_names.h"

#include <QProcess>

using bag_testing::PropBagsTest;
using platform::RegistryKey;

namespace {

using ComponentTest = PropBagsTest;

// Both the versioned and the version-independent ProgID must resolve to the same CLSID. The
// class's default value and the in-process server's threading model are then read straight from
// the registry.
TEST_F(ComponentTest, ClassesAreRegisteredUnderBothProgIds)
{
    struct Case {
        const char* progId;
        CLSID clsid;
    };
    const Case cases[] = {
        {"VYK.FileBag", CLSID_FileBag},
        {"VYK.FileBag.1", CLSID_FileBag},
        {"VYK.RegistryBag", CLSID_RegistryBag},
        {"VYK.RegistryBag.1", CLSID_RegistryBag},
    };
    // EXPECT rather than ASSERT, so that one unresolved ProgID still lets the remaining ones be
    // checked; the streamed ProgID names the failing case.
    for (const Case& c : cases) {
        CLSID clsid;
        EXPECT_EQ(CLSIDFromProgID(QString::fromLatin1(c.progId), &clsid), S_OK) << c.progId;
        EXPECT_EQ(clsid, c.clsid) << c.progId;
    }
    RegistryKey key;
    ASSERT_EQ(key.open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\") + CLSID_RegistryBag.toString()),
              ERROR_SUCCESS);
    // The empty name reads the key's default value.
    EXPECT_EQ(key.stringValue(QString()), QStringLiteral("RegistryBag Class"));
    ASSERT_EQ(key.open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\") + CLSID_FileBag.toString() +
                                              QStringLiteral("\\InprocServer32")),
              ERROR_SUCCESS);
    EXPECT_EQ(key.stringValue(QStringLiteral("ThreadingModel")), QStringLiteral("Apartment"));
}

TEST_F(ComponentTest, TheLibraryCarriesItsVersionRecord)
{
    CVersionInfo info(QStringLiteral(VYK_PROP_BAGS_LIBRARY));
    ASSERT_TRUE(info.Load());
    EXPECT_EQ(info.FormatFileVersion(QStringLiteral("%d.%d.%d.%d")), QStringLiteral("2.0.0.0"));
    const auto block = ReadVersionBlock(QStringLiteral(VYK_PROP_BAGS_LIBRARY));
    ASSERT_TRUE(block);
    // 040904B0 is the standard StringFileInfo table key for US English with the Unicode code page.
    EXPECT_EQ(block->QueryString(QStringLiteral("\\StringFileInfo\\040904B0\\FileDescription")),
              QStringLiteral("VYK Velm Property Bag Objects"));
}

TEST_F(ComponentTest, BagsStartWithTheirDefaults)
{
    const auto registry = registryBag();
    ASSERT_TRUE(registry);
    LONG base = 0;
    QString section, sub;
    ULONG flags = 0;
    EXPECT_EQ(registry->get_BaseKey(&base), S_OK);
    // The cast lets the signed LONG property compare with the predefined key constant.
    EXPECT_EQ(DWORD(base), HKEY_CURRENT_USER);
    EXPECT_EQ(registry->get_Section(&section), S_OK);
    EXPECT_EQ(section, QStringLiteral("Software\\VYK"));
    EXPECT_EQ(registry->get_SubSection(&sub), S_OK);
    EXPECT_TRUE(sub.isEmpty());
    EXPECT_EQ(registry->get_Flags(&flags), S_OK);
    EXPECT_EQ(flags, ULONG(VYK_ALL_SETTINGS));

    const auto file = fileBag();
    ASSERT_TRUE(file);
    QString path;
    EXPECT_EQ(file->get_File(&path), S_OK);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(file->get_Section(&section), S_OK);
    EXPECT_TRUE(section.isEmpty());
    EXPECT_EQ(file->get_Flags(&flags), S_OK);
    EXPECT_EQ(flags, 0u);
    // The file bag stores VYK_SHORTCUT as given and returns it unchanged.
    EXPECT_EQ(file->put_Flags(ULONG(VYK_SHORTCUT)), S_OK);
    EXPECT_EQ(file->get_Flags(&flags), S_OK);
    EXPECT_EQ(flags, ULONG(VYK_SHORTCUT));
}

TEST_F(ComponentTest, BagsAnswerTheirInterfacesAndTellWhichRecordErrors)
{
    struct Case {
        const char* what;
        IID iid;
        HRESULT onFile;     // E_NOINTERFACE: not answered
        HRESULT onRegistry; // likewise
    };
    // IDispatch and IVYKError are answered by both bags, yet InterfaceSupportsErrorInfo reports
    // S_FALSE for them, so failures through them carry no recorded error info.
    const Case cases[] = {
        {"IVYKBag", IVYKBag::iid, S_OK, S_OK},
        {"IVYKFileBag", IVYKFileBag::iid, S_OK, E_NOINTERFACE},
        {"IVYKRegistryBag", IVYKRegistryBag::iid, E_NOINTERFACE, S_OK},
        {"IVYKEnumBag", IVYKEnumBag::iid, E_NOINTERFACE, S_OK},
        {"IPropertyBag", IPropertyBag::iid, S_OK, S_OK},
        {"IDispatch", IID_IDispatch, S_FALSE, S_FALSE},
        {"IVYKError", IVYKError::iid, S_FALSE, S_FALSE},
    };
    // Index 0 is the file bag and 1 the registry bag, matching the i == 0 tests below.
    const ComPtr<IUnknown> bags[] = {ComPtr<IUnknown>(fileBag()), ComPtr<IUnknown>(registryBag())};
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(std::string(c.what) + (i == 0 ? " on the file bag" : " on the registry bag"));
            const HRESULT expected = i == 0 ? c.onFile : c.onRegistry;
            ComPtr<IUnknown> itf;
            // Any expectation other than E_NOINTERFACE means the query must succeed; the value
            // itself is what InterfaceSupportsErrorInfo has to return.
            EXPECT_EQ(bags[i]->QueryInterface(c.iid, itf.putVoid()),
                      expected == E_NOINTERFACE ? E_NOINTERFACE : S_OK);
            ComPtr<ISupportErrorInfo> support;
            // ASSERT, because every bag must answer ISupportErrorInfo whatever the case.
            ASSERT_EQ(bags[i]->QueryInterface(ISupportErrorInfo::iid, support.putVoid()), S_OK);
            if (expected != E_NOINTERFACE) {
                EXPECT_EQ(support->InterfaceSupportsErrorInfo(c.iid), expected);
            }
        }
    }
}

TEST_F(ComponentTest, BagsAreScriptableThroughTheirDefaultInterface)
{
    const auto bag = registryBag();
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(bag->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
    const QString names[] = {QStringLiteral("Section"), QStringLiteral("BaseKey"),
                             QStringLiteral("IsKeyEmpty")};
    // One name per call; GUID_NULL is the reserved riid argument, and locale 0 is used.
    DISPID ids[3] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &names[i], 1, 0, &ids[i]), S_OK);
    EXPECT_EQ(ids[0], DISPID_VYKBAG_SECTION);
    EXPECT_EQ(ids[1], DISPID_VYKBAG_BASEKEY);
    EXPECT_EQ(ids[2], DISPID_VYKBAG_ISKEYEMPTY);

    ASSERT_EQ(platform::dispatchPutProperty(dispatch.get(), DISPID_VYKBAG_SECTION,
                                            Variant(QStringLiteral("Software\\VYK\\Test"))),
              S_OK);
    Variant section;
    ASSERT_EQ(platform::dispatchGetProperty(dispatch.get(), DISPID_VYKBAG_SECTION, &section), S_OK);
    EXPECT_EQ(section, Variant(QStringLiteral("Software\\VYK\\Test")));
    // 7 is not a predefined key, so the dispatch put is refused just as put_BaseKey refuses it
    // directly.
    EXPECT_EQ(platform::dispatchPutProperty(dispatch.get(), DISPID_VYKBAG_BASEKEY, Variant(std::int32_t(7))),
              E_INVALIDARG);

    // The enumeration has a member table of its own.
    RegistryKey key;
    // The base key is still the HKEY_CURRENT_USER default, so Child sits directly under the
    // Section set above and is its only subkey at index 0.
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK\\Test\\Child")), ERROR_SUCCESS);
    ComPtr<IVYKEnumBag> enumeration;
    ASSERT_EQ(bag->QueryInterface(IVYKEnumBag::iid, enumeration.putVoid()), S_OK);
    const Variant index(std::int32_t(0));
    Variant name;
    // Reads the indexed SubKey property through the enumeration's own dispatch table, passing one
    // argument.
    ASSERT_EQ(platform::dispatchInvoke(enumeration.get(), DISPID_VYKENUMBAG_SUBKEY, DISPATCH_PROPERTYGET,
                                       {&index, 1}, &name),
              S_OK);
    EXPECT_EQ(name, Variant(QStringLiteral("Child")));
}

// exitCode stays -1 when the helper timed out, becomes -2 when it crashed, and otherwise holds the
// helper's own exit code.
struct HelperRun {
    int exitCode = -1;
    QString out;
};

HelperRun runHelper(const QStringList& args)
{
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment()); // VYK_REGISTRY_DIR included
    process.start(QStringLiteral(VYK_BAG_HELPER), args);
    HelperRun run;
    // Waits at most 60 s. On timeout it records a failure, kills the helper and waits up to 5 s
    // more for it to end, returning -1 with empty output.
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "the helper did not finish";
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // exitCode() is meaningful only after a normal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

TEST_F(ComponentTest, SettingsSavedByOneProcessAreReadByAnother)
{
    // A key named Shared under the VelmRoot settings key, shared by the test and the helper.
    const QString section = JoinRegistryKey({RegNames::VelmRoot, "Shared"});
    {
        const auto bag = registryBag();
        ASSERT_EQ(bag->put_Section(section), S_OK);
        const auto properties = propertiesOf(bag.get());
        Variant text(QStringLiteral("from the test"));
        Variant number(std::int32_t(-1280));
        Variant flag(false);
        ASSERT_EQ(properties->Write(QStringLiteral("Text"), &text), S_OK);
        ASSERT_EQ(properties->Write(QStringLiteral("Number"), &number), S_OK);
        ASSERT_EQ(properties->Write(QStringLiteral("Flag"), &flag), S_OK);
    }
    HelperRun run = runHelper({QStringLiteral("load"), section});
    ASSERT_EQ(run.exitCode, 0);
    // The helper prints one name=value line per property in write order; false prints as 0, and
    // -1280 keeps its sign.
    EXPECT_EQ(run.out, QStringLiteral("Text=from the test\nNumber=-1280\nFlag=0\n"));

    run = runHelper({QStringLiteral("save"), section});
    ASSERT_EQ(run.exitCode, 0);
    const auto bag = registryBag();
    ASSERT_EQ(bag->put_Section(section), S_OK);
    const auto properties = propertiesOf(bag.get());
    // The presets ask for the types to read: number as VT_I4 and flag as VT_BOOL, while the empty
    // text takes the stored type.
    Variant text, number(std::int32_t(0)), flag(false);
    ASSERT_EQ(properties->Read(QStringLiteral("Text"), &text, nullptr), S_OK);
    ASSERT_EQ(properties->Read(QStringLiteral("Number"), &number, nullptr), S_OK);
    ASSERT_EQ(properties->Read(QStringLiteral("Flag"), &flag, nullptr), S_OK);
    EXPECT_EQ(text, Variant(QStringLiteral("from the helper")));
    EXPECT_EQ(number, Variant(std::int32_t(-42)));
    EXPECT_EQ(flag, Variant::fromBool(VARIANT_TRUE));
}

} // namespace
