// The uninstall program's tests: the real uninstall library over a record in a registry of the test's own,
// files in a folder of the test's own, and fakes for running programs (recorded; exit codes by program),
// removing files (the listed ones refuse) and the restart.
#pragma once

#include "platform/registry/registry.h"
#include "setup/uninstall_record.h"
#include "setup/uninstaller/next_start_script.h"
#include "setup/uninstaller/uninstall_effects.h"
#include "setup/uninstaller/uninstall_entries.h"
#include "setup/uninstaller/uninstaller.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace setup::test {

struct ProgramRun {
    QString program;
    QStringList arguments;
    friend bool operator==(const ProgramRun&, const ProgramRun&) = default;
};

class FakeProcesses : public ProcessRunner {
public:
    std::optional<int> run(const QString& program, const QStringList& arguments) override
    {
        runs.push_back({program, arguments});
        const auto found = exitCodes.find(program);
        return found == exitCodes.end() ? std::optional<int>(0) : found->second;
    }
    std::vector<ProgramRun> runs;
    std::map<QString, std::optional<int>> exitCodes; // 0 for a program not named
};

class FakeFiles : public FileRemover {
public:
    bool canOpen(const QString& path) override { return QFile(path).open(QIODevice::ReadOnly); }
    bool removeFile(const QString& path) override { return !undeletable.count(path) && QFile::remove(path); }
    bool removeEmptyFolder(const QString& path) override { return QDir().rmdir(path); }
    std::set<QString> undeletable;
};

class FakeRestarter : public Restarter {
public:
    bool restart() override
    {
        ++restarts;
        return succeeds;
    }
    int restarts = 0;
    bool succeeds = true;
};

class UninstallerTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.isLoaded()) << library.loadError().toStdString();
        ASSERT_TRUE(root.isValid());
        record.installationFolder = path("suite");
        record.add(RecordList::Products, QStringLiteral("VYK Velm"), QStringLiteral("2.0"));
        // Named events of a folder of the test's own: a running frame or another test of the machine
        // holding "VYKVelmRunning" must not refuse this test's uninstall.
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        ASSERT_TRUE(QDir().mkpath(path("runtime")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
    }
    void TearDown() override
    {
        if (savedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    QString path(const QString& name) const { return root.filePath(name); }
    // A file of the test's folder with some content.
    QString makeFile(const QString& name)
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("content");
        return file;
    }
    void writeRecord(const QString& version = QStringLiteral("2.0"))
    {
        ASSERT_EQ(writeInstallRecord(version, record), ERROR_SUCCESS);
    }
    // Writes the record and removes everything, keeping the progress values.
    void removeAll(const QString& version = QStringLiteral("2.0"))
    {
        writeRecord(version);
        script = std::make_unique<NextStartScript>(path("state"), path("autostart"), version);
        Uninstaller uninstaller(library, processes, files, *script, version, {path("suite"), olderFolder});
        uninstaller.removeAll([this](int value) { progress.push_back(value); });
    }
    QString scriptText() const
    {
        QFile file(script->scriptPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    UninstallEntries library{QStringLiteral(VYK_UNINSTALL_LIBRARY_PATH)};
    QTemporaryDir root;
    QByteArray savedRuntime;
    InstallRecord record;
    FakeProcesses processes;
    FakeFiles files;
    QString olderFolder;
    std::unique_ptr<NextStartScript> script;
    std::vector<int> progress;
};

inline platform::RegistryKey createdKey(DWORD root, const QString& path)
{
    platform::RegistryKey key;
    EXPECT_EQ(key.create(root, path), ERROR_SUCCESS);
    return key;
}

inline bool keyExists(DWORD root, const QString& path)
{
    platform::RegistryKey key;
    return key.open(root, path) == ERROR_SUCCESS;
}

} // namespace setup::test
