#include "platform/kernel/named_event.h"

#include "platform/base/win_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

using namespace platform;

namespace {

// Names unique to this run, so that parallel test programs do not meet.
std::string uniqueName(const std::string& base)
{
    static std::atomic<int> counter{0};
    return "VYKKernelTest-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + base;
}

QString helperPath()
{
    return QCoreApplication::applicationDirPath() + "/kernel_named_event_helper";
}

// Starts "hold <name>" and returns its first line ("created" or "existed").
std::string startHolder(QProcess& process, const std::string& name)
{
    process.start(helperPath(), {"hold", QString::fromStdString(name)});
    if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000)) return "no answer";
    return process.readLine().trimmed().toStdString();
}

int runHelper(const QStringList& arguments)
{
    QProcess process;
    process.start(helperPath(), arguments);
    if (!process.waitForFinished(20000)) return -1;
    return process.exitCode();
}

TEST(NamedEvent, CreateTellsWhetherItExistedAndOpenNeedsAHolder)
{
    const std::string name = uniqueName("create");
    setLastError(0);
    EXPECT_FALSE(NamedEvent::open(name));
    EXPECT_EQ(lastError(), DWORD(ERROR_FILE_NOT_FOUND));

    auto first = NamedEvent::create(name, true, false);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->alreadyExisted());
    EXPECT_EQ(lastError(), DWORD(ERROR_SUCCESS));

    auto second = NamedEvent::create(name, false, true);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->alreadyExisted());
    EXPECT_EQ(lastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(second->isManualReset()) << "the creator's kind holds";
    EXPECT_FALSE(second->isSet()) << "the creator's state holds";

    auto opened = NamedEvent::open(name);
    ASSERT_TRUE(opened);
    first.reset();
    second.reset();
    EXPECT_TRUE(NamedEvent::open(name)) << "still held by one";
    opened.reset();
    EXPECT_FALSE(NamedEvent::open(name)) << "free once the last holder has closed it";
    auto again = NamedEvent::create(name, true, false);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->alreadyExisted());
}

TEST(NamedEvent, ManualResetStaysSetAutoResetIsConsumedOnce)
{
    auto manual = NamedEvent::create(uniqueName("manual"), true, false);
    auto automatic = NamedEvent::create(uniqueName("auto"), false, true);
    ASSERT_TRUE(manual && automatic);
    EXPECT_EQ(manual->wait(0), WAIT_TIMEOUT);
    EXPECT_EQ(manual->wait(20), WAIT_TIMEOUT);
    manual->set();
    EXPECT_EQ(manual->wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(manual->wait(0), WAIT_OBJECT_0);
    manual->reset();
    EXPECT_FALSE(manual->isSet());

    auto other = NamedEvent::open(automatic->name());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(automatic->wait(0), WAIT_TIMEOUT);
    automatic->set();
    EXPECT_EQ(automatic->wait(100), WAIT_OBJECT_0);
}

// Names come from outside: whatever they hold, they stay one file inside the folder, and different names
// stay different.
TEST(NamedEvent, NamesCannotLeaveTheFolderOrCollide)
{
    const std::string base = uniqueName("n");
    const std::string names[] = {base + "/../../escape", base + "/..", "../" + base,
                                 base + "%2F",           base + "/",   base + " \xC3\xA9\n*?",
                                 base + "\\Global"};
    std::vector<std::unique_ptr<NamedEvent>> held;
    for (const auto& name : names) {
        auto event = NamedEvent::create(name, true, false);
        ASSERT_TRUE(event) << name;
        EXPECT_FALSE(event->alreadyExisted()) << name;
        held.push_back(std::move(event));
    }
    QDir folder(QString::fromStdString(NamedEvent::folder()));
    EXPECT_FALSE(QFileInfo::exists(folder.absoluteFilePath("../escape")));
    EXPECT_FALSE(QFileInfo::exists(folder.absoluteFilePath("../" + QString::fromStdString(base))));
    for (const auto& entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        EXPECT_TRUE(entry.isFile()) << entry.fileName().toStdString();

    setLastError(0);
    EXPECT_FALSE(NamedEvent::create("", true, false));
    EXPECT_EQ(lastError(), DWORD(ERROR_INVALID_NAME));
    EXPECT_FALSE(NamedEvent::create(std::string(300, '/'), true, false));
    EXPECT_EQ(lastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
}

TEST(NamedEvent, AnotherProcessSeesTheNameAndTheState)
{
    const std::string name = uniqueName("cross");
    QProcess holder;
    ASSERT_EQ(startHolder(holder, name), "created");
    auto mine = NamedEvent::create(name, true, false);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->alreadyExisted());

    // Set here, seen there; set there, seen here.
    EXPECT_EQ(runHelper({"wait", QString::fromStdString(name), "0"}), 1);
    mine->set();
    EXPECT_EQ(runHelper({"wait", QString::fromStdString(name), "5000"}), 0);
    mine->reset();
    EXPECT_EQ(runHelper({"set", QString::fromStdString(name)}), 0);
    EXPECT_EQ(mine->wait(5000), WAIT_OBJECT_0);

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(runHelper({"set", QString::fromStdString(name)}), 0) << "still held by this process";
    mine.reset();
    EXPECT_EQ(runHelper({"set", QString::fromStdString(name)}), 2) << "gone with its last holder";
}

TEST(NamedEvent, WaiterInAnotherProcessWakesWhenSet)
{
    const std::string name = uniqueName("wake");
    auto mine = NamedEvent::create(name, true, false);
    ASSERT_TRUE(mine);
    QProcess waiter;
    waiter.start(helperPath(), {"wait", QString::fromStdString(name), "20000"});
    ASSERT_TRUE(waiter.waitForStarted(10000));
    mine->set();
    ASSERT_TRUE(waiter.waitForFinished(20000));
    EXPECT_EQ(waiter.exitCode(), 0);
}

TEST(NamedEvent, AHolderKilledOutrightFreesTheName)
{
    const std::string name = uniqueName("killed");
    QProcess holder;
    ASSERT_EQ(startHolder(holder, name), "created");
    EXPECT_TRUE(NamedEvent::open(name));
    holder.kill(); // SIGKILL: no chance to close anything
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_FALSE(NamedEvent::open(name));
    auto event = NamedEvent::create(name, true, false);
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->alreadyExisted());
}

TEST(NamedEvent, ProcessesStartingTogetherAgreeOnOneCreator)
{
    for (int round = 0; round < 5; ++round) {
        const std::string name = uniqueName("race");
        QProcess a, b;
        a.start(helperPath(), {"hold", QString::fromStdString(name)});
        b.start(helperPath(), {"hold", QString::fromStdString(name)});
        ASSERT_TRUE(a.waitForReadyRead(10000) && b.waitForReadyRead(10000));
        const QString first = a.readLine().trimmed(), second = b.readLine().trimmed();
        EXPECT_EQ(QStringList({first, second}).count("created"), 1)
            << first.toStdString() << " " << second.toStdString();
        a.closeWriteChannel();
        b.closeWriteChannel();
        a.waitForFinished(10000);
        b.waitForFinished(10000);
    }
}

} // namespace
