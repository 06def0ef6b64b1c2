/*
 * Turns an installation plan into the uninstall record and writes the machine settings values that
 * the record lists. readListFile loads the manifest and component lists, and planProblem rejects a
 * plan before anything is written. writeInstallationValues runs before buildInstallRecord, because
 * its productsWritten result decides whether "Products" belongs to this installation.
 * addPurgeEntries can then extend the finished record with the settings keys and the demo store.
 * Each folder list ends up sorted deepest first, so that removing folders in order finds each one
 * already emptied of its subfolders.
 */
#include "setup/installation.h"

#include "platform/registry/registry.h"
#include "shared/registration/registry_names.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace setup {

namespace {

// Second field of registry entries in the record: the hives in which the value or key is to be
// removed.
const QString kMachine = QStringLiteral("HKEY_LOCAL_MACHINE");
const QString kMachineAndUser = QStringLiteral("HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER");
// Programs that register themselves: the uninstall runs them with "-UnregServer" first.
const QStringList kRegisteredPrograms{QStringLiteral("VykFrame"), QStringLiteral("VykShortcutInterpreter")};
const QString kShortcutsKey = QStringLiteral("Software\\VYK\\VYKShortcuts");
// A store whose parent folder has exactly this name gets that parent recorded for removal as well.
const QString kStoreParentName = QStringLiteral("vyk-velm");

QString text(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Full path of a value under the machine settings key: VelmRoot, a backslash, then the value name.
QString settingsValuePath(std::string_view value)
{
    return text(RegNames::VelmRoot) + QLatin1Char('\\') + text(value);
}

// The "/" suffix makes this a strict containment test: "/opt/ab" is not inside "/opt/a", and no
// folder is inside itself.
bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

// The folders below folder that the relative file lies in, innermost first.
QStringList foldersOf(const QString& folder, const QString& relativeFile)
{
    QStringList folders;
    // Walks up the relative path until QFileInfo yields ".". Example: folder "/opt/v" and file
    // "lib/x/a.so" give "/opt/v/lib/x", then "/opt/v/lib"; a file at the top level gives none.
    for (QString dir = QFileInfo(relativeFile).path(); dir != QLatin1String("."); dir = QFileInfo(dir).path())
        folders.append(folder + QLatin1Char('/') + dir);
    return folders;
}

// Deepest first, so that each folder is empty when its turn comes.
void sortDeepestFirst(QList<RecordEntry>& folders)
{
    // Depth is the slash count, so "/opt/v/lib/x" (4) comes before "/opt/v" (2); the stable sort
    // keeps insertion order among folders of equal depth.
    std::stable_sort(folders.begin(), folders.end(), [](const RecordEntry& a, const RecordEntry& b) {
        return a.first.count(QLatin1Char('/')) > b.first.count(QLatin1Char('/'));
    });
}

bool isNormalRelative(const QString& entry)
{
    if (entry.isEmpty() || QDir::isAbsolutePath(entry)) return false;
    // Rejects forms that cleanPath would change, such as "a//b", "./a" or "a/../b", plus any
    // leading "..", so that every accepted entry joined to the folder stays below it.
    return QDir::cleanPath(entry) == entry && !entry.startsWith(QLatin1String("../")) &&
           entry != QLatin1String("..");
}

} // namespace

std::optional<QStringList> readListFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) lines.append(line);
    return lines;
}

std::optional<QString> planProblem(const InstallPlan& plan)
{
    if (!QDir::isAbsolutePath(plan.folder) || QDir::cleanPath(plan.folder) != plan.folder)
        return QStringLiteral("the installation folder must be an absolute path in normal form: %1")
            .arg(plan.folder);
    if (plan.files.isEmpty()) return QStringLiteral("the manifest lists no files");
    for (const QString& file : plan.files) {
        if (!isNormalRelative(file))
            return QStringLiteral("the manifest's entry is not a path inside the folder: %1").arg(file);
        const QString path = plan.folder + QLatin1Char('/') + file;
        // The message reports kRecordTextBytes - 1 as the limit that fitsRecordText applies.
        if (!fitsRecordText(path))
            return QStringLiteral("the path is longer than the uninstall record holds (%1 bytes): %2")
                .arg(kRecordTextBytes - 1)
                .arg(path);
    }
    // Only a record of the same version in a different folder blocks the plan; reinstalling into
    // the same folder passes.
    if (const std::optional<InstallRecord> earlier = readInstallRecord(kSuiteVersion);
        earlier && earlier->installationFolder != plan.folder)
        return QStringLiteral("%1 %2 is installed in %3; uninstall it first")
            .arg(kSuiteProduct, kSuiteVersion, earlier->installationFolder);
    return std::nullopt;
}

InstallRecord buildInstallRecord(const InstallPlan& plan, bool productsWritten,
                                 const std::optional<InstallRecord>& earlier)
{
    const bool sameFolder = earlier && earlier->installationFolder == plan.folder;
    InstallRecord record;
    record.installationFolder = plan.folder;
    record.add(RecordList::Products, kSuiteProduct, kSuiteVersion);

    record.add(RecordList::RegistryValues, settingsValuePath(RegNames::LastInstallationDirectory), kMachine);
    const RecordEntry products{settingsValuePath(RegNames::Products), kMachine};
    // "Products" is recorded only when this install wrote it, or when an earlier record of the
    // same folder already owned it. A value that was present beforehand and not written by the
    // suite is therefore never removed.
    if (productsWritten || (sameFolder && earlier->entries(RecordList::RegistryValues).contains(products)))
        record.add(RecordList::RegistryValues, products.first, products.second);
    record.add(RecordList::RegistryKeys, kShortcutsKey, kMachine);

    QList<RecordEntry>& folders = record.entries(RecordList::Folders);
    for (const QString& file : plan.files) {
        // Flag "1" marks files to be unregistered before removal. kRegisteredPrograms matches
        // whole manifest entries, so only top-level files with exactly those names count.
        const bool registered = plan.componentLibraries.contains(file) || kRegisteredPrograms.contains(file);
        record.add(RecordList::Files, plan.folder + QLatin1Char('/') + file,
                   registered ? QStringLiteral("1") : QStringLiteral("0"));
        for (const QString& folder : foldersOf(plan.folder, file))
            record.add(RecordList::Folders, folder);
    }
    record.add(RecordList::Folders, plan.folder);
    // Example: folder "/opt/a/b/v" with outermost made folder "/opt/a" adds "/opt/a/b" and then
    // "/opt/a". The loop stops at "/opt" because it is shorter; the isInside guard ensures the
    // walk reaches an ancestor.
    if (!plan.outermostMadeFolder.isEmpty() && isInside(plan.folder, plan.outermostMadeFolder))
        for (QString dir = QFileInfo(plan.folder).path(); dir.size() >= plan.outermostMadeFolder.size();
             dir = QFileInfo(dir).path())
            record.add(RecordList::Folders, dir);
    if (sameFolder) {
        // What the earlier install put there and this one no longer copies is still ours to remove.
        for (const RecordEntry& file : earlier->entries(RecordList::Files))
            if (isInside(file.first, plan.folder) && QFileInfo::exists(file.first))
                if (std::none_of(record.entries(RecordList::Files).cbegin(),
                                 record.entries(RecordList::Files).cend(),
                                 [&](const RecordEntry& entry) { return entry.first == file.first; }))
                    record.add(RecordList::Files, file.first, file.second);
        for (const RecordEntry& folder : earlier->entries(RecordList::Folders))
            if (isInside(folder.first, plan.folder) || isInside(plan.folder, folder.first))
                record.add(RecordList::Folders, folder.first);
    }
    // Sorts through the reference taken above, after every folder has been added.
    sortDeepestFirst(folders);
    return record;
}

LONG writeInstallationValues(const QString& folder, bool* productsWritten)
{
    *productsWritten = false;
    platform::RegistryKey key;
    LONG rc = key.create(HKEY_LOCAL_MACHINE, text(RegNames::VelmRoot));
    if (rc == ERROR_SUCCESS)
        rc = key.setValue(text(RegNames::LastInstallationDirectory),
                          platform::RegistryValue::fromString(folder));
    platform::RegistryValue products;
    // The short-circuit queries "Products" only after the earlier steps succeeded. An existing
    // value ends the call with ERROR_SUCCESS and leaves the flag false.
    if (rc != ERROR_SUCCESS || key.queryValue(text(RegNames::Products), products) == ERROR_SUCCESS) return rc;
    rc = key.setValue(text(RegNames::Products), platform::RegistryValue::fromDword(1));
    *productsWritten = rc == ERROR_SUCCESS;
    return rc;
}

std::optional<QString> addPurgeEntries(InstallRecord& record, const QString& storeFolder)
{
    // Builds on a copy, so the caller's record stays unchanged when a path does not fit.
    InstallRecord added = record;
    added.add(RecordList::RegistryKeys, text(RegNames::VelmRoot), kMachineAndUser);
    const QString store = QDir::cleanPath(QFileInfo(storeFolder).absoluteFilePath());
    if (QFileInfo(store).isDir()) {
        QDirIterator walk(store,
                          QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QFileInfo entry(walk.next());
            // FollowSymlinks is not passed, so linked folders are not descended into and are
            // recorded as files; removal then deletes the link rather than its target.
            if (entry.isDir() && !entry.isSymLink())
                added.add(RecordList::Folders, entry.filePath());
            else
                added.add(RecordList::Files, entry.filePath(), QStringLiteral("0"));
        }
        added.add(RecordList::Folders, store);
        // Example: a store at ".../vyk-velm/demo" also records ".../vyk-velm".
        if (QFileInfo(store).dir().dirName() == kStoreParentName)
            added.add(RecordList::Folders, QFileInfo(store).path());
    }
    if (const std::optional<QString> longText = recordTextThatDoesNotFit(added))
        return QStringLiteral("the path is longer than the uninstall record holds (%1 bytes): %2")
            .arg(kRecordTextBytes - 1)
            .arg(*longText);
    // Sorted again because the store's folders were appended after the earlier sort.
    sortDeepestFirst(added.entries(RecordList::Folders));
    record = added;
    return std::nullopt;
}

} // namespace setup
