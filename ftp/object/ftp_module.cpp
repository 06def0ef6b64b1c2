// The entry points of the component library VykFtp: its classes (the FTP object, the parser, the two
// collections and their property pages), the registration of the FTP object's event
// interface as a dispatch interface (so sinks of other apartments get proxies), its version record and its
// language library.
#include "ftp/base/ftp_strings.h"
#include "ftp/listing/ftp_parser.h"
#include "ftp/object/ftp_object.h"
#include "ftp/sites/account_page.h"
#include "ftp/sites/connections_page.h"
#include "ftp/sites/ftp_accounts.h"
#include "ftp/sites/ftp_sites.h"
#include "interfaces/vyk_ftp_codes.h"
#include "interfaces/vyk_ftp_events.h"
#include "platform/com/marshal.h"
#include "platform/com/module_exports.h"
#include "platform/com/module_registration.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"

#include <span>

// Exports the library's class table and its registration entry points. Six classes, each a factory
// with its registry record, sit in one table that class lookup, registration and unregistration
// all read, so the three always agree. Registration writes the classes and then the event
// interface as a dispatch interface, and removes the classes again if that second step fails.
// Loading the language library also prepares the FTP strings and declares the same event interface
// as a dispatch interface. The version record gives the file version and its strings as
// NUL-separated name and value pairs.
VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm FTP Objects\0InternalName\0VykFtp\0"
                     "OriginalFilename\0VykFtp.so\0ProductName\0VYK Velm\0")

namespace {

// Its callback prepares the FTP strings and declares _DFTPEvents as a dispatch interface.
const ModuleLanguage moduleLanguage(QStringLiteral("VykFtp"), [] {
    InitFtpStrings();
    platform::declareDispatchInterface(DIID__DFTPEvents);
});

// Each record gives the CLSID, a readable name, the versioned ProgID, the version-independent
// ProgID and the threading model, which is Apartment for every class here.
std::span<const platform::ModuleClass> moduleClasses()
{
    // Built at run time, so nothing others keep points into the library once it is unloaded.
    static const platform::ModuleClass classes[] = {
        {&CFTP::createInstance,
         {CLSID_FTP,
          QStringLiteral("VYK FTP"),
          QStringLiteral("VYK.FTP.1"),
          QStringLiteral("VYK.FTP"),
          QStringLiteral("Apartment"),
          true,
          {}}},
        {&CFTPParser::createInstance,
         {CLSID_FTPParser,
          QStringLiteral("FTP Parser"),
          QStringLiteral("VYK.FTPParser.1"),
          QStringLiteral("VYK.FTPParser"),
          QStringLiteral("Apartment"),
          true,
          {}}},
        {&CFTPSites::createInstance,
         {CLSID_FTPSites,
          QStringLiteral("FTP Sites"),
          QStringLiteral("VYK.FTPSites.1"),
          QStringLiteral("VYK.FTPSites"),
          QStringLiteral("Apartment"),
          true,
          {}}},
        {&ftp::CFTPConnectionsPage::createInstance,
         {CLSID_FTPConnectionsPage,
          QStringLiteral("FTP Connections Property Page"),
          QStringLiteral("VYK.FTPConnectionsPage.1"),
          QStringLiteral("VYK.FTPConnectionsPage"),
          QStringLiteral("Apartment"),
          true,
          {}}},
        {&CFTPAccounts::createInstance,
         {CLSID_FTPAccounts,
          QStringLiteral("FTP Accounts"),
          QStringLiteral("VYK.FTPAccounts.1"),
          QStringLiteral("VYK.FTPAccounts"),
          QStringLiteral("Apartment"),
          true,
          {}}},
        {&ftp::CAccountPage::createInstance,
         {CLSID_AccountPage,
          QStringLiteral("FTP Account Property Page"),
          QStringLiteral("VYK.FTPAccountPage.1"),
          QStringLiteral("VYK.FTPAccountPage"),
          QStringLiteral("Apartment"),
          true,
          {}}},
    };
    return classes;
}

HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    // Looks clsid up in the same table and hands out that class's class object for riid.
    return platform::getModuleClassObject(moduleClasses(), platform::thisModule(), clsid, riid, ppv);
}

HRESULT registerServer()
{
    HRESULT hr = platform::registerModuleClasses(moduleClasses(), platform::thisModulePath());
    if (SUCCEEDED(hr)) {
        // Registration is all or nothing: if the event interface cannot be registered, the classes
        // just written are removed again and the interface's error is returned.
        hr = platform::registerDispatchInterface(DIID__DFTPEvents, QStringLiteral("_DFTPEvents"));
        if (FAILED(hr)) platform::unregisterModuleClasses(moduleClasses());
    }
    return hr;
}

HRESULT unregisterServer()
{
    // Both removals run even when the first fails; a class failure is reported ahead of the
    // interface's result.
    const HRESULT classes = platform::unregisterModuleClasses(moduleClasses());
    const HRESULT events = platform::unregisterInterface(DIID__DFTPEvents);
    return FAILED(classes) ? classes : events;
}

} // namespace

// Exports the three functions above as the library's entry points.
VYK_EXPORT_MODULE_ENTRIES(getClassObject, registerServer, unregisterServer)
