// The program VykFrame in separate processes, under a temporary registry and runtime folder, on the offscreen
// platform: one instance, the hand-over of a second start, its failures, a killed first instance, the
// products check and the end of the session. The program's trace (VYK_FRAME_TRACE) shows what each process
// did and the boxes it would have shown.
#include "frame/tests/frame_program_support.h"

#include "frame/links/hyperlink_request.h"
#include "frame/links/link_text.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/dispatch.h"
#include "shared/credentials/credential_cipher.h"
#include "shared/credentials/user_information.h"
#include "shared/ftppath/ftp_path.h"

#include <QDir>
#include <QUrl>

#include <set>
#include <sys/stat.h>

using frame_program::FrameProgramTest;
using frame_program::kStartMs;

TEST_F(FrameProgramTest, ASecondStartHandsOverItsArgumentsAndEndsWithoutABox)
{
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));

    QProcess& second = start({QStringLiteral("?RunWizard")});
    EXPECT_EQ(exitStatus(second), 0);
    const QStringList handed = traceOf(pidOf(second));
    EXPECT_TRUE(handed.contains(QStringLiteral("second start"))) << handed.join(u'|').toStdString();
    EXPECT_EQ(handed.filter(QStringLiteral("box")), QStringList{});
    EXPECT_EQ(handed.filter(QStringLiteral("raise ")).size(), 1); // the first one's window, to the front
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("request")),
              QStringList{QStringLiteral("request ?RunWizard")});
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(FrameProgramTest, ARefusedRequestIsShownByTheRunningInstanceAndTheSecondStartEndsWithOne)
{
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));

    // A first word with a dash is no shortcut path: the request is no known one.
    QProcess& second =
        start({QStringLiteral("-zzz"), QStringLiteral("two words"), QStringLiteral("a\"quote")});
    EXPECT_EQ(exitStatus(second), 1);
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("request")),
              QStringList{QStringLiteral("request -zzz \"two words\" \"a\\\"quote\"")});
    // The text, then the request it refused with the code.
    const QStringList why{QStringLiteral("Hyperlink does not contain required parameters."),
                          QStringLiteral("-zzz \"two words\" \"a\\\"quote\" (0xe001a005)")};
    const auto traced = [&](const QProcess& process, const char* what) {
        const QStringList lines = traceLines();
        const QString first = QStringLiteral("%1 %2 ").arg(pidOf(process)).arg(QLatin1String(what)) + why[0];
        const qsizetype at = lines.indexOf(first);
        return at >= 0 && at + 1 < lines.size() && lines[at + 1] == why[1];
    };
    // No box blocks the second start's shell: it says why and ends; the window shows the box.
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")), QStringList{});
    EXPECT_TRUE(traced(second, "refused")) << traceLines().join(u'|').toStdString();
    EXPECT_TRUE(waitForTrace([&](const QStringList&) { return traced(first, "box"); }));
}

TEST_F(FrameProgramTest, TwoStartsAtOnceGiveOneFirstInstance)
{
    QProcess& one = start({});
    QProcess& other = start({});
    ASSERT_TRUE(waitForTrace([&](const QStringList&) {
        return !traceMatching(QStringLiteral("running")).isEmpty() &&
               !traceMatching(QStringLiteral("exit 0")).isEmpty();
    }));
    EXPECT_EQ(traceMatching(QStringLiteral("first start")).size(), 1);
    const QStringList seconds = traceMatching(QStringLiteral("second start"));
    ASSERT_EQ(seconds.size(), 1);
    QProcess& second = seconds[0].startsWith(QString::number(pidOf(one)) + u' ') ? one : other;
    EXPECT_EQ(exitStatus(second), 0);
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")), QStringList{});
}

TEST_F(FrameProgramTest, AFirstStartThatIsNotReadyInTimeTimesTheSecondOut)
{
    // Held by this test and never set: a first instance still starting.
    const auto held = platform::NamedEvent::create(FrameRunningEventName, true, false);
    ASSERT_TRUE(held);
    qputenv("VYK_FRAME_START_WAIT_MS", "300");
    QProcess& second = start({});
    EXPECT_EQ(exitStatus(second), 1);
    InitFrameStrings();
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")),
              QStringList{QStringLiteral("box ") + FrameText(IDS_FRAME_START_TIMED_OUT) +
                          QStringLiteral(" (0xe001a020)")});
}

// An instance that has stopped serving and is ending still holds the event: a start that meets it becomes the
// instance once it has gone, and serves its own request.
TEST_F(FrameProgramTest, AStartMeetingAnEndingInstanceBecomesTheInstanceWhenItHasGone)
{
    auto ending = platform::NamedEvent::create(FrameRunningEventName, true, false);
    ASSERT_TRUE(ending);
    qputenv("VYK_FRAME_START_WAIT_MS", "120000");
    CHyperlinkRequest link{QByteArray()};
    link.SetLocation(QStringLiteral("Hall 2"));
    link.SetDate(45000);
    QProcess& next = start({link.BuildHyperlink()});
    ASSERT_TRUE(waitForTrace(
        [&](const QStringList&) { return traceOf(pidOf(next)).contains(QStringLiteral("second start")); }));
    ending.reset();
    ASSERT_TRUE(waitUntilRunning(pidOf(next)));
    const QStringList trace = traceOf(pidOf(next));
    EXPECT_TRUE(trace.contains(QStringLiteral("load link Hall 2"))) << trace.join(u'|').toStdString();
    EXPECT_EQ(trace.filter(QStringLiteral("box")), QStringList{});
    EXPECT_EQ(next.state(), QProcess::Running);
}

TEST_F(FrameProgramTest, ASecondStartWithoutTheFrameClassFailsWithItsCode)
{
    const auto ready = platform::NamedEvent::create(FrameRunningEventName, true, true);
    ASSERT_TRUE(ready);
    QProcess& second = start({});
    EXPECT_EQ(exitStatus(second), 1);
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")),
              QStringList{
                  QStringLiteral("box A program file is missing or the registry is corrupt.  Re-install the "
                                 "VYK program. (0xe001a021)")});
}

TEST_F(FrameProgramTest, AfterTheFirstInstanceWasKilledTheNextStartIsTheFirst)
{
    QProcess& killed = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(killed)));
    ::kill(pid_t(pidOf(killed)), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(kStartMs));

    QProcess& next = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(next)));
    EXPECT_EQ(traceOf(pidOf(next)).first(), QStringLiteral("first start"));
}

TEST_F(FrameProgramTest, WithoutProductsTheProgramShowsItsBoxAndEnds)
{
    setProducts(0);
    QProcess& first = start({});
    EXPECT_EQ(exitStatus(first), 1);
    EXPECT_EQ(traceOf(pidOf(first)).filter(QStringLiteral("box")),
              QStringList{
                  QStringLiteral("box A program file is missing or the registry is corrupt.  Re-install the "
                                 "VYK program. (0xe001a001)")});
    EXPECT_FALSE(traceOf(pidOf(first)).contains(QStringLiteral("running")));
}

TEST_F(FrameProgramTest, AConnectionsFolderOthersMayEnterIsNamedInTheBox)
{
    const QString folder = QString::fromLocal8Bit(qgetenv("VYK_COM_RUNTIME_DIR"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
    QProcess& first = start({});
    EXPECT_EQ(exitStatus(first), 1);
    const QStringList boxes = traceOf(pidOf(first)).filter(QStringLiteral("box"));
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("cannot use the folder of its connections")));
    EXPECT_TRUE(boxes[0].contains(folder)) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("memory")));
}

TEST_F(FrameProgramTest, AShownFrameOutlivesItsClientsAndTheSessionEndCutsThemOff)
{
    ASSERT_EQ(RegisterFrameServer(QStringLiteral(VYK_FRAME_PROGRAM)), S_OK);
    ComPtr<IVykFrameDispatch> frame;
    ASSERT_EQ(
        CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid, frame.putVoid()),
        S_OK);
    const QStringList started = traceMatching(QStringLiteral("first start by activation"));
    ASSERT_EQ(started.size(), 1);
    const pid_t server = pid_t(started[0].section(u' ', 0, 0).toInt());
    LONG window = 0;
    EXPECT_EQ(frame->get_Window(&window), S_OK);
    EXPECT_NE(window, 0);
    frame.reset();

    // The window shown holds the program: the next client meets the same one.
    ComPtr<IVykFrameDispatch> again;
    ASSERT_EQ(
        CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid, again.putVoid()),
        S_OK);
    EXPECT_EQ(traceMatching(QStringLiteral("first start by activation")).size(), 1);

    ::kill(server, SIGTERM);
    ASSERT_TRUE(
        waitForTrace([&](const QStringList&) { return traceOf(server).contains(QStringLiteral("exit 0")); }));
    LONG compact = 0;
    EXPECT_TRUE(FAILED(again->get_CompactView(&compact)));
}

// The end of the session ends the program after saving, even when a panel would keep its window open (a
// window that refuses to close cancels an application's ordinary quit).
TEST_F(FrameProgramTest, TheSessionEndEndsTheProgramWhateverThePanelsAnswer)
{
    qputenv("VYK_FRAME_FAKES_VETO_SHUTDOWN", "1");
    QProcess& first = start({});
    qunsetenv("VYK_FRAME_FAKES_VETO_SHUTDOWN");
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    ASSERT_FALSE(userSettingsSaved());
    ::kill(pid_t(pidOf(first)), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(kStartMs));
    EXPECT_EQ(exitStatus(first), 0);
    EXPECT_TRUE(userSettingsSaved());
}

TEST_F(FrameProgramTest, AStartByActivationNeverHandsOverEvenWhenAnInstanceRuns)
{
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));

    // Started for an activation that the running instance serves: nothing is left to serve, so it ends
    // quietly (its client reaches the running instance), without a box.
    QProcess& embedded = start({QStringLiteral("-Embedding")});
    EXPECT_EQ(exitStatus(embedded), 0);
    const QStringList trace = traceOf(pidOf(embedded));
    EXPECT_FALSE(trace.contains(QStringLiteral("second start")));
    EXPECT_TRUE(trace.contains(QStringLiteral("another instance serves")));
    EXPECT_TRUE(trace.filter(QStringLiteral("box")).isEmpty());
    EXPECT_TRUE(traceOf(pidOf(first)).filter(QStringLiteral("request")).isEmpty());
}

TEST_F(FrameProgramTest, AMissingOrTextFileGivenToASecondStartIsNamedByTheWindowAndTheStartEndsWithOne)
{
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString text = folder.filePath(QStringLiteral("x.vyk"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shortcut at all\n");
    file.close();
    struct Case {
        QString path;
        QString why;
    };
    const Case cases[] = {
        {folder.filePath(QStringLiteral("missing.vyk")), QStringLiteral("The system cannot find the file")},
        {text, QStringLiteral("is not a valid VYK file")},
    };
    for (const Case& c : cases) {
        QProcess& second = start({c.path});
        EXPECT_EQ(exitStatus(second), 1) << c.path.toStdString();
        EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")), QStringList{});
        // The box of the window names what was wrong and the file.
        const QString boxOfFirst = QString::number(pidOf(first)) + QStringLiteral(" box ");
        EXPECT_TRUE(waitForTrace([&](const QStringList& lines) {
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                if (lines[i].startsWith(boxOfFirst) && lines[i].contains(c.why) &&
                    lines[i + 1].contains(c.path))
                    return true;
            return false;
        })) << traceLines().join(u'|').toStdString();
    }
}

// The processes this process has started that have not been reaped yet.
std::set<pid_t> childProcesses()
{
    std::set<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // pid (name) state ppid ...: the name may hold blanks and parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == ::getpid()) children.insert(pid_t(entry.toInt()));
    }
    return children;
}

// A client that activates Frame while a start by hand is on its way (its class object not yet registered) is
// served by that start, and starts no second program by activation.
TEST_F(FrameProgramTest, AnActivationDuringAStartByHandIsServedByThatStart)
{
    ASSERT_EQ(RegisterFrameServer(QStringLiteral(VYK_FRAME_PROGRAM)), S_OK);
    QProcess& first = start({});
    ASSERT_TRUE(waitForTrace(
        [&](const QStringList&) { return traceOf(pidOf(first)).contains(QStringLiteral("first start")); }));
    ComPtr<IVykFrameDispatch> frame;
    ASSERT_EQ(
        CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid, frame.putVoid()),
        S_OK);
    EXPECT_EQ(childProcesses(), std::set<pid_t>{pid_t(pidOf(first))});
    LONG window = 0;
    EXPECT_EQ(frame->get_Window(&window), S_OK);
    EXPECT_NE(window, 0);
    EXPECT_TRUE(waitUntilRunning(pidOf(first)));
}

// A start by hand repairs the program's registration, and writes nothing while the registry holds it whole.
TEST_F(FrameProgramTest, AStartByHandRepairsItsRegistrationAndRewritesNoneThatHolds)
{
    const QString clsid = QStringLiteral("CLSID\\") + CLSID_Frame.toString();
    const auto hiveFile = [&] {
        struct stat info {};
        EXPECT_EQ(
            ::stat(QFile::encodeName(m_registry.filePath(QStringLiteral("machine.hive"))).constData(), &info),
            0);
        return std::pair{info.st_ino, info.st_mtim.tv_nsec};
    };
    ASSERT_EQ(RegisterFrameServer(QStringLiteral(VYK_FRAME_PROGRAM)), S_OK);
    const auto registered = hiveFile();
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    EXPECT_EQ(hiveFile(), registered);
    first.kill();
    ASSERT_TRUE(first.waitForFinished(kStartMs));

    // A key the registration does not write goes, and a changed value is written again.
    platform::RegistryKey stray;
    ASSERT_EQ(stray.create(HKEY_CLASSES_ROOT, clsid + QStringLiteral("\\InprocServer32")), ERROR_SUCCESS);
    platform::RegistryKey server;
    ASSERT_EQ(server.open(HKEY_CLASSES_ROOT, clsid + QStringLiteral("\\LocalServer32")), ERROR_SUCCESS);
    ASSERT_EQ(server.setValue(QString(), platform::RegistryValue::fromString(QStringLiteral("\"/gone\""))),
              ERROR_SUCCESS);
    QProcess& second = start({});
    ASSERT_TRUE(waitUntilRunning(pidOf(second)));
    EXPECT_EQ(platform::RegistryKey().open(HKEY_CLASSES_ROOT, clsid + QStringLiteral("\\InprocServer32")),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(server.open(HKEY_CLASSES_ROOT, clsid + QStringLiteral("\\LocalServer32")), ERROR_SUCCESS);
    EXPECT_EQ(server.stringValue(QString()), QStringLiteral("\"%1\"").arg(QStringLiteral(VYK_FRAME_PROGRAM)));
}

namespace {

// A link to a day on an FTP server whose logon is anna and `password`.
QString ftpLink(const QString& password)
{
    CHyperlinkRequest request{QByteArray()};
    request.SetLocation(QStringLiteral("Gate"));
    request.SetDate(46000);
    request.SetPath(QStringLiteral("ftp://anna:%1@127.0.0.1/rec").arg(password));
    return request.BuildHyperlink();
}

// The enciphered logon a link carries (between the path's "ftp://" and its "@").
QString encipheredLogon(const QString& link)
{
    const qsizetype from = link.indexOf(QStringLiteral("ftp://")) + 6;
    return link.mid(from, link.indexOf(u'@', from) - from);
}

QByteArray commandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The path the running frame's (fake) player panel was given last.
QString panelPath()
{
    ComPtr<IVykFrameDispatch> frame;
    ComPtr<IDispatch> panel;
    Variant path;
    EXPECT_EQ(
        CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid, frame.putVoid()),
        S_OK);
    if (frame) {
        EXPECT_EQ(frame->get_PlayerPanel(panel.put()), S_OK);
    }
    if (panel) {
        EXPECT_EQ(platform::dispatchGetProperty(panel.get(), DISPID_PANEL_PATH, &path), S_OK);
    }
    return path.vt() == VT_BSTR ? path.bstrVal() : QString();
}

} // namespace

// A link's logon is enciphered with a key every installation shares, so as good as plain: the program takes
// its request from the command line and leaves no credential there (every user of the machine reads
// /proc/PID/cmdline), nor in its trace; a second start hands its request over the local server, the password
// whole.
TEST_F(FrameProgramTest, NoCredentialStaysOnTheCommandLineAndASecondStartHandsItsOverWhole)
{
    const QString link = ftpLink(QStringLiteral("s3cret"));
    QProcess& first = start({link});
    ASSERT_TRUE(waitUntilRunning(pidOf(first)));
    const QByteArray shown = commandLineOf(pidOf(first));
    EXPECT_FALSE(shown.contains(encipheredLogon(link).toLatin1())) << shown.toStdString();
    EXPECT_TRUE(shown.contains("?location=Gate")) << shown.toStdString(); // the rest of the link stays
    EXPECT_EQ(panelPath(), QStringLiteral("ftp://anna:s3cret@127.0.0.1/rec"));

    const QString next = ftpLink(QStringLiteral("n3xt"));
    QProcess& second = start({next});
    EXPECT_EQ(exitStatus(second), 0);
    EXPECT_EQ(traceOf(pidOf(second)).filter(QStringLiteral("box")), QStringList{});
    ASSERT_TRUE(waitForTrace([&](const QStringList&) {
        return traceOf(pidOf(first)).filter(QStringLiteral("load link")).size() == 2;
    }));
    EXPECT_EQ(panelPath(), QStringLiteral("ftp://anna:n3xt@127.0.0.1/rec"));
    for (const QString& line : traceLines())
        for (const QString& logon : {encipheredLogon(link), encipheredLogon(next)})
            EXPECT_FALSE(line.contains(logon)) << line.toStdString();
}

// A link whose logon the reader finds only once it has decoded the link ("://" and "@" escaped in its path,
// or the whole link escaped) is taken with its logon and loses it from the command line just the same.
TEST_F(FrameProgramTest, NoCredentialOfAnEscapedLinkStaysOnTheCommandLine)
{
    const QString link = ftpLink(QStringLiteral("s3cret"));
    const QByteArray logon = encipheredLogon(link).toLatin1();
    const struct {
        const char* what;
        QString text;
    } forms[] = {
        {"\"://\" and \"@\" escaped in the path",
         QString(link)
             .replace(QStringLiteral("ftp://"), QStringLiteral("ftp%3A%2F%2F"))
             .replace(QStringLiteral("@"), QStringLiteral("%40"))},
        {"the whole link escaped", QString::fromLatin1(QUrl::toPercentEncoding(link))},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        QProcess& frame = start({form.text});
        ASSERT_TRUE(waitUntilRunning(pidOf(frame)));
        const QByteArray shown = commandLineOf(pidOf(frame));
        EXPECT_TRUE(shown.contains("Gate")) << shown.toStdString(); // its own argument
        EXPECT_FALSE(shown.contains(logon)) << shown.toStdString();
        EXPECT_FALSE(QByteArray::fromPercentEncoding(shown).contains(logon)) << shown.toStdString();
        EXPECT_EQ(panelPath(), QStringLiteral("ftp://anna:s3cret@127.0.0.1/rec"));
        ::kill(pid_t(pidOf(frame)), SIGTERM);
        ASSERT_TRUE(frame.waitForFinished(kStartMs));
    }
}

namespace {

// A command line as anyone may read it once more: escapes decoded as long as any is left, entities replaced.
QString decodedAgainAndAgain(const QByteArray& commandLine)
{
    QByteArray text = commandLine;
    for (QByteArray decoded = QByteArray::fromPercentEncoding(text); decoded != text;
         decoded = QByteArray::fromPercentEncoding(text))
        text = decoded;
    return QString::fromUtf8(text).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
}

} // namespace

// Links made by hand whose logon holds what ended the command line's mask before while the path reader went
// on ("?", "#", a quote escaped with a backslash, "#" in the user name; plain, or with the "@" or the logon
// escaped), and one whose "@" is escaped twice: the frame takes the logon where the FTP path reader finds it,
// and its command line keeps nothing of it, in any decoding, nor its length. Each had kept the password (or
// the enciphered logon, as good as plain with the default key) while the frame logged on with it.
TEST_F(FrameProgramTest, NoLogonOfAHandMadeLinkStaysOnTheCommandLine)
{
    const QString enciphered = CCredentialCipher(QByteArray()).EncipherText(QStringLiteral("anna:s3cret"));
    const QString prefix = QStringLiteral("vyk://?location=Gate?date=13-Dec-2026?path=");
    const QString twiceEscapedAt = QStringLiteral("%2540127.0.0.1:2121/rec");
    const struct {
        const char* what;
        QString path;    // as the link holds it
        QString checked; // as the reader checks it: entities replaced, escapes decoded when they must be
        const char* user;
        const char* password;
    } cases[] = {
        {"\"?\" in the password", QStringLiteral("&quot;ftp://anna:pa?ss@127.0.0.1:2121/rec&quot;"),
         QStringLiteral("\"ftp://anna:pa?ss@127.0.0.1:2121/rec\""), "anna", "pa?ss"},
        {"\"#\" in the password", QStringLiteral("&quot;ftp://anna:pa#ss@127.0.0.1:2121/rec&quot;"),
         QStringLiteral("\"ftp://anna:pa#ss@127.0.0.1:2121/rec\""), "anna", "pa#ss"},
        {"\"?\" in the password and the \"@\" escaped",
         QStringLiteral("&quot;ftp://anna:pa?ss%40127.0.0.1:2121/rec&quot;"),
         QStringLiteral("\"ftp://anna:pa?ss@127.0.0.1:2121/rec\""), "anna", "pa?ss"},
        {"a quote escaped in the password",
         QStringLiteral("&quot;ftp://anna:pa\\%22ss@127.0.0.1:2121/rec&quot;"),
         QStringLiteral("\"ftp://anna:pa\\\"ss@127.0.0.1:2121/rec\""), "anna", "pa\"ss"},
        {"\"#\" in the user name", QStringLiteral("&quot;ftp://an#na:s3cret@127.0.0.1:2121/rec&quot;"),
         QStringLiteral("\"ftp://an#na:s3cret@127.0.0.1:2121/rec\""), "an#na", "s3cret"},
        {"the logon escaped whole", QStringLiteral("ftp://an%23na:s3cret%40127.0.0.1:2121/rec"),
         QStringLiteral("ftp://an#na:s3cret@127.0.0.1:2121/rec"), "an#na", "s3cret"},
        {"the enciphered logon's \"@\" escaped twice", QStringLiteral("ftp://") + enciphered + twiceEscapedAt,
         QStringLiteral("ftp://") + enciphered + twiceEscapedAt, "anonymous", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString link = prefix + c.path + QStringLiteral("?Data=") +
                             QString::number(CLinkCrc32().Compute(prefix + c.checked), 16);
        QProcess& frame = start({link});
        ASSERT_TRUE(waitUntilRunning(pidOf(frame))) << traceOf(pidOf(frame)).join(u'|').toStdString();
        FtpPath taken;
        ASSERT_EQ(ParseFtpPath(panelPath(), FtpPathRules::AudioSource, taken), S_OK);
        EXPECT_EQ(taken.user, QString::fromUtf8(c.user));
        EXPECT_EQ(taken.password, QString::fromUtf8(c.password));

        const QByteArray shown = commandLineOf(pidOf(frame));
        const QString read = decodedAgainAndAgain(shown);
        EXPECT_TRUE(
            read.contains(QStringLiteral("ftp://%1@127.0.0.1:2121/rec").arg(QLatin1String(kMaskedLogon))))
            << shown.toStdString();
        for (const QString& secret : {QStringLiteral("s3cret"), QString::fromUtf8(c.password), enciphered}) {
            if (secret.isEmpty()) continue;
            EXPECT_FALSE(read.contains(secret)) << shown.toStdString();
            EXPECT_FALSE(QString::fromUtf8(shown).contains(secret)) << shown.toStdString();
        }
        ::kill(pid_t(pidOf(frame)), SIGTERM);
        ASSERT_TRUE(frame.waitForFinished(kStartMs));
    }
}
