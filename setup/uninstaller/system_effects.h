// The uninstall program's real effects: programs run with QProcess, files removed with the system calls,
// and the restart asked of the login manager on the system bus (never forced).
#pragma once

#include "setup/uninstaller/uninstall_effects.h"

namespace setup {

class SystemProcessRunner final : public ProcessRunner {
public:
    std::optional<int> run(const QString& program, const QStringList& arguments) override;
};

class SystemFileRemover final : public FileRemover {
public:
    bool canOpen(const QString& path) override;
    bool removeFile(const QString& path) override;
    bool removeEmptyFolder(const QString& path) override;
};

class LogindRestarter final : public Restarter {
public:
    bool restart() override;
};

} // namespace setup
