// The high-level layer against the scripted server: GetFileSize's LIST pattern and its matching, every
// waiting call against a server that falls silent at each step (each returns within Timeout + 1 s), sinks
// that unadvise or start the next operation inside Done, and the late-bound names of the FTP object's tables.
#include "ftp/object/tests/ftp_transfer_fixture.h"

#include "testing/ftp_script_server.h"
#include "testing/memory_bag.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace ftp_test;

namespace {

constexpr std::uint32_t kNotFound = 0xE00C5084u; // 20612

// A passive listing that sends `lines`.
std::vector<Act> listing(const QByteArray& lines)
{
    return script({Act::answer("200 Type set"),
                   {Act::expect(), Act::passive(), Act::expect(), Act::reply("150 here"),
                    Act::dataSend(lines), Act::dataClose(), Act::reply("226 done")}});
}

class FtpHighLevelScript : public FtpTransferTest {
protected:
    // A new object connected through FtpConnect to a server that then plays `acts`.
    std::unique_ptr<ScriptedFtpServer> serve(std::vector<Act> acts, int timeout = 0)
    {
        renew();
        std::vector<Act> all = logonActs();
        all.insert(all.end(), acts.begin(), acts.end());
        auto server = std::make_unique<ScriptedFtpServer>(std::move(all));
        ftp->put_Host(QStringLiteral("user:pw@127.0.0.1"));
        ftp->put_Port(SHORT(server->port()));
        ftp->put_DisablePasv(VARIANT_FALSE);
        ftp->put_Timeout(timeout);
        EXPECT_EQ(ftp->FtpConnect(), S_OK);
        sink->events.clear();
        return server;
    }
};

TEST_F(FtpHighLevelScript, GetFileSizeListsThePatternAndMatchesTheName)
{
    const QByteArray unix = "-rw-r--r--   1 u  g  ";
    struct Case {
        const char* file;
        const char* directory;
        const char* listed; // the LIST argument
        QByteArray lines;
        std::uint32_t result;
        LONG size;
    };
    const Case cases[] = {
        {"a b.wav", "/rec", "/rec/a?b.wav", unix + "1234 Jan 01 12:00 A B.WAV\r\n", 0, 1234},
        {"a b.wav", "/rec/", "/rec/a?b.wav", unix + "77 Jan 01 12:00 a b.wav\r\n", 0, 77},
        {"a b.wav", "", "a?b.wav", unix + "5 Jan 01 12:00 a b.wav\r\n", 0, 5},
        {"dir\\x.wav", "/rec", "dir/x.wav", unix + "99 Jan 01 12:00 x.wav\r\n", 0, 99},
        {"dir\\x.wav", "/rec", "dir/x.wav", unix + "98 Jan 01 12:00 dir/x.wav\r\n", 0, 98},
        {"gone.wav", "/rec", "/rec/gone.wav", unix + "3 Jan 01 12:00 other.wav\r\n", kNotFound, 0},
        {"gone.wav", "", "gone.wav", "", kNotFound, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in " + c.directory);
        auto server = serve(listing(c.lines));
        ftp->put_Directory(QString::fromLatin1(c.directory));
        LONG size = -7;
        EXPECT_EQ(std::uint32_t(ftp->GetFileSize(QString::fromLatin1(c.file), &size)), c.result);
        EXPECT_EQ(size, c.size);
        EXPECT_TRUE(server->lines().contains(QByteArray("LIST ") + c.listed))
            << server->received().toStdString();
        EXPECT_EQ(sink->count(QStringLiteral("Done 11 0")), 1);
    }
    EXPECT_EQ(ftp->GetFileSize(QStringLiteral("x"), nullptr), E_POINTER);
}

// With Timeout 2, no step of a server that falls silent keeps a waiting call much longer than 2 ticks.
TEST_F(FtpHighLevelScript, SilentServerAtEachStepEndsEveryWait)
{
    struct Case {
        const char* name;
        std::vector<Act> acts; // after the logon
        std::function<HRESULT(CFTP&)> call;
    };
    const ShortTicks ticks;
    LONG size = 0;
    const Case cases[] = {
        {"listing: TYPE unanswered",
         {Act::silence()},
         [](CFTP& f) { return f.GetDirectoryListing(QStringLiteral("*")); }},
        {"listing: PASV unanswered", script({Act::answer("200 ok"), {Act::silence()}}),
         [](CFTP& f) { return f.GetDirectoryListing(QStringLiteral("*")); }},
        {"listing: the data never ends",
         script({Act::answer("200 ok"),
                 {Act::expect(), Act::passive(), Act::expect(), Act::reply("150 here"), Act::dataSend("x"),
                  Act::silence()}}),
         [](CFTP& f) { return f.GetDirectoryListing(QStringLiteral("*")); }},
        {"size: no final reply",
         script({Act::answer("200 ok"),
                 {Act::expect(), Act::passive(), Act::expect(), Act::reply("150 here"), Act::dataSend("x"),
                  Act::dataClose(), Act::silence()}}),
         [&](CFTP& f) { return f.GetFileSize(QStringLiteral("a.wav"), &size); }},
        {"change directory",
         {Act::silence()},
         [](CFTP& f) { return f.ChangeDirectory(QStringLiteral("d")); }},
        {"create directory",
         {Act::silence()},
         [](CFTP& f) { return f.CreateDirectory(QStringLiteral("d")); }},
        {"delete", {Act::silence()}, [](CFTP& f) { return f.Delete(QStringLiteral("d")); }},
        {"delete directory",
         {Act::silence()},
         [](CFTP& f) { return f.DeleteDirectory(QStringLiteral("d")); }},
        {"disconnect: QUIT unanswered", {Act::silence()}, [](CFTP& f) { return f.FtpDisconnect(); }},
        {"abort unanswered",
         script({Act::answer("200 ok"),
                 {Act::expect(), Act::passive(), Act::expect(), Act::reply("150 here"), Act::silence()}}),
         [](CFTP& f) {
             const HRESULT started = f.FetchFile(QStringLiteral("x"), QStringLiteral("/dev/null"));
             if (FAILED(started)) return started;
             pumpUntil([&] {
                 LONG s = 0;
                 f.get_State(&s);
                 return s == StateGettingFile;
             });
             return f.FtpAbort();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = serve(c.acts, 2);
        QElapsedTimer clock;
        clock.start();
        const HRESULT hr = c.call(*ftp);
        // Room for a loaded machine; the abort's row waits for its transfer to start too.
        EXPECT_LT(clock.elapsed(), 2 * kShortTickMs + test_bounds::kGenerousMs);
        EXPECT_TRUE(FAILED(hr) || std::string(c.name).starts_with("disconnect")) << std::hex << hr;
        EXPECT_EQ(state(), StateNotConnected) << sink->events.join('|').toStdString();
    }
    // The greeting itself never comes.
    renew();
    ScriptedFtpServer mute({Act::silence()});
    ftp->put_Host(QStringLiteral("user:pw@127.0.0.1"));
    ftp->put_Port(SHORT(mute.port()));
    ftp->put_Timeout(2);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(std::uint32_t(ftp->FtpConnect()), kTimedOut);
    EXPECT_LT(clock.elapsed(), 2 * kShortTickMs + test_bounds::kGenerousMs);
}

// A sink may start the next operation, or unadvise itself, from inside Done.
TEST_F(FtpHighLevelScript, SinksActInsideDone)
{
    auto server = serve(script({Act::answer("250 ok"), Act::answer("257 made"), Act::answer("250 ok")}));
    bool started = false;
    sink->then = [&](const QString& event) {
        if (event.startsWith(QStringLiteral("Done 4 ")) && !started) {
            started = true;
            const Variant dir(QStringLiteral("new"));
            EXPECT_EQ(ftp->CreateDir(&dir), S_OK);
        }
    };
    EXPECT_EQ(ftp->ChangeDirectory(QStringLiteral("d")), S_OK);
    ASSERT_TRUE(waitForEvents(QStringLiteral("Done 6 ")));
    EXPECT_TRUE(server->lines().contains("MKD new"));
    EXPECT_EQ(state(), StateConnected);

    // A second sink that leaves inside its first Done: the first sink still sees everything.
    ComPtr<EventSink> leaving;
    ASSERT_EQ(EventSink::create(leaving), S_OK);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(ftp->QueryInterface(container.put()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__DFTPEvents, point.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(leaving.get()), &cookie), S_OK);
    leaving->then = [&](const QString& event) {
        if (event.startsWith(QStringLiteral("Done "))) {
            EXPECT_EQ(point->Unadvise(cookie), S_OK);
        }
    };
    sink->then = nullptr;
    sink->events.clear();
    EXPECT_EQ(ftp->DeleteDirectory(QStringLiteral("d")), S_OK);
    EXPECT_EQ(leaving->count(QStringLiteral("Done ")), 1);
    EXPECT_EQ(sink->count(QStringLiteral("Done 8 0")), 1);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

// A waiting call made while a reply is handled gets its own replies: one a sink makes inside Done, and one
// dispatched while a download's last reply waits for its data connection to end (the server answers 226
// before it closes the data): an abort of that download, and a new logon after a disconnect. Their replies
// were read only once the handling below had ended, which waited for them: the abort sat out its 5 s and
// dropped the connection, the logon and the change of folder ran to the time-out.
TEST_F(FtpHighLevelScript, AWaitingCallMadeWhileAReplyIsHandledGetsItsReplies)
{
    constexpr int kTimeout = 2;
    const std::vector<Act> download =
        script({Act::answer("200 Type set"),
                {Act::expect(), Act::passive()},
                {Act::expect(), Act::reply("150 here"), Act::dataSend("abc"), Act::reply("226 done")}});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString local = dir.filePath(QStringLiteral("got.bin"));
    enum class Call { InsideDone, AbortDuringTheDataWait, LogonDuringTheDataWait };
    const struct {
        const char* name;
        Call call;
        std::vector<Act> acts; // after the logon
    } cases[] = {
        {"a change of folder inside Done", Call::InsideDone,
         script({Act::answer("250 ok"), Act::answer("250 ok"), Act::answer("250 ok")})},
        {"an abort of the download while its last reply waits for the data", Call::AbortDuringTheDataWait,
         script({download,
                 {Act::expect(), Act::reply("226 ABOR done"), Act::dataClose()},
                 Act::answer("250 ok")})},
        {"a new logon while the download's last reply waits for the data", Call::LogonDuringTheDataWait,
         script({download, {Act::expect()}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = serve(c.acts, kTimeout);
        ScriptedFtpServer second(script({logonActs(), Act::answer("250 ok")}));
        HRESULT result = E_PENDING;
        bool called = false;
        const auto call = [&] {
            called = true;
            if (c.call == Call::InsideDone) {
                result = ftp->ChangeDirectory(QStringLiteral("e"));
            } else if (c.call == Call::AbortDuringTheDataWait) {
                result = ftp->FtpAbort();
            } else {
                EXPECT_EQ(ftp->FtpDisconnect(), S_OK);
                EXPECT_EQ(ftp->put_Port(SHORT(second.port())), S_OK);
                result = ftp->FtpConnect();
            }
        };
        sink->then = [&](const QString& event) {
            if (called) return;
            if (c.call == Call::InsideDone && event.startsWith(QStringLiteral("Done 4 0"))) {
                call();
            } else if (c.call != Call::InsideDone && event.startsWith(QStringLiteral("Debug ")) &&
                       event.contains(QStringLiteral("226 done"))) {
                // Runs when the thread next dispatches: in the handler's wait, as the server holds the data.
                QMetaObject::invokeMethod(QAbstractEventDispatcher::instance(), call, Qt::QueuedConnection);
            }
        };
        if (c.call == Call::InsideDone) {
            EXPECT_EQ(ftp->ChangeDirectory(QStringLiteral("d")), S_OK);
        } else {
            EXPECT_EQ(ftp->FetchFile(QStringLiteral("remote.bin"), local), S_OK);
        }
        ASSERT_TRUE(pumpUntil([&] { return result != E_PENDING; }, 2 * test_bounds::kGenerousMs));
        sink->then = nullptr;
        EXPECT_EQ(result, S_OK) << sink->events.join('|').toStdString();
        // The connection serves the next command.
        EXPECT_EQ(ftp->ChangeDirectory(QStringLiteral("f")), S_OK);
        EXPECT_EQ(state(), StateConnected);
        if (c.call == Call::LogonDuringTheDataWait) {
            EXPECT_EQ(second.lines(), QList<QByteArray>({"USER user", "REST 100", "CWD f"}));
        } else {
            EXPECT_EQ(sink->count(QStringLiteral("Disconnected")), 0);
            EXPECT_TRUE(server->lines().contains("CWD f")) << server->received().toStdString();
        }
    }
}

// The FTP object's tables resolve the names of the other interfaces its coclass lists.
TEST_F(FtpHighLevelScript, LateBoundNamesOfTheObjectsTables)
{
    auto lookUp = [](IDispatch* table, const char* name, DISPID* id) {
        const QString text = QString::fromLatin1(name);
        return table->GetIDsOfNames(GUID_NULL, &text, 1, LOCALE_USER_DEFAULT, id);
    };
    ComPtr<IDispatch> main, patterns, dialUp, high;
    ComPtr<IFTPPatterns> ownPatterns;
    ASSERT_EQ(ftp->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(main.put())), S_OK);
    ASSERT_EQ(ftp->QueryInterface(ownPatterns.put()), S_OK);
    patterns = ComPtr<IDispatch>(static_cast<IDispatch*>(ownPatterns.get()));
    ASSERT_EQ(ftp->QueryInterface(IID_IVYKSetDialUp, reinterpret_cast<void**>(dialUp.put())), S_OK);
    ASSERT_EQ(ftp->QueryInterface(IID_IFTPHighLevel, reinterpret_cast<void**>(high.put())), S_OK);

    DISPID add = 0, again = 0, fetch = 0, host = 0, id = 0;
    EXPECT_EQ(lookUp(main.get(), "AddPattern", &add), S_OK);
    EXPECT_LE(add, -4336 + 100);
    EXPECT_LT(add, 0);
    EXPECT_EQ(lookUp(main.get(), "AddPattern", &again), S_OK);
    EXPECT_EQ(again, add);
    EXPECT_EQ(lookUp(main.get(), "FetchFile", &fetch), S_OK);
    EXPECT_LT(fetch, 0);
    EXPECT_NE(fetch, add);
    EXPECT_EQ(lookUp(main.get(), "Connect", &id), S_OK);
    EXPECT_EQ(id, DISPID_FTP_CONNECT);
    EXPECT_EQ(lookUp(main.get(), "DialUpConnector", &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(lookUp(dialUp.get(), "DialUpConnector", &id), S_OK);
    EXPECT_EQ(id, DISPID_VYKSETDIALUP_DIALUPCONNECTOR);
    EXPECT_EQ(lookUp(patterns.get(), "Host", &host), S_OK); // through IFTP, which inherits it
    EXPECT_LT(host, 0);
    EXPECT_EQ(lookUp(high.get(), "GetFileSize", &id), S_OK); // its own single-interface table
    EXPECT_EQ(id, DISPID_FTPHIGHLEVEL_GETFILESIZE);

    // The found member runs on the object's own parser.
    SHORT before = 0, after = 0;
    ASSERT_EQ(ftp->get_NumberOfPatterns(&before), S_OK);
    EXPECT_EQ(platform::dispatchCall(main.get(), add, QStringLiteral("%N")), S_OK);
    ASSERT_EQ(ftp->get_NumberOfPatterns(&after), S_OK);
    EXPECT_EQ(after, before + 1);
    Variant value;
    EXPECT_EQ(platform::dispatchGetProperty(patterns.get(), host, &value), S_OK);
}

// The object's bag holds its site's values.
TEST_F(FtpHighLevelScript, PropertyBagHoldsTheSitesValues)
{
    ComPtr<MemoryBag> bag;
    ASSERT_EQ(MemoryBag::create(bag), S_OK);
    ftp->put_Host(QStringLiteral("files.example"));
    ftp->put_Directory(QStringLiteral("/rec"));
    ftp->put_LogonName(QStringLiteral("anna"));
    EXPECT_EQ(ftp->Save(bag.get(), TRUE, TRUE), S_OK);
    EXPECT_EQ(bag->bag.values[QStringLiteral("Host")].bstrVal(), "files.example");
    renew();
    EXPECT_EQ(ftp->InitNew(), S_OK);
    EXPECT_EQ(ftp->Load(bag.get(), nullptr), S_OK);
    QString host, directory, user;
    ftp->get_Host(&host);
    ftp->get_Directory(&directory);
    ftp->get_LogonName(&user);
    EXPECT_EQ(host, "files.example");
    EXPECT_EQ(directory, "/rec");
    EXPECT_EQ(user, "anna");
}

} // namespace
