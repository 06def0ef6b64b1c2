// What the uninstall program does to the system outside the registry, each behind a small interface so that
// the steps run against fakes: running programs, removing files and folders, restarting the computer.
// system_effects.h has the real ones.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace setup {

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs a program with its arguments and waits for it to end: its exit code, or nullopt when it did not
    // start or did not end normally.
    virtual std::optional<int> run(const QString& program, const QStringList& arguments) = 0;
};

class FileRemover {
public:
    virtual ~FileRemover() = default;
    // Whether the file exists: it can be opened for reading.
    virtual bool canOpen(const QString& path) = 0;
    virtual bool removeFile(const QString& path) = 0;
    // Removes a folder when it is empty.
    virtual bool removeEmptyFolder(const QString& path) = 0;
};

class Restarter {
public:
    virtual ~Restarter() = default;
    // Asks for a restart of the computer; false when it was refused or could not be asked.
    virtual bool restart() = 0;
};

} // namespace setup
