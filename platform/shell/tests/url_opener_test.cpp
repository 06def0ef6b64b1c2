// Which addresses and documents are handed to the desktop's handler, and what the caller is told.
#include "platform/shell/url_opener.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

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
        EXPECT_EQ(opener.opened.size(), c.expected > SHELL_OPEN_FAILURE_MAX ? 1u : 0u) << c.address;
    }
}

TEST_F(UrlOpenerTest, AHandlerThatDoesNotStartIsAFailureOfThirtyTwoOrLess)
{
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
    EXPECT_EQ(openDocument(page), SHELL_OPEN_SUCCEEDED);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened.back(), QUrl::fromLocalFile(page));
    EXPECT_EQ(openDocument(QUrl::fromLocalFile(page).toString()), SHELL_OPEN_SUCCEEDED);
    EXPECT_EQ(openDocument(folder.filePath(QStringLiteral("missing.htm"))), SE_ERR_FNF);
    EXPECT_EQ(openDocument(QStringLiteral("start.htm")), SE_ERR_ACCESSDENIED);
    EXPECT_EQ(openDocument(QStringLiteral("ftp://example.com/a")), SE_ERR_ACCESSDENIED);
    EXPECT_EQ(openDocument(QStringLiteral("https://example.com/")), SHELL_OPEN_SUCCEEDED);
    EXPECT_EQ(opener.opened.size(), 3u);
}

} // namespace
