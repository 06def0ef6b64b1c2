// An INI profile file ("[Section]" headers and "Key=Value" lines) read and written with the Windows
// profile semantics: section and key names compare without regard to case and keep their case; values
// are read trimmed of surrounding white space and of one pair of surrounding quotes; the file and the
// section are made by the first write; a null value deletes a key and a null key a whole section.
// Comments (";") and lines that are neither sections nor keys are kept as they are when the file is
// rewritten. Files are written UTF-8 and read as UTF-8 or, when they are not valid UTF-8, Windows-1252.
// A file that holds a secret after a write (as the writer's secret test tells) is readable by its owner only
// (FileAccess::OwnerOnly); others keep their permissions, new ones get 0666 less the umask. Every call of
// IniFile reads the file afresh; IniSnapshot reads it once for many look-ups. A write replaces the file
// atomically. Reads never create anything. Files past kMaxIniFileBytes, and anything that is no regular file
// (a pipe, a device), are refused unread (file_limits.h).
//
// Threads: any thread; writes to files of one folder are serialised within the process and, through a
// lock on the folder, across processes.
#pragma once

#include "platform/base/types.h"
#include "platform/registry/file_io.h"
#include "platform/registry/file_limits.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class IniFile {
public:
    // Whether a key and its value (as they stand in the file) hold a secret.
    using SecretTest = bool (*)(QStringView key, QStringView value);

    explicit IniFile(const QString& path, SecretTest secretTest = nullptr)
        : m_path(path), m_secretTest(secretTest)
    {
    }
    const QString& path() const { return m_path; }

    // The value of a key, or the default (without its trailing white space) when the file, the section
    // or the key is missing.
    QString value(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // The value's leading decimal number (an optional sign, then digits); the default when the key is
    // missing or its value does not start with a number.
    INT intValue(const QString& section, const QString& key, INT defaultValue) const;
    // Whether the key exists in the section.
    bool contains(const QString& section, const QString& key) const;
    // The "Key=Value" lines of a section as they stand in the file (names and values trimmed).
    QStringList section(const QString& section) const;
    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;

    // Writes a key, making the file and the section when missing. A null value deletes the key; a null
    // key deletes the section with all its lines. Returns ERROR_SUCCESS or a Win32 error code; names or
    // values that would break the file's lines (line breaks, a "]" in a section name, a "=" in a key
    // name, a name that is empty or starts with ";" or "[") give ERROR_INVALID_PARAMETER.
    LONG write(const QString& section, const QString& key, const QString& value);
    LONG deleteKey(const QString& section, const QString& key) { return write(section, key, QString()); }
    LONG deleteSection(const QString& section) { return write(section, QString(), QString()); }

private:
    QString m_path;
    SecretTest m_secretTest;
};

// One version of an INI file, read and indexed once: the look-ups of a settings bag's load cost one read
// of the file however many values it gives.
class IniSnapshot {
public:
    // Reads the file; a missing file (or folder) reads as an empty one. On failure the snapshot is empty.
    LONG read(const QString& path);
    // True when the file at path is still the version read (its identity, size and times).
    bool isCurrentFor(const QString& path) const;
    // The value of a key as IniFile::value gives it, when the file holds the key.
    std::optional<QString> value(const QString& section, const QString& key) const;

private:
    // Case-folded section name -> case-folded key name -> value (trimmed, quotes kept); as IniFile reads,
    // only a section's first block and a key's first line count.
    QHash<QString, QHash<QString, QString>> m_sections;
    FileSignature m_signature;
};

} // namespace platform
