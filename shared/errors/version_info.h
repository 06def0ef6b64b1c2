// Version records of modules, read from their files, and `CVersionInfo`, which reads a module's record once
// and formats its file version.
#pragma once

#include "platform/base/types.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>

// A module's version record as read from its file (see version_resource.h).
struct VersionBlock {
    DWORD fileVersionMS = 0;
    DWORD fileVersionLS = 0;
    DWORD productVersionMS = 0;
    DWORD productVersionLS = 0;
    std::map<QString, QString> strings; // the texts of the block "040904B0", by name

    // The value of a path in the record: "\StringFileInfo\040904B0\<Name>"; empty when there is none.
    std::optional<QString> QueryString(const QString& valuePath) const;
};

// Reads the version record of a program or library file without loading it; none when the file cannot be
// read, is not a module of this platform or has no record.
std::unique_ptr<VersionBlock> ReadVersionBlock(const QString& path);

// The full path of the running program's file; empty when it cannot be read.
QString ProgramFileName();

// The file name of the module that holds `address` (a function or object of that module); empty for null.
QString ModuleFileName(const void* address);

// Formats a picture such as "%d.%d.%d.%d" or "%d.%02d.%02d" with the given numbers. Only the integer
// conversions d, i, u, x and X (with flags and width) take a number; "%%" is a percent sign; any other
// conversion is written as it stands, so a picture can never read what was not passed.
QString FormatVersionPicture(const QString& picture, std::initializer_list<int> numbers);

class CVersionInfo {
public:
    // The module that holds `moduleAddress`; null leaves the file name empty.
    explicit CVersionInfo(const void* moduleAddress);
    explicit CVersionInfo(const QString& fileName);
    CVersionInfo(const CVersionInfo& other);
    // Frees this object's record and takes the other's file name; the record is read again on demand.
    CVersionInfo& operator=(const CVersionInfo& other);
    virtual ~CVersionInfo();

    // True when the record is there or could be read.
    bool Load();
    // The fixed file version formatted with the picture and its four 16-bit parts; empty without a record.
    QString FormatFileVersion(const QString& picture);

    const QString& FileName() const { return m_fileName; }

private:
    QString m_fileName;
    std::unique_ptr<VersionBlock> m_block;
};
