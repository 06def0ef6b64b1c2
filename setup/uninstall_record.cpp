#include "setup/uninstall_record.h"

#include "platform/registry/registry.h"

namespace setup {

namespace {

const QString kUninstallRoot = QStringLiteral("Software\\VYK\\VYK Velm\\Uninstall\\");
const QString kFolderValue = QStringLiteral("InstallationFolder");

platform::RegistryValue entryValue(RecordList list, const RecordEntry& entry)
{
    // Folders hold a single path as a plain string. Every other list stores first and second as a
    // two-text multi-string.
    if (list == RecordList::Folders) return platform::RegistryValue::fromString(entry.first);
    return platform::RegistryValue::fromMultiString({entry.first, entry.second});
}

std::optional<RecordEntry> entryOfValue(const platform::RegistryValue& value)
{
    // A plain string becomes an entry with an empty second text. A multi-string gives its first
    // two texts; value(1) yields an empty text when there is only one. An empty multi-string or
    // any other type gives nullopt.
    if (const std::optional<QString> text = value.toString()) return RecordEntry{*text, QString()};
    const std::optional<QStringList> texts = value.toMultiString();
    if (!texts || texts->isEmpty()) return std::nullopt;
    return RecordEntry{texts->at(0), texts->value(1)};
}

} // namespace

QString recordListKey(RecordList list)
{
    switch (list) {
    case RecordList::Products:
        return QStringLiteral("Products");
    case RecordList::RegistryValues:
        return QStringLiteral("RegistryValues");
    case RecordList::RegistryKeys:
        return QStringLiteral("RegistryKeys");
    case RecordList::Files:
        return QStringLiteral("Files");
    case RecordList::Folders:
        return QStringLiteral("Folders");
    case RecordList::Components:
        return QStringLiteral("Components");
    }
    // Reached only for a value outside the enum. The empty name then opens the list's parent key.
    return {};
}

void InstallRecord::add(RecordList list, const QString& first, const QString& second)
{
    const RecordEntry entry{first, second};
    // A duplicate is dropped, and the first occurrence keeps its place and so its index.
    if (!entries(list).contains(entry)) entries(list).append(entry);
}

bool fitsRecordText(const QString& text)
{
    // Strictly less than 260 leaves room for the zero the library writes after the text.
    return text.toUtf8().size() < kRecordTextBytes;
}

std::optional<QString> recordTextThatDoesNotFit(const InstallRecord& record)
{
    for (const QList<RecordEntry>& list : record.lists)
        for (const RecordEntry& entry : list)
            for (const QString& text : {entry.first, entry.second})
                if (!fitsRecordText(text)) return text;
    return std::nullopt;
}

std::optional<QString> recordKeyPath(const QString& version)
{
    // A backslash would make the version span several keys.
    if (version.isEmpty() || version.contains(QLatin1Char('\\'))) return std::nullopt;
    return kUninstallRoot + version;
}

LONG writeInstallRecord(const QString& version, const InstallRecord& record)
{
    const std::optional<QString> path = recordKeyPath(version);
    if (!path || recordTextThatDoesNotFit(record)) return ERROR_INVALID_PARAMETER;
    for (const QList<RecordEntry>& list : record.lists)
        for (const RecordEntry& entry : list)
            if (entry.first.isEmpty()) return ERROR_INVALID_PARAMETER; // would end its list when read
    platform::RegistryKey machine(HKEY_LOCAL_MACHINE);
    // The old record is removed first so entries at higher indexes from an earlier install cannot
    // outlive it. A missing key is fine.
    if (const LONG rc = machine.deleteTree(*path); rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return rc;
    platform::RegistryKey key;
    LONG rc = key.create(HKEY_LOCAL_MACHINE, *path);
    // rc carries the first failure. Every later step is skipped once it is set, and that failure
    // is returned, leaving a partly written record.
    if (rc == ERROR_SUCCESS)
        rc = key.setValue(kFolderValue, platform::RegistryValue::fromString(record.installationFolder));
    for (RecordList list : kRecordLists) {
        platform::RegistryKey listKey;
        if (rc == ERROR_SUCCESS) rc = listKey.create(key, recordListKey(list));
        const QList<RecordEntry>& entries = record.entries(list);
        // Values are named by their position, "0" upward, matching the indexes readRecordEntry
        // asks for.
        for (qsizetype index = 0; rc == ERROR_SUCCESS && index < entries.size(); ++index)
            rc = listKey.setValue(QString::number(index), entryValue(list, entries[index]));
    }
    return rc;
}

std::optional<RecordEntry> readRecordEntry(const QString& version, RecordList list, int index)
{
    const std::optional<QString> path = recordKeyPath(version);
    platform::RegistryKey key;
    // A negative index is refused without touching the registry.
    if (!path || index < 0 ||
        key.open(HKEY_LOCAL_MACHINE, *path + QLatin1Char('\\') + recordListKey(list)) != ERROR_SUCCESS)
        return std::nullopt;
    platform::RegistryValue value;
    if (key.queryValue(QString::number(index), value) != ERROR_SUCCESS) return std::nullopt;
    return entryOfValue(value);
}

std::optional<InstallRecord> readInstallRecord(const QString& version)
{
    const std::optional<QString> path = recordKeyPath(version);
    platform::RegistryKey key;
    if (!path || key.open(HKEY_LOCAL_MACHINE, *path) != ERROR_SUCCESS) return std::nullopt;
    InstallRecord record;
    // A missing or non-string folder value gives an empty folder rather than failing the read.
    record.installationFolder = key.stringValue(kFolderValue).value_or(QString());
    for (RecordList list : kRecordLists)
        for (int index = 0;; ++index) {
            const std::optional<RecordEntry> entry = readRecordEntry(version, list, index);
            // The first index without an entry ends the list, so entries after a gap are not read.
            if (!entry) break;
            record.entries(list).append(*entry);
        }
    return record;
}

} // namespace setup
