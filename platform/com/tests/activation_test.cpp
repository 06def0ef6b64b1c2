/*
 * Tests class activation against a temporary registry: ProgID and CLSID lookups, the HRESULT each
 * CoCreateInstance failure gives, the categories manager served without registration, writing and
 * removing class registrations, local-server registration trees and module paths. Each Activation
 * test enters a single-threaded apartment in SetUp and leaves it in TearDown. The `registry`
 * member used for hive file paths comes from TempRegistryTest. The helpers write or read values
 * under HKEY_CLASSES_ROOT directly, so a case can build keys without registration and then check
 * exactly what registration left behind.
 */
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/categories.h"
#include "platform/com/marshal.h"
#include "platform/com/module_registration.h"
#include "platform/registry/registry.h"
#include "testing/temp_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string_view>
#include <thread>

using platform::RegistryKey;
using platform::RegistryValue;

namespace {

// CLSID_Other plays three parts in these tests: a second class, braced text parsed without any
// registration, and a category id under Implemented Categories.
constexpr CLSID CLSID_Probe = makeGuid("{1D2E3F40-5A6B-4C7D-8E9F-A0B1C2D3E4F5}");
constexpr CLSID CLSID_Other = makeGuid("{1D2E3F41-5A6B-4C7D-8E9F-A0B1C2D3E4F5}");

// Resolves a file name in the directory of the VYK_REGSVR_PATH build path, so tests can name
// libraries built beside it; the file need not exist, as with NoSuchLibrary.so.
QString binFile(const char* name)
{
    return QFileInfo(QStringLiteral(VYK_REGSVR_PATH)).dir().filePath(QString::fromLatin1(name));
}

// The ASSERTs here return only from this helper on failure, so the calling test keeps running and
// reports the later mismatches too.
void setDefault(const QString& path, const QString& text)
{
    RegistryKey key;
    ASSERT_EQ(key.create(HKEY_CLASSES_ROOT, path), ERROR_SUCCESS);
    ASSERT_EQ(key.setValue(QString(), RegistryValue::fromString(text)), ERROR_SUCCESS);
}

// Returns nullopt when the key cannot be opened, which tells an absent key apart from one whose
// value is empty; an empty name reads the default value.
std::optional<QString> classesValue(const QString& path, const QString& name = QString())
{
    RegistryKey key;
    if (key.open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) return std::nullopt;
    return key.stringValue(name);
}

class Activation : public TempRegistryTest {
protected:
    // SUCCEEDED accepts both S_OK and S_FALSE, so a thread already in an apartment of the same
    // mode still passes.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

struct ProgIdCase {
    const char* name;
    QString text;
    HRESULT result;
    CLSID clsid;
};

TEST_F(Activation, ClsidFromProgIdAcceptsRegisteredNamesAndBracedText)
{
    setDefault(QStringLiteral("VYK.Probe\\CLSID"), CLSID_Probe.toString());
    setDefault(QStringLiteral("VYK.Broken\\CLSID"), QStringLiteral("not a class"));
    const ProgIdCase cases[] = {
        {"registered", QStringLiteral("VYK.Probe"), S_OK, CLSID_Probe},
        {"names compare without case", QStringLiteral("vyk.probe"), S_OK, CLSID_Probe},
        {"braced text needs no registration", CLSID_Other.toString(), S_OK, CLSID_Other},
        {"malformed braced text", QStringLiteral("{1D2E3F41-5A6B}"), CO_E_CLASSSTRING, GUID_NULL},
        {"unknown", QStringLiteral("VYK.Nothing"), CO_E_CLASSSTRING, GUID_NULL},
        {"empty", QString(), CO_E_CLASSSTRING, GUID_NULL},
        {"registered with a malformed CLSID", QStringLiteral("VYK.Broken"), CO_E_CLASSSTRING, GUID_NULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts as CLSID_Other so that the GUID_NULL expected in failing cases proves
        // the call cleared it rather than leaving it untouched.
        CLSID clsid = CLSID_Other;
        EXPECT_EQ(CLSIDFromProgID(c.text, &clsid), c.result);
        EXPECT_EQ(clsid, c.clsid);
    }
}

// Activation keeps what it read while the registry is unchanged: a change made here or a hive file that
// another process replaced is seen by the next lookup.
TEST_F(Activation, LookupsFollowTheRegistryWrittenHereOrByAnotherProcess)
{
    // Only the hive files that exist are captured; the ASSERT after the loop requires at least one
    // of them.
    const QString names[] = {QStringLiteral("machine.hive"), QStringLiteral("user.hive")};
    const auto progIdClass = [] {
        CLSID clsid;
        const HRESULT hr = CLSIDFromProgID(QStringLiteral("VYK.Probe"), &clsid);
        return hr == S_OK ? clsid : GUID_NULL;
    };
    setDefault(QStringLiteral("VYK.Probe\\CLSID"), CLSID_Other.toString());
    std::map<QString, QByteArray> earlier;
    for (const QString& name : names) {
        // The snapshot is taken while VYK.Probe still maps to CLSID_Other, so writing it back
        // later restores that mapping.
        QFile file(registry.filePath(name));
        if (file.open(QIODevice::ReadOnly)) earlier[name] = file.readAll();
    }
    ASSERT_FALSE(earlier.empty());
    EXPECT_EQ(progIdClass(), CLSID_Other);
    setDefault(QStringLiteral("VYK.Probe\\CLSID"), CLSID_Probe.toString());
    EXPECT_EQ(progIdClass(), CLSID_Probe);
    // A second lookup with the registry unchanged must return the same, possibly kept, value.
    EXPECT_EQ(progIdClass(), CLSID_Probe);

    // Another process puts the earlier registration back, replacing the files whole as writers do.
    for (const auto& [name, bytes] : earlier) {
        // QSaveFile writes a temporary file and renames it over the hive on commit, so the file is
        // replaced whole rather than edited in place, and the next lookup must notice the
        // replacement.
        QSaveFile file(registry.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(progIdClass(), CLSID_Other);

    // Once the ProgID key is gone, the lookup must fail and leave GUID_NULL in its output.
    ASSERT_EQ(RegistryKey(HKEY_CLASSES_ROOT).deleteTree(QStringLiteral("VYK.Probe")), ERROR_SUCCESS);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(QStringLiteral("VYK.Probe"), &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, GUID_NULL);
}

TEST_F(Activation, ProgIdFromClsidNeedsTheClassProgIdKey)
{
    setDefault(QStringLiteral("CLSID\\%1\\ProgID").arg(CLSID_Probe.toString()),
               QStringLiteral("VYK.Probe.1"));
    QString progId;
    EXPECT_EQ(ProgIDFromCLSID(CLSID_Probe, &progId), S_OK);
    EXPECT_EQ(progId, QStringLiteral("VYK.Probe.1"));
    // A class without a ProgID key fails with REGDB_E_CLASSNOTREG and empties the output string.
    EXPECT_EQ(ProgIDFromCLSID(CLSID_Other, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(progId.isEmpty());
}

struct CreateCase {
    const char* name;
    std::optional<QString> server; // InprocServer32 default; nullopt: no InprocServer32 key
    DWORD context;
    HRESULT result;
};

TEST_F(Activation, CreationFailuresNameTheirCause)
{
    // The text file lives in the temporary registry's directory, so nothing outside the test is
    // written.
    const QString textFile = registry.filePath(QStringLiteral("notes.so"));
    {
        QFile file(textFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    }
    // The platform base library loads but exports no DllGetClassObject, which gives
    // CO_E_ERRORINDLL. The same library asked for with CLSCTX_LOCAL_SERVER alone gives
    // REGDB_E_CLASSNOTREG, because only an in-process server is registered.
    const CreateCase cases[] = {
        {"class key without a server", std::nullopt, CLSCTX_ALL, REGDB_E_CLASSNOTREG},
        {"library file missing", binFile("NoSuchLibrary.so"), CLSCTX_ALL, CO_E_DLLNOTFOUND},
        {"library without DllGetClassObject", binFile("libvyk_platform_base.so"), CLSCTX_ALL,
         CO_E_ERRORINDLL},
        {"file that is no library", textFile, CLSCTX_ALL, CO_E_ERRORINDLL},
        {"only a local server asked for", binFile("libvyk_platform_base.so"), CLSCTX_LOCAL_SERVER,
         REGDB_E_CLASSNOTREG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no CLSID tree, so an InprocServer32 value left by an earlier case
        // cannot change the result of a later one.
        RegistryKey(HKEY_CLASSES_ROOT).deleteTree(QStringLiteral("CLSID"));
        setDefault(QStringLiteral("CLSID\\") + CLSID_Probe.toString(), QStringLiteral("Probe"));
        if (c.server)
            setDefault(QStringLiteral("CLSID\\%1\\InprocServer32").arg(CLSID_Probe.toString()), *c.server);
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(CLSID_Probe, nullptr, c.context, IID_IUnknown, object.putVoid()),
                  c.result);
        // On every failure the out pointer must stay null.
        EXPECT_FALSE(object);
    }
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(CLSID_Other, nullptr, CLSCTX_ALL, IID_IUnknown, object.putVoid()),
              REGDB_E_CLASSNOTREG);
    // A null out pointer is reported as E_POINTER even for an unregistered class, so the pointer
    // is checked before the class is looked up.
    EXPECT_EQ(CoCreateInstance(CLSID_Other, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
    // Creation by ProgID fails at the name lookup, with CO_E_CLASSSTRING rather than a
    // class-registration error.
    EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.Nothing"), object), CO_E_CLASSSTRING);
}

TEST_F(Activation, CategoriesManagerIsServedWithoutRegistrationOnAnyThread)
{
    // The object must be made directly in the caller's apartment, not reached through a proxy, and
    // it must also answer for ICatInformation.
    auto check = [] {
        ComPtr<ICatRegister> reg;
        ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                   ICatRegister::iid, reg.putVoid()),
                  S_OK);
        EXPECT_FALSE(platform::isProxy(reg.get()));
        EXPECT_TRUE(reg.as<ICatInformation>());
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(CoGetClassObject(CLSID_StdComponentCategoriesMgr, CLSCTX_INPROC_SERVER, nullptr,
                                   IID_IClassFactory, factory.putVoid()),
                  S_OK);
    };
    check();
    // The same check is repeated on a multithreaded thread; an ASSERT failing inside check returns
    // only from the lambda.
    std::thread mta([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        check();
        CoUninitialize();
    });
    mta.join();
}

// A full registration that tests adjust one field at a time.
platform::ClassRegistration probeRegistration()
{
    platform::ClassRegistration r;
    r.clsid = CLSID_Probe;
    r.description = QStringLiteral("Probe Class");
    r.progId = QStringLiteral("VYK.Probe.1");
    r.versionIndependentProgId = QStringLiteral("VYK.Probe");
    r.threadingModel = QStringLiteral("Both");
    // Because the category is CLSID_Other, registration must create Implemented
    // Categories\{CLSID_Other} under the class key.
    r.implementedCategories = {CLSID_Other};
    return r;
}

TEST_F(Activation, RegistrationWritesClassAndProgIdKeys)
{
    const QString path = binFile("VykTestEcho.so");
    ASSERT_EQ(platform::registerClass(probeRegistration(), path), S_OK);
    const QString base = QStringLiteral("CLSID\\") + CLSID_Probe.toString();
    EXPECT_EQ(classesValue(base), QStringLiteral("Probe Class"));
    EXPECT_EQ(classesValue(base + QStringLiteral("\\InprocServer32")), path);
    EXPECT_EQ(classesValue(base + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel")),
              QStringLiteral("Both"));
    EXPECT_EQ(RegistryKey().open(HKEY_CLASSES_ROOT, base + QStringLiteral("\\Programmable")), ERROR_SUCCESS);
    EXPECT_EQ(RegistryKey().open(HKEY_CLASSES_ROOT, base + QStringLiteral("\\Implemented Categories\\") +
                                                        CLSID_Other.toString()),
              ERROR_SUCCESS);
    EXPECT_EQ(classesValue(QStringLiteral("VYK.Probe.1\\CLSID")), CLSID_Probe.toString());
    EXPECT_EQ(classesValue(QStringLiteral("VYK.Probe\\CLSID")), CLSID_Probe.toString());
    EXPECT_EQ(classesValue(QStringLiteral("VYK.Probe\\CurVer")), QStringLiteral("VYK.Probe.1"));
    // CurVer is written only under the version-independent ProgID, pointing at the versioned one.
    EXPECT_EQ(classesValue(QStringLiteral("VYK.Probe.1\\CurVer")), std::nullopt);

    // A relative library path is refused with E_INVALIDARG.
    EXPECT_EQ(platform::registerClass(probeRegistration(), QStringLiteral("relative/lib.so")), E_INVALIDARG);
}

TEST_F(Activation, RegistrationCanLeaveTheProgIdValuesOutOfTheClassKey)
{
    platform::ClassRegistration r = probeRegistration();
    // With this flag off, the ProgID and VersionIndependentProgID subkeys are left out of the
    // class key, yet the ProgID keys themselves are still written.
    r.progIdValuesUnderClsid = false;
    ASSERT_EQ(platform::registerClass(r, binFile("VykTestEcho.so")), S_OK);
    const QString base = QStringLiteral("CLSID\\") + CLSID_Probe.toString();
    EXPECT_EQ(classesValue(base), QStringLiteral("Probe Class"));
    EXPECT_EQ(classesValue(base + QStringLiteral("\\ProgID")), std::nullopt);
    EXPECT_EQ(classesValue(base + QStringLiteral("\\VersionIndependentProgID")), std::nullopt);
    EXPECT_EQ(classesValue(QStringLiteral("VYK.Probe\\CLSID")), CLSID_Probe.toString());
    EXPECT_EQ(classesValue(QStringLiteral("VYK.Probe\\CurVer")), QStringLiteral("VYK.Probe.1"));
    EXPECT_EQ(platform::unregisterClass(r), S_OK);
    // Unregistration removes the versioned ProgID key even though the class key no longer names
    // it.
    EXPECT_EQ(classesValue(QStringLiteral("VYK.Probe.1")), std::nullopt);
}

TEST_F(Activation, UnregistrationLeavesProgIdsTakenOverByAnotherClass)
{
    ASSERT_EQ(platform::registerClass(probeRegistration(), binFile("VykTestEcho.so")), S_OK);
    // Another class has since claimed the version-independent ProgID.
    setDefault(QStringLiteral("VYK.Probe\\CLSID"), CLSID_Other.toString());
    // VYK.Probe now maps to CLSID_Other, so unregistering the probe must keep that key while
    // removing its own class key and the versioned ProgID.
    EXPECT_EQ(platform::unregisterClass(probeRegistration()), S_OK);
    EXPECT_EQ(classesValue(QStringLiteral("CLSID\\") + CLSID_Probe.toString()), std::nullopt);
    EXPECT_EQ(classesValue(QStringLiteral("VYK.Probe.1")), std::nullopt);
    EXPECT_EQ(classesValue(QStringLiteral("VYK.Probe\\CLSID")), CLSID_Other.toString());
    // Unregistering again finds nothing to remove and succeeds.
    EXPECT_EQ(platform::unregisterClass(probeRegistration()), S_OK);
}

// A local server's registration is found whole only while the registry holds exactly what it writes.
TEST_F(Activation, LocalServerTreeIsRegisteredOnlyWhileTheRegistryHoldsExactlyIt)
{
    const QString base = QStringLiteral("CLSID\\") + CLSID_Probe.toString();
    // Builds a fresh tree from the same arguments on each call, so isRegistered compares the
    // registry against what registration would write right now.
    const auto tree = [] {
        platform::RegistrationTree made;
        EXPECT_EQ(platform::localServerTree(probeRegistration(), QStringLiteral("/opt/probe"), GUID{},
                                            QStringLiteral("Probe"), made),
                  S_OK);
        return made;
    };
    struct Damage {
        const char* what;
        std::function<void()> apply;
    };
    const Damage damages[] = {
        {"nothing", [] {}},
        {"a value changed",
         [&] { setDefault(base + QStringLiteral("\\LocalServer32"), QStringLiteral("\"/x\"")); }},
        {"a value more",
         [&] {
             RegistryKey key;
             ASSERT_EQ(key.open(HKEY_CLASSES_ROOT, base), ERROR_SUCCESS);
             ASSERT_EQ(key.setValue(QStringLiteral("Extra"), RegistryValue::fromString(QString())),
                       ERROR_SUCCESS);
         }},
        {"a key more",
         [&] { setDefault(base + QStringLiteral("\\InprocServer32"), QStringLiteral("/lib.so")); }},
        {"a category key more",
         [&] {
             RegistryKey key;
             ASSERT_EQ(key.create(HKEY_CLASSES_ROOT, base + QStringLiteral("\\Implemented Categories\\") +
                                                         CLSID_Probe.toString()),
                       ERROR_SUCCESS);
         }},
        {"a key gone",
         [&] {
             ASSERT_EQ(RegistryKey(HKEY_CLASSES_ROOT).deleteTree(base + QStringLiteral("\\Programmable")),
                       ERROR_SUCCESS);
         }},
        {"a ProgID gone",
         [] {
             ASSERT_EQ(RegistryKey(HKEY_CLASSES_ROOT).deleteTree(QStringLiteral("VYK.Probe")), ERROR_SUCCESS);
         }},
        {"a value typed otherwise",
         [] {
             RegistryKey key;
             ASSERT_EQ(key.open(HKEY_CLASSES_ROOT, QStringLiteral("VYK.Probe\\CurVer")), ERROR_SUCCESS);
             // The text stays the same and only the type becomes REG_EXPAND_SZ; the value's type
             // is part of what must match.
             ASSERT_EQ(key.setValue(QString(),
                                    RegistryValue::fromString(QStringLiteral("VYK.Probe.1"), REG_EXPAND_SZ)),
                       ERROR_SUCCESS);
         }},
    };
    // Each round checks the class is unregistered, writes the tree, confirms it is registered,
    // applies one damage, then unregisters so the next round starts from nothing.
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        EXPECT_FALSE(tree().isRegistered());
        ASSERT_EQ(tree().write(), S_OK);
        EXPECT_TRUE(tree().isRegistered());
        damage.apply();
        // std::string_view compares the label text; == on the two const char* values would compare
        // their addresses.
        EXPECT_EQ(tree().isRegistered(), std::string_view(damage.what) == "nothing");
        ASSERT_EQ(platform::unregisterLocalServer(probeRegistration(), GUID{}), S_OK);
    }
}

TEST(ModulePath, NamesTheLibraryHoldingAnAddress)
{
    // CoCreateInstance's code lies in the com library, so the path must end with that library's
    // file name and be absolute; a null address yields an empty path.
    const QString path = platform::modulePath(reinterpret_cast<const void*>(&CoCreateInstance));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/libvyk_platform_com.so"))) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).isAbsolute());
    EXPECT_TRUE(platform::modulePath(nullptr).isEmpty());
}

} // namespace
