// The hive files under stress: damage, several processes and several threads writing at once.
#include "platform/registry/hive_format.h"
#include "platform/registry/ini_file.h"
#include "platform/registry/registry_changes.h"
#include "platform/registry/registry_key.h"

#include "testing/log_recorder.h"
#include "testing/qt_printers.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using platform::Registry;
using platform::RegistryKey;
using platform::RegistryValue;

namespace {

// Helpers write hive files directly and list the copies a damaged hive is moved to, which carry
// the hive's name plus a .damaged- suffix.
class RegistryStorageTest : public TempRegistryTest {
protected:
    QByteArray fileBytes(const QString& name)
    {
        QFile file(registry.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(registry.filePath(name));
        // An ASSERT failure here only returns from this helper; the calling test keeps running and
        // still reports the failure.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QStringList damagedFiles(const QString& hive)
    {
        return QDir(registry.directory()).entryList({hive + ".damaged-*"}, QDir::Files);
    }
};

// A hive whose one key lies depth levels deep.
QByteArray nestedKeyHive(int depth)
{
    // For depth 3 this builds the header [Deep\Deep\Deep], followed by one value.
    QByteArray path("Deep");
    for (int level = 1; level < depth; ++level)
        path += "\\Deep";
    return "VYK Velm registry hive 1\n[" + path + "]\n\"Bottom\"=dword:0x1\n";
}

// A path of depth names "L1\L2\...".
QString levels(int depth)
{
    // For depth 3 this gives L1\L2\L3.
    QStringList names;
    for (int level = 1; level <= depth; ++level)
        names.append(QStringLiteral("L%1").arg(level));
    return names.join(QLatin1Char('\\'));
}

} // namespace

// A hive that cannot be parsed is reported and moved aside with its bytes; the next write starts afresh.
TEST_F(RegistryStorageTest, ADamagedHiveIsReportedAndKept)
{
    // Damage rows: a line cut off mid-value, a file without the hive header, unreadable bytes in a
    // string value, an empty file, and nesting both far past and one past kMaxKeyDepth.
    const QByteArray damaged[] = {
        QByteArray("VYK Velm registry hive 1\n[Software]\n\"Half a line=dw"),
        QByteArray("not a hive at all\n"),
        QByteArray("VYK Velm registry hive 1\n[Software]\n\"Bad\"=sz:\"\xff\xfe\"\n"),
        QByteArray(),
        nestedKeyHive(100000),
        nestedKeyHive(platform::kMaxKeyDepth + 1),
    };
    // A value in the machine hive, written before any damage, shows that the damage stays confined
    // to user.hive.
    RegistryKey machine;
    ASSERT_EQ(machine.create(HKEY_LOCAL_MACHINE, "Software\\VYK"), ERROR_SUCCESS);
    ASSERT_EQ(machine.setValue("Kept", RegistryValue::fromDword(7)), ERROR_SUCCESS);
    machine.close();

    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.left(80).toStdString());
        // Copies moved aside in the previous round are removed, so each round should find exactly
        // one.
        for (const QString& name : damagedFiles("user.hive"))
            QFile::remove(registry.filePath(name));
        writeFile("user.hive", bytes);
        // Dropping the cache makes the open below read the damaged file rather than a hive kept
        // from the last round.
        Registry::dropCachedHives();

        const LogRecorder log;
        RegistryKey key;
        EXPECT_EQ(key.open(HKEY_CURRENT_USER, "Software"), ERROR_REGISTRY_CORRUPT);
        ASSERT_EQ(LogRecorder::warnings().size(), 1);
        EXPECT_TRUE(LogRecorder::warnings().first().contains("user.hive"))
            << LogRecorder::warnings().first().toStdString();

        const QStringList aside = damagedFiles("user.hive");
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(fileBytes(aside.first()), bytes) << "the unreadable data stays on disk";
        EXPECT_FALSE(QFile::exists(registry.filePath("user.hive")));

        // With the damaged file moved away, the hive reads as empty, so a second open reports not
        // found rather than corruption.
        EXPECT_EQ(key.open(HKEY_CURRENT_USER, "Software"), ERROR_FILE_NOT_FOUND) << "reported once";
        // A write after the damage starts a new user.hive. The moved copy's bytes stay as they
        // were.
        ASSERT_EQ(key.create(HKEY_CURRENT_USER, "Software\\Fresh"), ERROR_SUCCESS);
        ASSERT_EQ(key.setValue("New", RegistryValue::fromDword(1)), ERROR_SUCCESS);
        EXPECT_EQ(fileBytes(aside.first()), bytes) << "never written over";
        ASSERT_EQ(machine.open(HKEY_LOCAL_MACHINE, "Software\\VYK"), ERROR_SUCCESS);
        EXPECT_EQ(machine.dwordValue("Kept"), 7u) << "the other hive is untouched";
    }
}

// The change count lets a caller keep what it read: it stays while nothing changes and moves with every
// change, made here, by another process, by forgetting the hives or by another registry folder.
TEST_F(RegistryStorageTest, TheChangeCountMovesWithEveryChangeAndOnlyThen)
{
    TempRegistry other;
    const QString otherFolder = other.directory();
    // Points the registry back at the fixture's folder after other's constructor moved it, so the
    // folder switches below are plain environment changes.
    qputenv("VYK_REGISTRY_DIR", registry.directory().toUtf8());
    RegistryKey key;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, "Software\\Counted"), ERROR_SUCCESS);
    ASSERT_EQ(key.setValue("V", RegistryValue::fromDword(1)), ERROR_SUCCESS);
    // These bytes are put back later by the rename step, which is why V reads 1 at the end.
    const QByteArray first = fileBytes("user.hive");

    struct Step {
        const char* name;
        std::function<void()> act;
        bool changes;
    };
    const Step steps[] = {
        {"reads", [&] { EXPECT_EQ(key.dwordValue("V"), 1u); }, false},
        {"a write here", [&] { ASSERT_EQ(key.setValue("V", RegistryValue::fromDword(2)), ERROR_SUCCESS); },
         true},
        {"a write that changes nothing",
         [&] { ASSERT_EQ(key.create(HKEY_CURRENT_USER, "Software"), ERROR_SUCCESS); }, false},
        {"the file replaced by another process",
         [&] {
             const QString temporary = registry.filePath("user.hive.other");
             {
                 QFile file(temporary);
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                 file.write(first);
             }
             // The rename replaces user.hive in one step with the first bytes, so the file again
             // holds V = 1.
             ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(),
                                   QFile::encodeName(registry.filePath("user.hive")).constData()),
                       0);
         },
         true},
        {"the hives forgotten", [] { Registry::dropCachedHives(); }, true},
        {"another registry folder", [&] { qputenv("VYK_REGISTRY_DIR", otherFolder.toUtf8()); }, true},
        {"back to the first", [&] { qputenv("VYK_REGISTRY_DIR", registry.directory().toUtf8()); }, true},
    };
    // Each step is compared with the reading just before it, not with the first one, so every
    // step's own effect on the count is checked.
    std::optional<quint64> count = platform::registryChangeCount();
    ASSERT_TRUE(count);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const std::optional<quint64> now = platform::registryChangeCount();
        ASSERT_TRUE(now);
        EXPECT_EQ(now != count, step.changes);
        count = now;
    }
    ASSERT_EQ(key.open(HKEY_CURRENT_USER, "Software\\Counted"), ERROR_SUCCESS);
    EXPECT_EQ(key.dwordValue("V"), 1u) << "the replaced file is what is read";
}

TEST_F(RegistryStorageTest, AWriteToADamagedHiveFailsAndWritesNothing)
{
    // The doubled separator is an empty name inside a key header, which makes the file damaged.
    const QByteArray bytes = "VYK Velm registry hive 1\n[Software\\\\Broken]\n";
    writeFile("user.hive", bytes);
    const LogRecorder log;
    RegistryKey key;
    // Even a write reads the hive first. create therefore finds the damage, moves the file aside
    // and reports corruption, and no new file is written.
    EXPECT_EQ(key.create(HKEY_CURRENT_USER, "Software\\VYK"), ERROR_REGISTRY_CORRUPT);
    const QStringList aside = damagedFiles("user.hive");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileBytes(aside.first()), bytes);
    EXPECT_FALSE(QFile::exists(registry.filePath("user.hive")));
}

// Keys nest as deep as a hive file may hold and no deeper: a deeper key is refused and nothing is made;
// the deepest one survives the file. HKEY_CLASSES_ROOT lies two levels down in its hive.
TEST_F(RegistryStorageTest, KeysAreMadeNoDeeperThanAHiveHolds)
{
    const struct {
        DWORD root;
        int deepest;
    } cases[] = {{HKEY_CURRENT_USER, int(platform::kMaxKeyDepth)},
                 {HKEY_CLASSES_ROOT, int(platform::kMaxKeyDepth) - 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        RegistryKey key;
        ASSERT_EQ(key.create(c.root, levels(c.deepest)), ERROR_SUCCESS);
        ASSERT_EQ(key.setValue("Bottom", RegistryValue::fromDword(5)), ERROR_SUCCESS);

        RegistryKey tooDeep;
        // Both forms, one name below the deepest key and a full path one level too deep, give
        // ERROR_INVALID_PARAMETER.
        EXPECT_EQ(tooDeep.create(key, "Below"), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(tooDeep.create(c.root, levels(c.deepest + 1)), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(tooDeep.open(key, "Below"), ERROR_FILE_NOT_FOUND);
        // subKeys starts at 1, so the check shows queryInfo really wrote 0, meaning the refused
        // create left nothing behind.
        DWORD subKeys = 1;
        ASSERT_EQ(key.queryInfo(&subKeys, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(subKeys, 0u);

        Registry::dropCachedHives();
        // Reloading from disk shows the file holds the deepest key and is not taken for damaged.
        ASSERT_EQ(key.open(c.root, levels(c.deepest)), ERROR_SUCCESS) << "the file holds the deepest key";
        EXPECT_EQ(key.dwordValue("Bottom"), 5u);
        EXPECT_TRUE(damagedFiles("user.hive").isEmpty());
        EXPECT_TRUE(damagedFiles("machine.hive").isEmpty());
    }
}

// Several processes write distinct values into one key of one hive at once: none is lost.
TEST_F(RegistryStorageTest, WritersInSeveralProcessesLoseNoUpdate)
{
    // Each writer process gets a prefix and a count. The checks below expect it to write values
    // named prefix plus n, holding n, for n from 0 to count minus 1.
    constexpr int kProcesses = 3;
    constexpr int kValues = 60;
    RegistryKey key;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, "Software\\Concurrent"), ERROR_SUCCESS);
    ASSERT_EQ(key.setValue("Parent", RegistryValue::fromDword(1)), ERROR_SUCCESS); // this process has a cache

    std::vector<std::unique_ptr<QProcess>> writers;
    for (int p = 0; p < kProcesses; ++p) {
        auto writer = std::make_unique<QProcess>();
        writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer->start(QStringLiteral(VYK_REGISTRY_TEST_WRITER),
                      {QStringLiteral("p%1-").arg(p), QString::number(kValues)});
        writers.push_back(std::move(writer));
    }
    // Meanwhile this process writes too.
    for (int n = 0; n < kValues; ++n)
        ASSERT_EQ(key.setValue(QStringLiteral("parent-%1").arg(n), RegistryValue::fromDword(DWORD(n))),
                  ERROR_SUCCESS);
    for (auto& writer : writers) {
        // Each writer gets up to two minutes. A timeout fails the test with QProcess's error text.
        ASSERT_TRUE(writer->waitForFinished(120000)) << writer->errorString().toStdString();
        EXPECT_EQ(writer->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer->exitCode(), 0);
    }

    for (int p = 0; p < kProcesses; ++p) {
        // Reads go through this process's handle, so each must see values the other processes
        // wrote to the file.
        for (int n = 0; n < kValues; ++n)
            EXPECT_EQ(key.dwordValue(QStringLiteral("p%1-%2").arg(p).arg(n)), DWORD(n)) << p << " " << n;
    }
    for (int n = 0; n < kValues; ++n)
        EXPECT_EQ(key.dwordValue(QStringLiteral("parent-%1").arg(n)), DWORD(n)) << n;
    DWORD values = 0;
    ASSERT_EQ(key.queryInfo(nullptr, &values), ERROR_SUCCESS);
    // The Parent value plus kValues from each of the three writers and from this process: 1 + 4 *
    // 60 = 241.
    EXPECT_EQ(values, DWORD(1 + (kProcesses + 1) * kValues));
    // The writers' temporary files are all gone once every write has finished.
    EXPECT_TRUE(QDir(registry.directory()).entryList({"*.tmp-*"}, QDir::Files).isEmpty())
        << "no temporary file left";
}

TEST_F(RegistryStorageTest, WritersOnSeveralThreadsLoseNoUpdate)
{
    constexpr int kThreads = 4;
    constexpr int kValues = 40;
    std::vector<std::thread> threads;
    // Four threads share two keys, T0 and T1, chosen by t % 2, so two threads write each key while
    // all of them enumerate the shared parent. A thread stops early if create fails, which then
    // shows up below as missing values.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int n = 0; n < kValues; ++n) {
                RegistryKey key;
                if (key.create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Threads\\T%1").arg(t % 2)) !=
                    ERROR_SUCCESS)
                    return;
                key.setValue(QStringLiteral("t%1-%2").arg(t).arg(n), RegistryValue::fromDword(DWORD(n)));
                RegistryKey reader;
                reader.open(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Threads"));
                QString name;
                reader.enumKey(0, name);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    Registry::dropCachedHives(); // what reached the file
    for (int t = 0; t < kThreads; ++t) {
        RegistryKey key;
        ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Threads\\T%1").arg(t % 2)),
                  ERROR_SUCCESS);
        for (int n = 0; n < kValues; ++n)
            EXPECT_EQ(key.dwordValue(QStringLiteral("t%1-%2").arg(t).arg(n)), DWORD(n)) << t << " " << n;
    }
}

// A writer killed mid-write leaves its temporary file behind, and a later process may get its pid: the next
// write under the lock must neither trip over such files nor leave them.
TEST_F(RegistryStorageTest, WritesSucceedOverAKilledWritersTemporaryFilesAndRemoveThem)
{
    struct Case {
        const char* name;
        QString target;
        std::function<LONG(int)> write; // writes a value that differs for each n
    };
    const QString ini = registry.filePath(QStringLiteral("Gate.vyk"));
    const Case cases[] = {
        {"hive", registry.filePath(QStringLiteral("user.hive")),
         [](int n) {
             RegistryKey key;
             const LONG rc = key.create(HKEY_CURRENT_USER, QStringLiteral("Software\\Stale"));
             return rc != ERROR_SUCCESS
                        ? rc
                        : key.setValue(QStringLiteral("V"), RegistryValue::fromDword(DWORD(n)));
         }},
        {"ini file", ini,
         [ini](int n) {
             return platform::IniFile(ini).write(QStringLiteral("Audio"), QStringLiteral("Path"),
                                                 QString::number(n));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.write(1), ERROR_SUCCESS); // the file exists, as when the killed writer ran
        const QFileInfo target(c.target);
        // Every name this process's writer could pick next, as a killed writer of the same pid left them.
        const QString prefix =
            target.fileName() + QStringLiteral(".tmp-") + QString::number(::getpid()) + '-';
        for (int n = 0; n < 1000; ++n)
            writeFile(prefix + QString::number(n), "half a hi");
        // A name with another pid and a non-numeric tail must be removed as well.
        writeFile(target.fileName() + QStringLiteral(".tmp-1-2-x7"), "half a hi");

        // Dropping the cache makes the hive case go back to the file while the planted temporaries
        // are still in place.
        Registry::dropCachedHives();
        EXPECT_EQ(c.write(2), ERROR_SUCCESS);
        EXPECT_EQ(QDir(registry.directory()).entryList({target.fileName() + ".tmp-*"}, QDir::Files).size(),
                  0);
    }
}
