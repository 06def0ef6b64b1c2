// Which addresses and documents are handed to the desktop's handler, and what the caller is told.
#include "platform/shell/url_opener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes the place of the desktop handler: it records each address and reports a start or a failure
// as `starts` says.
class RecordingOpener final : public platform::shell::UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.push_back(url);
        return starts;
    }
    std::vector<QUrl> opened;
    bool starts = true;
};

class UrlOpenerTest : public ::testing::Test {
protected:
    // setUrlOpener returns the opener it replaced. TearDown puts that one back, so later tests do
    // not use this fixture's recorder.
    void SetUp() override { m_previous = platform::shell::setUrlOpener(&opener); }
    void TearDown() override { platform::shell::setUrlOpener(m_previous); }
    RecordingOpener opener;

private:
    platform::shell::UrlOpener* m_previous = nullptr;
};

TEST_F(UrlOpenerTest, OpensOnlyWebAddressesAsOneArgument)
{
    using namespace platform::shell;
    struct Case {
        const char* address;
        int expected;
    };
    // Only http and https with a host pass, with the scheme matched in any case. A file URL, a
    // bare path, other schemes, a scheme-less name, an empty host and the empty string are
    // refused.
    const Case cases[] = {
        {"https://www.example.com/velm", SHELL_OPEN_SUCCEEDED},
        {"HTTP://example.com/velm?a=1", SHELL_OPEN_SUCCEEDED},
        {"file:///bin/sh", SE_ERR_ACCESSDENIED},
        {"/usr/bin/xterm", SE_ERR_ACCESSDENIED},
        {"javascript:alert(1)", SE_ERR_ACCESSDENIED},
        {"www.example.com", SE_ERR_ACCESSDENIED},
        {"https://", SE_ERR_ACCESSDENIED},
        {"", SE_ERR_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        opener.opened.clear();
        EXPECT_EQ(openUrl(QString::fromUtf8(c.address)), c.expected) << c.address;
        // The opener runs exactly once for each accepted address and never for a refused one.
        EXPECT_EQ(opener.opened.size(), c.expected > SHELL_OPEN_FAILURE_MAX ? 1u : 0u) << c.address;
    }
}

TEST_F(UrlOpenerTest, AHandlerThatDoesNotStartIsAFailureOfThirtyTwoOrLess)
{
    // A handler that fails to start still reaches the opener. openUrl reports SE_ERR_NOASSOC,
    // which lies in the failure range.
    opener.starts = false;
    EXPECT_EQ(platform::shell::openUrl(QStringLiteral("https://example.com")),
              platform::shell::SE_ERR_NOASSOC);
    EXPECT_LE(platform::shell::SE_ERR_NOASSOC, platform::shell::SHELL_OPEN_FAILURE_MAX);
}

TEST_F(UrlOpenerTest, DocumentsAreExistingLocalFilesOrWebAddresses)
{
    using namespace platform::shell;
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("start.htm"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // An existing absolute path is handed over as a file URL.
    EXPECT_EQ(openDocument(page), SHELL_OPEN_SUCCEEDED);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened.back(), QUrl::fromLocalFile(page));
    EXPECT_EQ(openDocument(QUrl::fromLocalFile(page).toString()), SHELL_OPEN_SUCCEEDED);
    // A missing file is reported as not found. A relative name and an ftp address are refused
    // before any file check.
    EXPECT_EQ(openDocument(folder.filePath(QStringLiteral("missing.htm"))), SE_ERR_FNF);
    EXPECT_EQ(openDocument(QStringLiteral("start.htm")), SE_ERR_ACCESSDENIED);
    EXPECT_EQ(openDocument(QStringLiteral("ftp://example.com/a")), SE_ERR_ACCESSDENIED);
    EXPECT_EQ(openDocument(QStringLiteral("https://example.com/")), SHELL_OPEN_SUCCEEDED);
    // Three opens reached the opener: the path, its file URL and the https address.
    EXPECT_EQ(opener.opened.size(), 3u);
}

} // namespace

namespace {

// The desktop's own opener, with a stand-in "xdg-open" of the test's first on the PATH: it writes its
// arguments beside itself and ends with the status the case gives.
class DesktopOpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_path = qgetenv("PATH");
        // Puts the test folder first on PATH, so the handler written there is found ahead of any
        // system one.
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ":" + m_path);
        // Creates the empty page that the cases open.
        QFile page(pagePath());
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    // PATH is process-wide, so it is put back for later tests.
    void TearDown() override { qputenv("PATH", m_path); }

    void writeHandler(const QByteArray& body)
    {
        QFile handler(m_folder.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(handler.open(QIODevice::WriteOnly));
        // The script appends each of its arguments as one line to the arguments file, then runs
        // the case's body.
        handler.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >>\"" + QFile::encodeName(argumentsPath()) + "\"\n" +
                      body);
        handler.close();
        // Without the owner's execute bit the file would not be found as a program on PATH.
        ASSERT_TRUE(handler.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QString pagePath() const { return m_folder.filePath(QStringLiteral("a page.html")); }
    QString argumentsPath() const { return m_folder.filePath(QStringLiteral("arguments")); }
    QStringList arguments() const
    {
        QFile file(argumentsPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        // The file grows across cases, one line per argument.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Runs the event loop until this process has no child left: the handler has ended and its end, with the
    // watcher's report, has been handled (a child stays listed until the loop has collected it).
    static bool waitForHandlers()
    {
        // Gives up after 30 seconds. Each pass waits up to 20 ms for events.
        QDeadlineTimer deadline(30000);
        while (hasChildren())
            if (deadline.hasExpired())
                return false;
            else
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return true;
    }
    static bool hasChildren()
    {
        // Each thread of this process lists its unreaped children in
        // /proc/self/task/<thread>/children. Any non-empty list means a child remains.
        for (const QString& thread :
             QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(QStringLiteral("/proc/self/task/%1/children").arg(thread));
            if (children.open(QIODevice::ReadOnly) && !children.readAll().trimmed().isEmpty()) return true;
        }
        return false;
    }

    QTemporaryDir m_folder;
    QByteArray m_path;
};

} // namespace

TEST_F(DesktopOpenerTest, AWatchedOpenHearsWhenTheHandlerFindsNothingToOpenWith)
{
    using namespace platform::shell;
    struct Case {
        const char* name;
        const char* body;
        bool failed;
    };
    // A zero exit gives true. Exit codes 3 and 4 give false, and so does death by a signal, which
    // is not a normal exit.
    const Case cases[] = {
        {"opened", "exit 0\n", false},
        {"no method available", "echo 'xdg-open: no method available' >&2\nexit 3\n", true},
        {"the handler failed", "exit 4\n", true},
        {"killed", "kill -9 $$\n", true},
    };
    // Counts the handler runs, because the arguments file keeps the lines of every earlier case.
    int calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeHandler(c.body);
        std::vector<bool> verdicts;
        // The anchor is part of the address and must reach the handler intact.
        const QString url = QUrl::fromLocalFile(pagePath()).toString() + QStringLiteral("#context-131312");
        // The call returns success once the handler has started. The verdict arrives later, from
        // the event loop.
        EXPECT_EQ(openDocument(url, [&](bool opened) { verdicts.push_back(opened); }), SHELL_OPEN_SUCCEEDED);
        ++calls;
        ASSERT_TRUE(waitForHandlers());
        // For the failing cases to read false, the handler's end must be heard before the watch's
        // timer gives true.
        EXPECT_EQ(verdicts, std::vector<bool>{!c.failed}) << "one verdict, when the handler ended";
        // One argument: the page with its anchor.
        EXPECT_EQ(arguments().size(), calls);
        EXPECT_EQ(QUrl(arguments().value(calls - 1)).toLocalFile(), pagePath());
        EXPECT_EQ(QUrl(arguments().value(calls - 1)).fragment(), QStringLiteral("context-131312"));
    }
}

TEST_F(DesktopOpenerTest, WithoutAHandlerProgramTheOpenFailsAtOnceAndNothingComesLater)
{
    using namespace platform::shell;
    // PATH names a folder that does not exist, so no handler can be found.
    qputenv("PATH", QFile::encodeName(m_folder.filePath(QStringLiteral("empty"))));
    int verdicts = 0;
    // Without a handler the call fails at once with SE_ERR_NOASSOC. A missing file fails as not
    // found, and neither call leaves a verdict to come.
    EXPECT_EQ(openDocument(pagePath(), [&](bool) { ++verdicts; }), SE_ERR_NOASSOC);
    EXPECT_EQ(openDocument(m_folder.filePath(QStringLiteral("missing.html")), [&](bool) { ++verdicts; }),
              SE_ERR_FNF);
    QCoreApplication::processEvents();
    EXPECT_EQ(verdicts, 0);
}
