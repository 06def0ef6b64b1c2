// The record of an installation: what the install command wrote, kept under HKEY_LOCAL_MACHINE
// "Software\VYK\VYK Velm\Uninstall\<version>" (the key the uninstall program deletes last), and answered
// entry by entry by VykUninstall.so. Layout (docs/decisions.md, "Setup tools"):
//
//   Uninstall\<version>        "InstallationFolder" (REG_SZ)
//     Products\                "0", "1", ...: REG_MULTI_SZ name, second text
//     RegistryValues\          ... key path and value name joined by "\", root name
//     RegistryKeys\            ... key path, root names separated by ", "
//     Files\                   ... path, unregister flag "1" or "0"
//     Folders\                 ... REG_SZ path (deepest first: each is removed when empty)
//     Components\              ... name, file
//
// Every text of an entry fits the uninstall library's 260-byte buffers (259 bytes of UTF-8 and a zero):
// writing refuses a record with a longer one, so no entry is ever cut.
#pragma once

#include "platform/base/types.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace setup {

// The lists of a record, in the order of the uninstall library's calls.
enum class RecordList { Products, RegistryValues, RegistryKeys, Files, Folders, Components };
inline constexpr std::array kRecordLists{RecordList::Products,     RecordList::RegistryValues,
                                         RecordList::RegistryKeys, RecordList::Files,
                                         RecordList::Folders,      RecordList::Components};
QString recordListKey(RecordList list);

// One entry: its first text and its second (empty for a folder).
struct RecordEntry {
    QString first;
    QString second;
    friend bool operator==(const RecordEntry&, const RecordEntry&) = default;
};

struct InstallRecord {
    QString installationFolder;
    std::array<QList<RecordEntry>, kRecordLists.size()> lists;

    QList<RecordEntry>& entries(RecordList list) { return lists[size_t(list)]; }
    const QList<RecordEntry>& entries(RecordList list) const { return lists[size_t(list)]; }
    // Appends an entry unless the list holds it already.
    void add(RecordList list, const QString& first, const QString& second = QString());
};

// The uninstall library's buffers, in bytes with the terminating zero.
inline constexpr int kRecordTextBytes = 260;
bool fitsRecordText(const QString& text);
// The first text of the record that does not fit, if any.
std::optional<QString> recordTextThatDoesNotFit(const InstallRecord& record);

// The record's key below HKEY_LOCAL_MACHINE; nullopt for a version that cannot name a key (empty, or with
// a "\").
std::optional<QString> recordKeyPath(const QString& version);

// Replaces the record of the version. ERROR_INVALID_PARAMETER for a bad version, a text that does not fit
// or an empty first text (nothing is written then).
LONG writeInstallRecord(const QString& version, const InstallRecord& record);
// The record of the version; nullopt when there is none.
std::optional<InstallRecord> readInstallRecord(const QString& version);
// One entry; nullopt past the end of its list (or without a record).
std::optional<RecordEntry> readRecordEntry(const QString& version, RecordList list, int index);

} // namespace setup
