/*
 * Brings up the installed frame program or, failing that, opens the disc's page. Run first asks
 * RunInstalled, which tries the system's activation, then VykFrame in the folder the machine
 * settings name. Only NotFound opens the page, so a folder whose program fails to start opens
 * nothing.
 */
#include "launchers/autorun.h"

#include "platform/registry/registry.h"

#include <QDir>

namespace {

// The version this suite installs first; the older key the program was written for after it.
const QStringList kInstallationKeys{QStringLiteral("Software\\VYK\\VYK Velm\\2.0"),
                                    QStringLiteral("Software\\VYK\\VYK Velm\\1.1")};
const QString kInstallationValue = QStringLiteral("LastInstallationDirectory");
const QString kFrameProgram = QStringLiteral("VykFrame");

} // namespace

CVykAutorun::CVykAutorun(AutorunSystem& system, QString ownFolder)
    : m_system(system), m_ownFolder(std::move(ownFolder))
{
}

int CVykAutorun::Run()
{
    if (RunInstalled() == InstalledFrame::NotFound) {
        m_system.openDocument(QDir(m_ownFolder).filePath(kAutorunPage));
        // Keeps the process alive for 5000 ms after opening the page.
        m_system.sleep(kAutorunPageWaitMs);
    }
    return 0;
}

InstalledFrame CVykAutorun::RunInstalled()
{
    if (SUCCEEDED(m_system.reachFrame())) return InstalledFrame::Reached;
    const QString folder = InstallationFolder();
    if (folder.isEmpty()) return InstalledFrame::NotFound;
    return m_system.startProgram(QDir(folder).filePath(kFrameProgram)) ? InstalledFrame::Reached
                                                                       : InstalledFrame::StartFailed;
}

QString CVykAutorun::InstallationFolder()
{
    // Keys go in order, 2.0 then 1.1; one that fails to open or has a missing or empty value falls
    // through to the next.
    for (const QString& path : kInstallationKeys) {
        platform::RegistryKey key;
        if (key.open(HKEY_LOCAL_MACHINE, path) != ERROR_SUCCESS) continue;
        const QString folder = key.stringValue(kInstallationValue).value_or(QString());
        if (!folder.isEmpty()) return folder;
    }
    return {};
}
