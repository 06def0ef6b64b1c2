// VykFrame started without a display: it hands its request to a running instance, or says why it cannot
// start and ends with status 1; it never aborts.
#include "frame/tests/frame_program_support.h"

#include <QProcessEnvironment>

using frame_program::FrameProgramTest;

namespace {

// Starts the program the way FrameProgramTest::start does, but without a display. The process is
// kept in m_processes, so TearDown kills it if it is still running.
class FrameNoDisplayTest : public FrameProgramTest {
protected:
    // A start with no display named and no platform chosen.
    QProcess& startWithoutDisplay(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        // The environment is copied from the test's own, which SetUp filled with the runtime
        // folder and trace path. Only the two display variables and the platform choice are taken
        // out.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(VYK_FRAME_PROGRAM), arguments);
        EXPECT_TRUE(process->waitForStarted(frame_program::kStartMs));
        // The id is stored because the tests read the trace by this id after the process has
        // exited, when processId() no longer gives it.
        process->setProperty("pid", process->processId());
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }
};

TEST_F(FrameNoDisplayTest, WithoutAnInstanceItSaysWhyAndEndsWithStatusOne)
{
    // With no instance to take the request, the program must report the missing display itself.
    QProcess& alone = startWithoutDisplay({});
    EXPECT_EQ(exitStatus(alone), 1);
    const QStringList trace = traceOf(pidOf(alone));
    EXPECT_TRUE(trace.contains(QStringLiteral("no display"))) << trace.join(u'|').toStdString();
    // Exactly one box line is allowed, and its text must name the missing display. No "running"
    // line may appear, since the program never got that far.
    ASSERT_EQ(trace.filter(QStringLiteral("box ")).size(), 1) << trace.join(u'|').toStdString();
    EXPECT_TRUE(trace.filter(QStringLiteral("box "))[0].contains(QStringLiteral("there is no display")));
    EXPECT_FALSE(trace.contains(QStringLiteral("running")));
}

TEST_F(FrameNoDisplayTest, WithAnInstanceRunningItHandsTheRequestOver)
{
    // The first instance keeps the environment SetUp left, while the second has no display and
    // passes ?RunWizard on.
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    QProcess& second = startWithoutDisplay({QStringLiteral("?RunWizard")});
    EXPECT_EQ(exitStatus(second), 0);
    // Handing the request over shows no box in the second process. The first records the argument
    // as exactly one request line.
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")), QStringList{});
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("request")),
              QStringList{QStringLiteral("request ?RunWizard")});
}

} // namespace
