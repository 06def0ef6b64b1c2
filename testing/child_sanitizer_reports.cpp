#include "testing/child_sanitizer_reports.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace vyk::testing {

namespace {

// The variables each sanitizer reads its options from; LeakSanitizer writes where AddressSanitizer does.
constexpr const char* kOptionVariables[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"};

// The most of one file's text a failure quotes (a leak report of a whole program can run long).
constexpr qint64 kQuotedBytes = 64 * 1024;

} // namespace

SanitizerReportFolder::SanitizerReportFolder()
    : m_folder(QDir::tempPath() + QStringLiteral("/vyk-sanitizer-reports-XXXXXX"))
{
}

SanitizerReportFolder::~SanitizerReportFolder() = default;

bool SanitizerReportFolder::isValid() const
{
    // The path is given quoted: it may hold the options' separators, never the quote.
    return m_folder.isValid() && !m_folder.path().contains(u'"');
}

QByteArray SanitizerReportFolder::optionsWithReportsHere(const QByteArray& given) const
{
    QByteArray options = given;
    if (!options.isEmpty()) options += ':';
    // Each process writes <folder>/report.<program>.<process id>. What suppressions matched (the leak
    // check's count at a program's end) is no report.
    return options + "log_path=\"" + QFile::encodeName(m_folder.path()) +
           "/report\":log_exe_name=1:print_suppressions=0";
}

void SanitizerReportFolder::directReports(QProcessEnvironment& environment) const
{
    for (const char* variable : kOptionVariables) {
        const QString name = QString::fromLatin1(variable);
        environment.insert(
            name, QString::fromLocal8Bit(optionsWithReportsHere(environment.value(name).toLocal8Bit())));
    }
}

QString SanitizerReportFolder::takeReports()
{
    QString reports;
    const QDir folder(m_folder.path());
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        qint64& taken = m_taken[name];
        const qint64 size = file.size();
        if (size <= taken || !file.seek(taken)) continue;
        const QByteArray text = file.read(std::min(size - taken, kQuotedBytes));
        reports += QStringLiteral("---- %1\n").arg(name) + QString::fromLocal8Bit(text);
        if (!reports.endsWith(u'\n')) reports += u'\n';
        if (size - taken > kQuotedBytes)
            reports += QStringLiteral("(%1 bytes more)\n").arg(size - taken - kQuotedBytes);
        taken = size;
    }
    return reports;
}

void failOnReports(SanitizerReportFolder& folder)
{
    const QString reports = folder.takeReports();
    if (!reports.isEmpty())
        ADD_FAILURE() << "sanitizer reports of processes this test started:\n" << reports.toStdString();
}

class ChildSanitizerReports::Listener : public ::testing::EmptyTestEventListener {
public:
    explicit Listener(SanitizerReportFolder& folder) : m_folder(folder) {}

    // GoogleTest calls the listeners' OnTestEnd last to first: this runs before the result is printed, and
    // the failure is the test's.
    void OnTestEnd(const ::testing::TestInfo&) override { failOnReports(m_folder); }

private:
    SanitizerReportFolder& m_folder;
};

ChildSanitizerReports::ChildSanitizerReports()
{
    // A death test's own process runs its statement and ends: the test's process collects.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
    m_folder = std::make_unique<SanitizerReportFolder>();
    if (!m_folder->isValid()) {
        std::fprintf(stderr, "no folder for the sanitizer reports of the processes the tests start in %s\n",
                     qPrintable(QDir::tempPath()));
        return;
    }
    for (const char* variable : kOptionVariables)
        qputenv(variable, m_folder->optionsWithReportsHere(qgetenv(variable)));
    m_listener = new Listener(*m_folder);
    ::testing::UnitTest::GetInstance()->listeners().Append(m_listener);
}

ChildSanitizerReports::~ChildSanitizerReports()
{
    if (m_listener) delete ::testing::UnitTest::GetInstance()->listeners().Release(m_listener);
}

bool ChildSanitizerReports::isReady() const
{
    return !m_folder || m_listener;
}

int ChildSanitizerReports::finish(int result)
{
    if (!m_folder) return result;
    const QString reports = m_folder->takeReports();
    if (reports.isEmpty()) return result;
    std::printf(
        "[  FAILED  ] sanitizer reports of processes this program started came after its last test:\n%s",
        qPrintable(reports));
    std::fflush(stdout);
    return 1;
}

} // namespace vyk::testing
