// The component library VykFtp: self-registration (twice leaves one set of keys), the events interface
// registered as a dispatch interface, the parser created by ProgID on a single-threaded apartment and from a
// multithreaded one (through the host apartment), and the module's own strings without a language library.
#include "interfaces/vyk_ftp_codes.h"
#include "interfaces/vyk_ftp_parser.h"
#include "interfaces/vyk_ftp_sites.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/error_info.h"
#include "platform/com/marshal.h"
#include "platform/com/persistence.h"
#include "platform/registry/registry_key.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <thread>

namespace {

const QString libraryPath = QStringLiteral(VYK_FTP_LIBRARY);
const QString parserKey = QStringLiteral("CLSID\\{D314D63B-C178-11D2-A40B-00104B116793}");
const QString eventsKey = QStringLiteral("Interface\\{3AB77F6B-C091-11D2-A40B-00104B116793}");

// Reads a string value from HKEY_CLASSES_ROOT. When the key cannot be opened it answers nullopt,
// and the tests use that to tell that a key was removed.
std::optional<QString> classesString(const QString& path, const QString& name = QString())
{
    platform::RegistryKey key;
    if (key.open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) return std::nullopt;
    return key.stringValue(name);
}

// Each test starts in a single-threaded apartment with the library loaded and registered once. The
// registry comes from TempRegistryTest. Registration must follow loading, because
// DllRegisterServer is called through the loaded library.
class FtpModuleTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_TRUE(m_library.load(libraryPath));
        ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        // Lets COM drop any library it loaded itself for ProgID creations. Then the fixture's own
        // load is released, and the apartment is left last, in the reverse order of SetUp.
        CoFreeUnusedLibraries();
        m_library.unload();
        CoUninitialize();
    }

    LoadedComponentLibrary m_library;
};

TEST_F(FtpModuleTest, RegisteringTwiceLeavesOneSetOfKeys)
{
    // This is a second registration on top of the one in SetUp. The checks that follow expect each
    // value exactly as a single registration would write it.
    ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
    const auto server = classesString(parserKey + "\\InprocServer32");
    ASSERT_TRUE(server);
    // Both paths are made canonical, so a relative build path or a differently spelled path still
    // compares equal.
    EXPECT_EQ(QFileInfo(*server).canonicalFilePath(), QFileInfo(libraryPath).canonicalFilePath());
    EXPECT_EQ(classesString(parserKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(classesString(parserKey), "FTP Parser");
    // CurVer leads from the version-independent ProgID to the versioned one, which is also the
    // error source checked in the next test.
    EXPECT_EQ(classesString("VYK.FTPParser\\CurVer"), "VYK.FTPParser.1");
    // The events interface must name the proxy-stub class this test expects for a dispatch
    // interface.
    EXPECT_EQ(classesString(eventsKey + "\\ProxyStubClsid32"), "{00020420-0000-0000-C000-000000000046}");

    // One unregistration removes everything the two registrations wrote.
    ASSERT_EQ(m_library.call("DllUnregisterServer"), S_OK);
    // nullopt here means the key can no longer be opened at all, not only that it lost a value.
    EXPECT_FALSE(classesString(parserKey));
    EXPECT_FALSE(classesString("VYK.FTPParser"));
    EXPECT_FALSE(classesString("VYK.FTPParser.1"));
    EXPECT_FALSE(classesString(eventsKey));
}

TEST_F(FtpModuleTest, ParserCreatedByProgIdOnThisApartmentUsesTheModulesStrings)
{
    ComPtr<IFTPParser> parser;
    // Creation goes through the ProgID written by SetUp. With ThreadingModel Apartment and a
    // calling apartment of the same kind, the object lives on this thread.
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FTPParser"), parser), S_OK);
    ASSERT_EQ(parser->put_DirItem(QStringLiteral("-rw-r--r-- 1 o g 5 Jan 3 2000 a.wav")), S_OK);
    QString name;
    EXPECT_EQ(parser->get_Name(&name), S_OK);
    EXPECT_EQ(name, "a.wav");
    ComPtr<IFTPPatterns> patterns;
    // The same object must also answer IFTPPatterns.
    EXPECT_EQ(parser->QueryInterface(patterns.put()), S_OK);

    // No language library beside the test program: the module's own text, and the source from the registry.
    SetErrorInfo(0, nullptr);
    // The error information was cleared just before, so what GetErrorInfo returns can only come
    // from this failing put.
    ASSERT_EQ(parser->put_DirItem(QStringLiteral("->")), E_FAIL);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    QString text;
    info->GetDescription(&text);
    EXPECT_EQ(text, "Error parsing directory item.");
    info->GetSource(&text);
    // The source is the versioned ProgID read from the registry, matching the CurVer value checked
    // in the first test.
    EXPECT_EQ(text, "VYK.FTPParser.1");
}

TEST_F(FtpModuleTest, CollectionsAreCreatedByProgIdAndSitesAndAccountsAreNot)
{
    ComPtr<IFTPSites> sites;
    EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.FTPSites"), sites), S_OK);
    ComPtr<IFTPUsers> accounts;
    EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.FTPAccounts"), accounts), S_OK);
    auto persist = accounts.as<IPersistPropertyBag>();
    ASSERT_TRUE(persist);
    CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_FTPAccounts);
    EXPECT_EQ(classesString("VYK.FTPSites\\CurVer"), "VYK.FTPSites.1");
    EXPECT_EQ(classesString("VYK.FTPAccounts\\CurVer"), "VYK.FTPAccounts.1");
    // None of these singular ProgIDs is registered, so the lookup fails with CO_E_CLASSSTRING. The
    // loop's message names the one that failed.
    for (const char* progId : {"VYK.FTPSite", "VYK.FTPUser", "VYK.FTP.Site"}) {
        CLSID none{};
        EXPECT_EQ(CLSIDFromProgID(QString::fromLatin1(progId), &none), CO_E_CLASSSTRING) << progId;
    }
}

TEST_F(FtpModuleTest, ParserCreatedFromAMultithreadedApartmentLivesOnTheHostApartment)
{
    // The thread writes these results and the main thread reads them only after join, so every
    // check on them sees the thread's final values.
    HRESULT created = E_FAIL;
    bool proxy = false;
    QString name;
    HRESULT put = E_FAIL;
    std::thread mta([&] {
        // A multithreaded apartment cannot hold an Apartment-model object directly, so the object
        // is made on the host apartment. This thread then gets a proxy, which the check at 126
        // sees.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            ComPtr<IDispatch> parser;
            created = platform::createInstance(QStringLiteral("VYK.FTPParser"), parser);
            if (SUCCEEDED(created)) {
                proxy = platform::isProxy(parser.get());
                // Both dispatch calls go through the proxy. The listing line is parsed into the
                // name a.wav and the size 4096.
                put = platform::dispatchPutProperty(parser.get(), DISPID_FTPPARSER_DIRITEM,
                                                    Variant(QStringLiteral("03-14-99 10:22AM 4096 a.wav")));
                Variant value;
                platform::dispatchGetProperty(parser.get(), DISPID_FTPPARSER_NAME, &value);
                name = value.bstrVal();
                // Vtable calls run on the object's apartment.
                Variant size;
                // If QueryInterface or get_Size fails, bytes stays 0 and is still stored in size.
                // The 4096 check below then fails instead of the failure going unseen.
                platform::Apartment::runOn(platform::apartmentOf(parser.get()), [&] {
                    ComPtr<IFTPParser> own;
                    HRESULT hr = parser->QueryInterface(own.put());
                    LONG bytes = 0;
                    if (SUCCEEDED(hr)) hr = own->get_Size(&bytes);
                    size = Variant(bytes);
                    return hr;
                });
                EXPECT_EQ(size.lVal(), 4096);
            }
        }
        // The inner block ends before this call, so the parser pointer is released while the
        // apartment still exists.
        CoUninitialize();
    });
    mta.join();
    ASSERT_EQ(created, S_OK);
    EXPECT_TRUE(proxy);
    EXPECT_EQ(put, S_OK);
    EXPECT_EQ(name, "a.wav");
}

} // namespace
