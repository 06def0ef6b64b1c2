// scripts/install.sh as a user runs it, in home, registry, runtime, data and settings folders of the test's
// own, copying from the build at hand: the record lists every file copied, also after a second install that
// replaces each file; an install into another folder and an uninstall without a display change nothing; the
// components are created by ProgID from the installed libraries; the installed VykFrame opens the demo day;
// the installed AutoRun folder's VykAutorun finds the installation through "LastInstallationDirectory"; the
// desktop entries validate and name the installed programs; the installed programs carry no debug
// information; the uninstall command, driving the uninstall program's dialog with keys (xdotool), refuses
// while VykFrame runs (its box above the player kept on top) and otherwise removes the suite, its
// registration and the keys it made, keeping the user's settings unless told to purge. Runs on a virtual X
// server of its own, with openbox placing and stacking the windows as a desktop does.
// An install of the sanitized build takes many seconds: the cases share one set of folders and the
// installation in it, which a case that needs one makes when it is not there (the uninstall case takes it
// away), so that they pass in any order.
#include "interfaces/vyk_frame.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/registry/registry.h"
#include "setup/installation.h"
#include "testing/program_test_support.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace {

// What a run of the install or uninstall command may take before the test names it hung: an install of the
// sanitized build (copies, the registration of the libraries and programs, one process each, the demo store)
// took five minutes at load 27 and more at 40; short of the runner's limit of the program (1,500 s).
constexpr int kRunMs = 900000;
const QString kBin = QStringLiteral(VYK_BIN_DIR);

// Waits (running the event loop) until the condition holds; false when it did not within the time.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    return program_test::waitFor(condition, timeoutMs);
}

QStringList linesOf(const QString& file)
{
    QFile text(file);
    if (!text.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(text.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The section names of an ELF file (64-bit, little-endian), or nullopt when it is not one.
std::optional<QStringList> elfSections(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    const auto read = [&](qsizetype at, int size) -> quint64 {
        quint64 value = 0;
        for (int i = size - 1; i >= 0 && at + i < bytes.size(); --i)
            value = (value << 8) | quint8(bytes[at + i]);
        return value;
    };
    if (!bytes.startsWith("\x7f\x45LF") || bytes.size() < 64 || bytes[4] != 2 || bytes[5] != 1)
        return std::nullopt;
    const quint64 sections = read(0x28, 8);
    const quint64 entrySize = read(0x3A, 2);
    const quint64 count = read(0x3C, 2);
    const quint64 namesIndex = read(0x3E, 2);
    const quint64 namesAt = read(qsizetype(sections + namesIndex * entrySize + 0x18), 8);
    QStringList names;
    for (quint64 i = 0; i < count; ++i) {
        const quint64 name = read(qsizetype(sections + i * entrySize), 4);
        names.append(QString::fromLatin1(bytes.constData() + namesAt + name));
    }
    return names;
}

bool carriesDebugInformation(const QStringList& sections)
{
    return std::any_of(sections.begin(), sections.end(),
                       [](const QString& name) { return name.startsWith(QLatin1String(".debug_")); });
}

class InstallCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<QTemporaryDir>();
        // Stacking (what stays on top of what) is the window manager's: openbox, as the end-to-end test.
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) return;
        s_windowManager = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), s_root->path());
        s_windowManager->setProcessEnvironment(environment);
        s_windowManager->setStandardErrorFile(QProcess::nullDevice());
        s_windowManager->start(openbox, {QStringLiteral("--sm-disable")});
        s_windowManager->waitForStarted();
    }
    static void TearDownTestSuite()
    {
        if (s_windowManager) {
            s_windowManager->terminate();
            s_windowManager->waitForFinished();
            s_windowManager.reset();
        }
        s_root.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_root->isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run on a virtual X server";
        for (const char* folder : {"home", "registry", "runtime", "data", "config", "tools"})
            ASSERT_TRUE(QDir(s_root->path()).mkpath(QString::fromLatin1(folder)));
        ASSERT_TRUE(
            QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_environment.set(environmentOfTest());
        qunsetenv("VYK_COM_RUNTIME_DIR");
        platform::Registry::dropCachedHives();
        registerVykFrameProxies();
        ASSERT_TRUE(program_test::writeOpenerStandIn(path("tools"), path("opened")));
        // What an earlier case's programs wrote.
        for (const char* written : {"opened", "trace"})
            QFile::remove(path(written));
        QDir(path("disc")).removeRecursively();
        QDir(path("elsewhere")).removeRecursively();
    }
    void TearDown() override
    {
        m_panel.reset();
        m_frame.reset();
        for (qint64 pid : framesOfThisTest())
            ::kill(pid_t(pid), SIGKILL);
        m_environment.restore();
        platform::Registry::dropCachedHives();
    }

    program_test::TestEnvironment::Settings environmentOfTest() const
    {
        return {{"HOME", path("home")},
                {"VYK_REGISTRY_DIR", path("registry")},
                {"XDG_RUNTIME_DIR", path("runtime")},
                {"XDG_DATA_HOME", path("data")},
                {"XDG_DATA_DIRS", path("data")},
                {"XDG_CONFIG_HOME", path("config")},
                {"VYK_AUDIO_DEVICE", QStringLiteral("null")},
                {"VYK_FRAME_TRACE", path("trace")}};
    }
    QString path(const char* name) const { return s_root->filePath(QString::fromLatin1(name)); }
    QString prefix() const { return path("home/.local/lib/vyk-velm/2.0"); }
    QString installed(const char* name) const { return prefix() + QLatin1Char('/') + QLatin1String(name); }

    QProcessEnvironment programEnvironment() const
    {
        return program_test::programEnvironment(QStringLiteral(VYK_LSAN_SUPPRESSIONS), path("tools"));
    }
    // A program run to its end: its exit status (-1 when it crashed or did not end); its error output in
    // *errors when asked for.
    int run(const QString& program, const QStringList& arguments, QString* errors = nullptr,
            const QProcessEnvironment* environment = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(environment ? *environment : programEnvironment());
        process.setProcessChannelMode(errors ? QProcess::ForwardedOutputChannel
                                             : QProcess::ForwardedChannels);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(kRunMs)) << program.toStdString();
        if (errors) *errors = QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    int install(const QStringList& more = {}, QString* errors = nullptr,
                const QProcessEnvironment* environment = nullptr)
    {
        return run(QStringLiteral("bash"),
                   QStringList{QStringLiteral(VYK_SOURCE_DIR "/scripts/install.sh"), QStringLiteral("--from"),
                               kBin} +
                       more,
                   errors, environment);
    }

    // The shared installation, made when it is not there (complete: recorded, with its uninstall program).
    bool ensureInstalled()
    {
        platform::Registry::dropCachedHives();
        const std::optional<setup::InstallRecord> record = setup::readInstallRecord(setup::kSuiteVersion);
        if (record && record->installationFolder == prefix() && QFileInfo::exists(installed("VykUninstall")))
            return true;
        return install({QStringLiteral("--prefix"), prefix()}) == 0;
    }

    QStringList manifest() const { return linesOf(QDir(kBin).filePath(QStringLiteral("suite-files.txt"))); }
    std::set<QString> recordedFiles() const
    {
        platform::Registry::dropCachedHives();
        std::set<QString> files;
        const std::optional<setup::InstallRecord> record = setup::readInstallRecord(setup::kSuiteVersion);
        if (record)
            for (const setup::RecordEntry& entry : record->entries(setup::RecordList::Files))
                files.insert(entry.first);
        return files;
    }

    QList<qint64> framesOfThisTest() const
    {
        return program_test::processesWithRuntime(
            [](const QString& program) { return program.endsWith(QStringLiteral("/VykFrame")); },
            path("runtime"));
    }
    QString programOf(qint64 pid) const
    {
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    }
    bool frameRuns() const { return linesOf(path("trace")).filter(QStringLiteral(" running")).size() == 1; }

    QString panelLocation()
    {
        Variant location;
        if (!m_panel ||
            FAILED(platform::dispatchGetProperty(m_panel.get(), DISPID_PANEL_LOCATION, &location)) ||
            FAILED(location.changeType(VT_BSTR)))
            return {};
        return location.bstrVal();
    }

    // The visible windows titled as the uninstall program's dialog and boxes are.
    static QStringList uninstallWindows()
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("^VYK Uninstall$")});
        if (!search.waitForFinished(60000)) return {};
        return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The output of a program run to its end.
    static QString output(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(60000) ? QString::fromUtf8(process.readAllStandardOutput())
                                              : QString();
    }
    // The visible windows of a title.
    static QStringList windowsNamed(const QString& title)
    {
        return output(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                       QLatin1Char('^') + title + QLatin1Char('$')})
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // The windows the window manager stacks, bottom first, as decimal ids (xdotool's).
    static QStringList stackingOrder()
    {
        QStringList ids;
        const QString list = output(QStringLiteral("xprop"),
                                    {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
        for (auto match = hex.globalMatch(list); match.hasNext();)
            ids.append(QString::number(match.next().captured().toULongLong(nullptr, 16)));
        return ids;
    }
    static bool keptOnTop(const QString& window)
    {
        return output(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")})
            .contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
    }

    // Runs a command, answering each new window of the uninstall program in turn with the next keys (after
    // `look` had a look at it); the exit status (-1 when it did not end), its error output in *errors.
    int runAnswering(const QString& program, const QStringList& arguments, const QStringList& keys,
                     QString* errors, const std::function<void(const QString& window)>& look = {})
    {
        QProcess process;
        process.setProcessEnvironment(programEnvironment());
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.start(program, arguments);
        QStringList seen;
        for (const QString& key : keys) {
            QString window;
            EXPECT_TRUE(waitFor(
                [&] {
                    for (const QString& shown : uninstallWindows())
                        if (!seen.contains(shown)) window = shown;
                    return !window.isEmpty() || process.state() == QProcess::NotRunning;
                },
                kRunMs))
                << "no window for " << key.toStdString();
            if (window.isEmpty()) break;
            seen.append(window);
            if (look) look(window);
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                               QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
        }
        EXPECT_TRUE(process.waitForFinished(kRunMs));
        *errors = QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    QStringList uninstallCommand(bool purge) const
    {
        QStringList arguments{QStringLiteral(VYK_SOURCE_DIR "/scripts/install.sh"),
                              QStringLiteral("--uninstall"), QStringLiteral("--prefix"), prefix()};
        if (purge) arguments.append(QStringLiteral("--purge"));
        return arguments;
    }
    // Classes whose server lies in the installation.
    QStringList classesInstalled() const
    {
        platform::Registry::dropCachedHives();
        QStringList found;
        platform::RegistryKey classes;
        if (classes.open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID")) != ERROR_SUCCESS) return found;
        QString name;
        for (DWORD i = 0; classes.enumKey(i, name) == ERROR_SUCCESS; ++i)
            for (const char* server : {"InprocServer32", "LocalServer32"}) {
                platform::RegistryKey key;
                if (key.open(classes, name + u'\\' + QLatin1String(server)) == ERROR_SUCCESS &&
                    key.stringValue(QString()).value_or(QString()).contains(prefix()))
                    found.append(name);
            }
        return found;
    }
    // The component categories still registered.
    static QStringList categoriesLeft()
    {
        platform::Registry::dropCachedHives();
        QStringList found;
        platform::RegistryKey categories;
        if (categories.open(HKEY_CLASSES_ROOT, QStringLiteral("Component Categories")) != ERROR_SUCCESS)
            return found;
        QString name;
        for (DWORD i = 0; categories.enumKey(i, name) == ERROR_SUCCESS; ++i)
            found.append(name);
        return found;
    }
    void writeUserSetting()
    {
        platform::RegistryKey settings;
        ASSERT_EQ(settings.create(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK\\VYK Velm\\2.0")),
                  ERROR_SUCCESS);
        ASSERT_EQ(settings.setValue(QStringLiteral("Kept"), platform::RegistryValue::fromDword(7)),
                  ERROR_SUCCESS);
    }
    std::optional<DWORD> userSetting() const
    {
        platform::Registry::dropCachedHives();
        platform::RegistryKey settings;
        if (settings.open(HKEY_CURRENT_USER, QStringLiteral("Software\\VYK\\VYK Velm\\2.0")) != ERROR_SUCCESS)
            return std::nullopt;
        return settings.dwordValue(QStringLiteral("Kept"));
    }

    static inline std::unique_ptr<QTemporaryDir> s_root;
    static inline std::unique_ptr<QProcess> s_windowManager;
    program_test::TestEnvironment m_environment;
    ComPtr<IVykFrameDispatch> m_frame;
    ComPtr<IDispatch> m_panel;
};

} // namespace

TEST_F(InstallCommandTest, TheRecordListsEveryFileCopiedAlsoAfterASecondInstall)
{
    ASSERT_TRUE(ensureInstalled());
    const QStringList files = manifest();
    ASSERT_FALSE(files.isEmpty());
    // Programs and libraries are copied without their debug information (the build keeps it), everything
    // else as it is.
    std::set<QString> expected;
    int stripped = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString copy = prefix() + QLatin1Char('/') + file;
        const QString built = QDir(kBin).filePath(file);
        expected.insert(copy);
        EXPECT_EQ(QFileInfo(copy).isExecutable(), QFileInfo(built).isExecutable());
        const std::optional<QStringList> sections = elfSections(built);
        if (!sections) {
            EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(built).size());
            continue;
        }
        const std::optional<QStringList> copied = elfSections(copy);
        ASSERT_TRUE(copied);
        EXPECT_FALSE(carriesDebugInformation(*copied)) << copied->join(u' ').toStdString();
        EXPECT_TRUE(copied->contains(QStringLiteral(".dynsym"))); // still loads and links
        stripped += carriesDebugInformation(*sections) ? 1 : 0;
    }
    EXPECT_GT(stripped, 0) << "the build carries debug information, its copies do not";
    // The build's own AutoRun folder, which a save onto a disc copies when the suite runs from the build.
    for (const QString& file : QDir(QDir(kBin).filePath(QStringLiteral("AutoRun"))).entryList(QDir::Files)) {
        if (const auto sections = elfSections(QDir(kBin).filePath(QStringLiteral("AutoRun/") + file))) {
            EXPECT_FALSE(carriesDebugInformation(*sections)) << file.toStdString();
        }
    }
    for (const char* needed : {"VykFrame", "VykShortcutInterpreter", "VykUninstall.so", "VelmExtraFns.so",
                               "VykSetup", "AutoRun/VykAutorun", "AutoRun/autorun.inf", "VykPropBags.so"})
        EXPECT_TRUE(files.contains(QLatin1String(needed))) << needed;
    EXPECT_EQ(recordedFiles(), expected);

    // Again: every file replaced (a new file, not the old one written into), the same record.
    const ino_t frameBefore = inodeOf(installed("VykFrame"));
    ASSERT_EQ(install({QStringLiteral("--prefix"), prefix()}), 0);
    EXPECT_NE(inodeOf(installed("VykFrame")), frameBefore);
    EXPECT_EQ(recordedFiles(), expected);
    const std::optional<setup::InstallRecord> record = setup::readInstallRecord(setup::kSuiteVersion);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->installationFolder, prefix());
    EXPECT_TRUE(record->entries(setup::RecordList::Folders)
                    .contains(setup::RecordEntry{path("home/.local"), QString()}));
    EXPECT_TRUE(record->entries(setup::RecordList::Files)
                    .contains(setup::RecordEntry{installed("VykFrame"), QStringLiteral("1")}));
    platform::RegistryKey settings;
    ASSERT_EQ(settings.open(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Velm\\2.0")),
              ERROR_SUCCESS);
    EXPECT_EQ(settings.stringValue(QStringLiteral("LastInstallationDirectory")), prefix());
    EXPECT_EQ(settings.dwordValue(QStringLiteral("Products")), 1u);

    // Another folder, and an uninstall without a display: refused, nothing changed.
    QString errors;
    EXPECT_NE(install({QStringLiteral("--prefix"), path("elsewhere")}, &errors), 0);
    EXPECT_TRUE(errors.contains(QStringLiteral("installed in ") + prefix())) << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere")));
    QProcessEnvironment headless = programEnvironment();
    headless.remove(QStringLiteral("DISPLAY"));
    headless.remove(QStringLiteral("WAYLAND_DISPLAY"));
    EXPECT_EQ(run(QStringLiteral("bash"),
                  {QStringLiteral(VYK_SOURCE_DIR "/scripts/install.sh"), QStringLiteral("--uninstall"),
                   QStringLiteral("--prefix"), prefix()},
                  &errors, &headless),
              1);
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_EQ(recordedFiles(), expected);
    EXPECT_TRUE(QFileInfo::exists(installed("VykFrame")));
}

TEST_F(InstallCommandTest, TheInstalledSuiteRunsFromItsFolder)
{
    ASSERT_TRUE(ensureInstalled());
    platform::Registry::dropCachedHives();

    // Every registered component lives in the installation; a few are made by ProgID from there.
    platform::RegistryKey classes;
    ASSERT_EQ(classes.open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID")), ERROR_SUCCESS);
    std::set<QString> libraries;
    QString name;
    for (DWORD i = 0; classes.enumKey(i, name) == ERROR_SUCCESS; ++i) {
        platform::RegistryKey server;
        if (server.open(classes, name + QStringLiteral("\\InprocServer32")) == ERROR_SUCCESS)
            libraries.insert(server.stringValue(QString()).value_or(QString()));
    }
    std::set<QString> components;
    for (const QString& library : linesOf(QDir(kBin).filePath(QStringLiteral("components.txt"))))
        components.insert(prefix() + QLatin1Char('/') + library);
    EXPECT_EQ(libraries, components);
    for (const char* progId : {"VYK.RegistryBag", "VYK.FileBag", "VYK.WavePlayer", "VYK.OpenFromDisk",
                               "VYK.AudioManager", "VYK.MonitorDirectory", "VYK.FTPParser"}) {
        ComPtr<IUnknown> object;
        EXPECT_EQ(platform::createInstance(QString::fromLatin1(progId), nullptr, CLSCTX_INPROC_SERVER,
                                           IUnknown::iid, object.putVoid()),
                  S_OK)
            << progId;
    }

    // The installed frame opens the demo day.
    QString links;
    {
        QProcess store;
        store.setProcessEnvironment(programEnvironment());
        store.start(installed("VykDemoStore"), {});
        ASSERT_TRUE(store.waitForFinished(kRunMs));
        links = QString::fromUtf8(store.readAllStandardOutput());
    }
    const QString link = links.section(u'\n', 0, 0);
    ASSERT_TRUE(link.startsWith(QStringLiteral("vyk://"))) << links.toStdString();
    ASSERT_TRUE(QProcess::startDetached(installed("VykFrame"), {link}));
    ASSERT_TRUE(waitFor([&] { return frameRuns(); })) << linesOf(path("trace")).join(u'|').toStdString();
    ASSERT_EQ(framesOfThisTest().size(), 1);
    EXPECT_EQ(programOf(framesOfThisTest().first()), installed("VykFrame"));
    ASSERT_EQ(CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid,
                               m_frame.putVoid()),
              S_OK);
    ASSERT_EQ(m_frame->get_PlayerPanel(m_panel.put()), S_OK);
    EXPECT_TRUE(waitFor([&] { return panelLocation() == QStringLiteral("North Gate"); }))
        << panelLocation().toStdString();
    m_panel.reset();
    m_frame.reset();
    for (qint64 pid : framesOfThisTest())
        ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return framesOfThisTest().isEmpty(); }));

    // A disc with the installed AutoRun folder finds the installation through "LastInstallationDirectory"
    // (the frame's own registration taken away first).
    ASSERT_EQ(run(installed("VykFrame"), {QStringLiteral("/UnregServer")}), 0);
    const QString disc = path("disc");
    ASSERT_TRUE(QDir().mkpath(disc));
    const QDir autorun(installed("AutoRun"));
    for (const QString& file : autorun.entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(autorun.filePath(file), QDir(disc).filePath(file)));
        ASSERT_TRUE(
            QFile::setPermissions(QDir(disc).filePath(file), QFile(autorun.filePath(file)).permissions()));
    }
    QFile::remove(path("trace"));
    ASSERT_EQ(run(QDir(disc).filePath(QStringLiteral("VykAutorun")), {}), 0);
    EXPECT_TRUE(waitFor([&] { return frameRuns(); })) << linesOf(path("trace")).join(u'|').toStdString();
    ASSERT_EQ(framesOfThisTest().size(), 1);
    EXPECT_EQ(programOf(framesOfThisTest().first()), installed("VykFrame"));
    EXPECT_EQ(linesOf(path("opened")), QStringList{});

    // The desktop entries name the installed programs, validate, and the interpreter opens shortcut files.
    const QString entries = path("data/applications");
    for (const char* entry : {"vyk-velm.desktop", "vyk-velm-shortcut.desktop"})
        EXPECT_EQ(
            run(QStringLiteral("desktop-file-validate"), {QDir(entries).filePath(QLatin1String(entry))}), 0)
            << entry;
    EXPECT_TRUE(
        linesOf(QDir(entries).filePath(QStringLiteral("vyk-velm-shortcut.desktop")))
            .contains(QStringLiteral("Exec=") + installed("VykShortcutInterpreter") + QStringLiteral(" %f")));
    EXPECT_TRUE(linesOf(QDir(entries).filePath(QStringLiteral("vyk-velm.desktop")))
                    .contains(QStringLiteral("Exec=") + installed("VykFrame") + QStringLiteral(" %u")));
    QProcess query;
    QProcessEnvironment outside = programEnvironment(); // xdg-mime's own way, outside a desktop environment
    outside.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString());
    outside.insert(QStringLiteral("DESKTOP_SESSION"), QString());
    query.setProcessEnvironment(outside);
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("application/x-vyk-shortcut")});
    ASSERT_TRUE(query.waitForFinished(60000));
    EXPECT_EQ(query.readAllStandardOutput().trimmed(), QByteArray("vyk-velm-shortcut.desktop"));
}

TEST_F(InstallCommandTest, TheUninstallCommandRemovesTheSuiteThroughItsDialog)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool drives the dialog (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(ensureInstalled());
    ASSERT_FALSE(classesInstalled().isEmpty());
    writeUserSetting();
    const std::set<QString> files = recordedFiles();
    ASSERT_TRUE(files.count(installed("VykUninstall")));

    // While VykFrame runs, kept on top of other windows: refused with its box, which comes above the player
    // (a box below it cannot be seen, and the command looked hung); nothing changed.
    QProcess frame;
    frame.setProcessEnvironment(programEnvironment()); // on the X server
    frame.setProgram(installed("VykFrame"));
    ASSERT_TRUE(frame.startDetached());
    ASSERT_TRUE(waitFor([&] { return frameRuns(); })) << linesOf(path("trace")).join(u'|').toStdString();
    ASSERT_EQ(CoCreateInstance(CLSID_Frame, nullptr, CLSCTX_LOCAL_SERVER, IVykFrameDispatch::iid,
                               m_frame.putVoid()),
              S_OK);
    ASSERT_EQ(m_frame->put_AlwaysOnTop(1), S_OK);
    QString player;
    ASSERT_TRUE(waitFor([&] {
        const QStringList shown = windowsNamed(QStringLiteral("VYK Ostrel"));
        player = shown.value(0);
        return shown.size() == 1 && keptOnTop(player);
    }));
    QString errors;
    bool boxAbovePlayer = false;
    EXPECT_EQ(runAnswering(QStringLiteral("bash"), uninstallCommand(false), {QStringLiteral("Return")},
                           &errors,
                           [&](const QString& box) {
                               // The window manager stacks a window when it maps it.
                               waitFor([&] { return stackingOrder().contains(box); });
                               const QStringList order = stackingOrder();
                               boxAbovePlayer = order.indexOf(box) > order.indexOf(player);
                           }),
              1);
    EXPECT_TRUE(boxAbovePlayer) << stackingOrder().join(u' ').toStdString() << " player "
                                << player.toStdString();
    m_frame.reset();
    EXPECT_TRUE(errors.contains(QStringLiteral("VYK Velm is currently running.  Please quit VYK Velm before "
                                               "attempting to uninstall.")))
        << errors.toStdString();
    EXPECT_EQ(recordedFiles(), files);
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    for (qint64 pid : framesOfThisTest())
        ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return framesOfThisTest().isEmpty(); }));

    // Uninstall pressed, the question answered Yes, the completion box closed.
    const QStringList keys{QStringLiteral("alt+u"), QStringLiteral("alt+y"), QStringLiteral("Return")};
    EXPECT_EQ(runAnswering(QStringLiteral("bash"), uninstallCommand(false), keys, &errors), 0)
        << errors.toStdString();
    for (const QString& file : files)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(prefix()));
    EXPECT_FALSE(QFileInfo::exists(path("home/.local/lib")));
    EXPECT_EQ(classesInstalled(), QStringList{});
    EXPECT_EQ(categoriesLeft().join(u' ').toStdString(), "");
    EXPECT_FALSE(setup::readInstallRecord(setup::kSuiteVersion));
    platform::RegistryKey shortcuts;
    EXPECT_NE(shortcuts.open(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYKShortcuts")),
              ERROR_SUCCESS);
    for (const char* gone :
         {"data/applications/vyk-velm.desktop", "data/applications/vyk-velm-shortcut.desktop",
          "data/mime/packages/vyk-velm.xml"})
        EXPECT_FALSE(QFileInfo::exists(path(gone))) << gone;
    EXPECT_EQ(userSetting(), 7u);
    EXPECT_TRUE(QFileInfo::exists(path("data/vyk-velm/demo-store")));
    EXPECT_FALSE(QFileInfo::exists(path("home/.local/state/vyk-velm")))
        << "nothing was left to the next login";

    // Once more (the build's own program, the installed one is gone): nothing to uninstall.
    EXPECT_EQ(runAnswering(QDir(kBin).filePath(QStringLiteral("VykUninstall")), {QStringLiteral("-2.0")},
                           {QStringLiteral("Return")}, &errors),
              1);
    EXPECT_TRUE(errors.contains(QStringLiteral("No products to uninstall."))) << errors.toStdString();

    // Installed again and uninstalled with the purge: the settings and the demo store go too.
    ASSERT_EQ(install({QStringLiteral("--prefix"), prefix()}), 0);
    EXPECT_EQ(runAnswering(QStringLiteral("bash"), uninstallCommand(true), keys, &errors), 0)
        << errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(prefix()));
    EXPECT_EQ(userSetting(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path("data/vyk-velm/demo-store")));
    // Nothing of the suite is left in the registry: no category, no empty key of the vendor's.
    EXPECT_EQ(categoriesLeft().join(u' ').toStdString(), "");
    platform::Registry::dropCachedHives();
    for (const DWORD root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        platform::RegistryKey vendor;
        EXPECT_NE(vendor.open(root, QStringLiteral("Software\\VYK")), ERROR_SUCCESS) << root;
    }
}
