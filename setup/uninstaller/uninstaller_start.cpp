// The uninstaller's start: the version, the refusals and the products to list.
#include "setup/uninstaller/uninstaller.h"

#include "platform/kernel/named_event.h"
#include "platform/registry/registry.h"
#include "setup/registry_path.h"
#include "setup/uninstaller/uninstall_strings.h"

#include <QRegularExpression>

namespace setup {

namespace {

const QString kVelmKey = QStringLiteral("Software\\VYK\\VYK Velm");
const QString kOlderProductsKey = QStringLiteral("Software\\VYK\\VYK Velm\\1.3");
const QString kMarrowbyKey = QStringLiteral("Software\\VYK\\VYK Marrowby\\1.3");
const QString kMonitorKey = QStringLiteral("Software\\VYK\\VYK Monitor\\1.3");
const QString kWriteTestKey = QStringLiteral("UninstallTesting");
const QString kWriteTestValue = QStringLiteral("UninstallTestValue");

// Bits of the DWORD named Products under the older products' key.
enum OlderProductBits : DWORD { kOstrelBit = 1, kKerrowanBit = 2, kSollamerBit = 4 };

// Whether an item of the list starts with the text, without regard to case (as a list box finds one).
bool listed(const QStringList& list, const QString& text)
{
    // This is a prefix match: an item "Name 2" counts as listing "Name".
    for (const QString& item : list)
        if (item.startsWith(text, Qt::CaseInsensitive)) return true;
    return false;
}

void addUnlessListed(QStringList& list, const QString& text)
{
    if (!listed(list, text)) list.append(text);
}

bool eventExists(const char* name)
{
    // A successful open means the program holding that event runs; otherwise the last error
    // decides.
    if (platform::NamedEvent::open(name)) return true;
    // One that exists but cannot be opened (its holders all taken) still runs.
    return platform::lastError() == DWORD(ERROR_TOO_MANY_OPEN_FILES) ||
           platform::lastError() == DWORD(ERROR_ACCESS_DENIED);
}

} // namespace

std::optional<QString> versionOfCommandLine(const QString& commandLine)
{
    // Only the first dash counts: "x -1.3" gives "1.3", while "-1.3-2" gives "1.3-2", which the
    // pattern refuses.
    const qsizetype dash = commandLine.indexOf(u'-');
    if (dash < 0) return kDefaultUninstallVersion;
    const QString version = commandLine.mid(dash + 1);
    // The anchored pattern takes digit groups joined by single dots, so "2.", ".2" and an empty
    // text after the dash all fail.
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    if (!digitsAndDots.match(version).hasMatch()) return std::nullopt;
    return version;
}

Uninstaller::Uninstaller(const UninstallEntries& library, ProcessRunner& processes, FileRemover& files,
                         NextStartScript& script, QString version, UninstallPlaces places)
    : m_library(library), m_processes(processes), m_files(files), m_script(script),
      m_version(std::move(version)), m_places(std::move(places))
{
}

std::optional<QString> Uninstaller::refusal()
{
    // The three running checks come before the write test, so the registry is not touched while
    // one of them runs; the first match wins.
    if (eventExists("VYKVelmRunning")) return uninstallString(IDS_VELM_RUNNING);
    if (eventExists("VykMonitor")) return uninstallString(IDS_MONITOR_RUNNING);
    if (eventExists("VYKMarrowbyRun")) return uninstallString(IDS_MARROWBY_RUNNING);
    if (!registryWriteTestPasses()) return uninstallString(IDS_NO_REGISTRY_ACCESS);
    return std::nullopt;
}

bool Uninstaller::registryWriteTestPasses()
{
    platform::RegistryKey velm;
    platform::RegistryKey test;
    platform::RegistryValue readBack;
    const auto written = platform::RegistryValue::fromString(QStringLiteral("Test"));
    // The && chain stops at the first failing step, and the read-back must equal the written text,
    // not merely be read.
    const bool passed = velm.create(HKEY_LOCAL_MACHINE, kVelmKey) == ERROR_SUCCESS &&
                        test.create(velm, kWriteTestKey) == ERROR_SUCCESS &&
                        test.setValue(kWriteTestValue, written) == ERROR_SUCCESS &&
                        test.queryValue(kWriteTestValue, readBack) == ERROR_SUCCESS &&
                        readBack.toString() == QStringLiteral("Test") &&
                        test.deleteValue(kWriteTestValue) == ERROR_SUCCESS;
    // The test key is closed before its parent deletes it.
    test.close();
    // The key is deleted whenever the parent opened, even after a later step failed, so a
    // half-done test leaves no test key behind.
    const bool keyDeleted = velm.isOpen() && velm.deleteKey(kWriteTestKey) == ERROR_SUCCESS;
    // The product's and the vendor's keys, when the test made them, go too.
    velm.close();
    if (keyDeleted) deleteEmptyAncestors(HKEY_LOCAL_MACHINE, kVelmKey + u'\\' + kWriteTestKey);
    return passed && keyDeleted;
}

QStringList Uninstaller::products()
{
    QStringList list = m_library.products(m_version);
    platform::RegistryKey key;
    // A missing key or value counts as 0, so no older product is added.
    const DWORD older = key.open(HKEY_LOCAL_MACHINE, kOlderProductsKey) == ERROR_SUCCESS
                            ? key.dwordValue(QStringLiteral("Products")).value_or(0)
                            : 0;
    if (older & kSollamerBit) list.append(uninstallString(IDS_SOLLAMER));
    // At most one of these two is added, and neither when the list already starts with one of
    // their names; the bit-2 product wins, so a value of 3 lists only the bit-2 product.
    if (!listed(list, uninstallString(IDS_KERROWAN)) && !listed(list, uninstallString(IDS_OSTREL))) {
        if (older & kKerrowanBit)
            list.append(uninstallString(IDS_KERROWAN));
        else if (older & kOstrelBit)
            list.append(uninstallString(IDS_OSTREL));
    }
    platform::RegistryKey marrowby;
    if (marrowby.open(HKEY_LOCAL_MACHINE, kMarrowbyKey) == ERROR_SUCCESS) {
        const QString folder =
            marrowby.stringValue(QStringLiteral("LastInstallationDirectory")).value_or(QString());
        // An empty or missing folder value leaves the product unlisted and m_marrowbyFolder
        // unchanged.
        if (!folder.isEmpty()) {
            m_marrowbyFolder = folder;
            addUnlessListed(list, uninstallString(IDS_MARROWBY));
        }
    }
    platform::RegistryKey monitor;
    // Only the key's existence matters here; nothing is read from it.
    if (monitor.open(HKEY_LOCAL_MACHINE, kMonitorKey) == ERROR_SUCCESS)
        addUnlessListed(list, uninstallString(IDS_MONITOR));
    return list;
}

} // namespace setup
