// VykSetup: the install command's writer of the registry (scripts/install.sh runs it).
//
//   VykSetup check FOLDER MANIFEST [OUTERMOST]       can the manifest's files be installed (and recorded)
//   there VykSetup install FOLDER MANIFEST COMPONENTS [OUTERMOST]
//                       writes "LastInstallationDirectory", "Products" when missing, and the record
//   VykSetup purge STORE                             adds the settings and the demo store to the record
//   VykSetup list                                    prints the record
//
// FOLDER is the installation folder, MANIFEST the list of the suite's files relative to it, COMPONENTS the
// component libraries among them, OUTERMOST the outermost folder the install made above FOLDER.
#include "platform/base/win_error.h"
#include "setup/installation.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

enum SetupStatus { kSetupDone = 0, kSetupRefused = 1, kSetupUsage = 2, kSetupRegistryFailed = 3 };

int usage()
{
    std::fputs("Usage: VykSetup check FOLDER MANIFEST [OUTERMOST]\n"
               "       VykSetup install FOLDER MANIFEST COMPONENTS [OUTERMOST]\n"
               "       VykSetup purge STORE\n"
               "       VykSetup list\n",
               stderr);
    return kSetupUsage;
}

int refuse(const QString& message)
{
    std::fprintf(stderr, "VykSetup: %s\n", qPrintable(message));
    return kSetupRefused;
}

int registryFailed(const char* what, LONG rc)
{
    std::fprintf(stderr, "VykSetup: cannot write %s (registry error %ld)\n", what, long(rc));
    return kSetupRegistryFailed;
}

// The plan of the arguments from FOLDER on; a message when a list cannot be read.
std::optional<QString> readPlan(const QStringList& args, bool withComponents, setup::InstallPlan& plan)
{
    plan.folder = args[0];
    const std::optional<QStringList> files = setup::readListFile(args[1]);
    if (!files) return QStringLiteral("cannot read the manifest %1").arg(args[1]);
    plan.files = *files;
    qsizetype next = 2;
    if (withComponents) {
        const std::optional<QStringList> components = setup::readListFile(args[2]);
        if (!components) return QStringLiteral("cannot read the component list %1").arg(args[2]);
        plan.componentLibraries = *components;
        next = 3;
    }
    plan.outermostMadeFolder = args.value(next);
    return setup::planProblem(plan);
}

int install(const QStringList& args, bool write)
{
    setup::InstallPlan plan;
    if (const std::optional<QString> problem = readPlan(args, write, plan)) return refuse(*problem);
    if (!write) return kSetupDone;
    bool productsWritten = false;
    if (const LONG rc = setup::writeInstallationValues(plan.folder, &productsWritten); rc != ERROR_SUCCESS)
        return registryFailed("the installation's settings", rc);
    const setup::InstallRecord record =
        setup::buildInstallRecord(plan, productsWritten, setup::readInstallRecord(setup::kSuiteVersion));
    if (const LONG rc = setup::writeInstallRecord(setup::kSuiteVersion, record); rc != ERROR_SUCCESS)
        return registryFailed("the uninstall record", rc);
    return kSetupDone;
}

int purge(const QString& store)
{
    std::optional<setup::InstallRecord> record = setup::readInstallRecord(setup::kSuiteVersion);
    if (!record) return refuse(QStringLiteral("no installation of %1 is recorded").arg(setup::kSuiteVersion));
    if (const std::optional<QString> problem = setup::addPurgeEntries(*record, store))
        return refuse(*problem);
    if (const LONG rc = setup::writeInstallRecord(setup::kSuiteVersion, *record); rc != ERROR_SUCCESS)
        return registryFailed("the uninstall record", rc);
    return kSetupDone;
}

int list()
{
    const std::optional<setup::InstallRecord> record = setup::readInstallRecord(setup::kSuiteVersion);
    if (!record) return refuse(QStringLiteral("no installation of %1 is recorded").arg(setup::kSuiteVersion));
    std::printf("InstallationFolder\t%s\n", qPrintable(record->installationFolder));
    for (setup::RecordList list : setup::kRecordLists)
        for (const setup::RecordEntry& entry : record->entries(list))
            std::printf("%s\t%s\t%s\n", qPrintable(setup::recordListKey(list)), qPrintable(entry.first),
                        qPrintable(entry.second));
    return kSetupDone;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) return usage();
    const QString command = args.takeFirst();
    if (command == QLatin1String("check") && (args.size() == 2 || args.size() == 3))
        return install(args, false);
    if (command == QLatin1String("install") && (args.size() == 3 || args.size() == 4))
        return install(args, true);
    if (command == QLatin1String("purge") && args.size() == 1) return purge(args[0]);
    if (command == QLatin1String("list") && args.isEmpty()) return list();
    return usage();
}
