// The sanitizer reports of the processes a test program starts (frames, servers, helper programs, and theirs
// in turn). Each test program gives its children a private folder for their reports (log_path in
// ASAN_OPTIONS, UBSAN_OPTIONS and TSAN_OPTIONS, which every process it starts inherits); after each test what
// came into it fails that test, with the reports' text in its output. A child that printed a report and went
// on fails the test as one that died of it. The program's own reports go to its standard error as before: its
// sanitizers read their options when it started, before it set them for its children. Programs without
// sanitizers (the Python FTP server, vsftpd, xorriso) write nothing there.
//
// Thread rule: the test program's main thread (the mains and GoogleTest's listeners run there).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vyk::testing {

// A private folder that sanitizers write their reports into, and what they wrote there.
class SanitizerReportFolder {
public:
    SanitizerReportFolder();
    ~SanitizerReportFolder();
    SanitizerReportFolder(const SanitizerReportFolder&) = delete;
    SanitizerReportFolder& operator=(const SanitizerReportFolder&) = delete;

    // False when the folder could not be made (or its path cannot be given to a sanitizer).
    bool isValid() const;
    QString path() const { return m_folder.path(); }

    // The sanitizer options `given` (the value of ASAN_OPTIONS, say) with the reports written into the
    // folder, one file per process named after its program and its process id.
    QByteArray optionsWithReportsHere(const QByteArray& given) const;
    // The environment with every sanitizer's reports written into the folder.
    void directReports(QProcessEnvironment& environment) const;

    // The text the sanitizers wrote since the last take, each file's headed by its name; empty when none. A
    // file a process still writes is taken as far as it has come, the rest at a later take.
    QString takeReports();

private:
    QTemporaryDir m_folder;
    QHash<QString, qint64> m_taken; // of each file, how many bytes earlier takes gave
};

// Fails the current test with the reports the folder holds, when it holds any.
void failOnReports(SanitizerReportFolder& folder);

// The reports of one run of a test program's children. Made by the main after InitGoogleTest: it directs the
// reports of every process this one starts from then on into its folder and fails each test after which some
// came. finish(result) gives the program's exit status: the tests' result, or failure when reports came after
// the last test ended. In a death test's own process (which runs one statement) it does nothing.
class ChildSanitizerReports {
public:
    ChildSanitizerReports();
    ~ChildSanitizerReports();
    ChildSanitizerReports(const ChildSanitizerReports&) = delete;
    ChildSanitizerReports& operator=(const ChildSanitizerReports&) = delete;

    // False (with the reason on stderr) when the folder could not be made: the main then ends with failure.
    bool isReady() const;
    int finish(int result);

private:
    class Listener;

    std::unique_ptr<SanitizerReportFolder> m_folder; // null in a death test's own process
    Listener* m_listener = nullptr;                  // in GoogleTest's list while this lives
};

} // namespace vyk::testing
