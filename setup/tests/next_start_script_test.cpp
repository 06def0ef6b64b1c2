// The next start's script run by sh as the autostart entry runs it: files with awkward names removed, then
// the entry and the script themselves; a script or a link left at its name is never written into; the
// script and its folder are the user's alone.
#include "setup/uninstaller/next_start_script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace setup {
namespace {

class NextStartScriptTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    QString path(const QString& name) const { return root.filePath(name); }
    QString makeFile(const QString& name, const QByteArray& content = "content")
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    static QString textOf(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }
    static mode_t modeOf(const QString& file)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    // The command of the entry's Exec key, run as the desktop runs it: the value unescaped, "%%" as "%", then
    // the quoted words as sh reads them (the same rules for '"', '`', '$' and '\').
    int runEntry(const QString& entry)
    {
        QString value;
        for (const QString& line : textOf(entry).split(u'\n'))
            if (line.startsWith(QStringLiteral("Exec="))) value = line.mid(5);
        QString exec;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == u'\\' && i + 1 < value.size()) {
                const QChar next = value[++i];
                exec += next == u'n'   ? QChar(u'\n')
                        : next == u't' ? QChar(u'\t')
                        : next == u's' ? QChar(u' ')
                                       : next;
            } else {
                exec += value[i];
            }
        }
        exec.replace(QStringLiteral("%%"), QStringLiteral("%"));
        EXPECT_TRUE(exec.startsWith(QStringLiteral("/bin/sh \""))) << exec.toStdString();
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), exec});
        EXPECT_TRUE(sh.waitForFinished(60000));
        return sh.exitCode();
    }

    QTemporaryDir root;
};

TEST_F(NextStartScriptTest, TheEntryRunsTheScriptWhichRemovesTheFilesTheEntryAndItself)
{
    const QStringList awkward{makeFile(QStringLiteral("it's a file")),
                              makeFile(QStringLiteral("$(touch x) `y`")),
                              makeFile(QStringLiteral("back\\slash \"quoted\" 100%"))};
    const QString state = path("state $HOME");
    NextStartScript script(state, path("autostart"), QStringLiteral("2.0"));
    EXPECT_FALSE(script.written());
    for (const QString& file : awkward)
        ASSERT_TRUE(script.addRemoval(file));
    ASSERT_TRUE(script.written());
    const QString entry = script.autostartEntryPath();
    EXPECT_EQ(QFileInfo(entry).fileName(), QStringLiteral("VYK Uninstall 2.0 File 0.desktop"));
    ASSERT_TRUE(script.finish());
    EXPECT_EQ(modeOf(script.scriptPath()), 0700u);
    EXPECT_EQ(modeOf(state), 0700u);
    EXPECT_FALSE(script.addRemoval(path("late"))) << "a finished script takes no more lines";

    EXPECT_EQ(runEntry(entry), 0);
    for (const QString& file : awkward)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(QFileInfo::exists(script.scriptPath()));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("x"))));
}

TEST_F(NextStartScriptTest, AScriptOrALinkLeftAtItsNameIsReplacedNeverWrittenInto)
{
    const QString state = path("state");
    ASSERT_TRUE(QDir().mkpath(state));
    const QString target = makeFile(QStringLiteral("elsewhere.sh"), "#!/bin/sh\necho planted\n");
    NextStartScript script(state, path("autostart"), QStringLiteral("1.3"));
    ASSERT_TRUE(QFile::link(target, script.scriptPath()));
    ASSERT_TRUE(script.addRemoval(path("gone")));
    EXPECT_EQ(textOf(target), QStringLiteral("#!/bin/sh\necho planted\n"));
    EXPECT_FALSE(QFileInfo(script.scriptPath()).isSymLink());
    EXPECT_EQ(textOf(script.scriptPath()), QStringLiteral("#!/bin/sh\nrm -f -- '%1'\n").arg(path("gone")));

    // A stale script of an earlier run loses its lines.
    NextStartScript later(state, path("autostart"), QStringLiteral("1.3"));
    ASSERT_TRUE(later.addCommand(path("tool"), {QStringLiteral("-u")}));
    EXPECT_EQ(textOf(later.scriptPath()), QStringLiteral("#!/bin/sh\n'%1' '-u'\n").arg(path("tool")));
}

TEST_F(NextStartScriptTest, AStateFolderThatIsAFileLeavesNothingWritten)
{
    makeFile(QStringLiteral("state"));
    NextStartScript script(path("state"), path("autostart"), QStringLiteral("2.0"));
    EXPECT_FALSE(script.addRemoval(path("x")));
    EXPECT_FALSE(script.written());
    EXPECT_FALSE(script.finish());
    EXPECT_FALSE(QFileInfo::exists(path("autostart")));
}

// The folders the script and the entry need, made where none are, are the user's alone whatever the umask:
// another user could otherwise put a script or an entry of their own there, which the next login runs.
TEST_F(NextStartScriptTest, TheFoldersItMakesAreTheUsersAloneWhateverTheUmask)
{
    NextStartScript script(path("local/state/vyk-velm"), path("config/autostart"), QStringLiteral("2.0"));
    const mode_t previous = ::umask(0);
    const bool written = script.addRemoval(path("x")) && script.finish();
    ::umask(previous);
    ASSERT_TRUE(written);
    for (const char* folder : {"local", "local/state", "local/state/vyk-velm", "config", "config/autostart"})
        EXPECT_EQ(modeOf(path(QLatin1String(folder))), 0700u) << folder;
}

} // namespace
} // namespace setup
