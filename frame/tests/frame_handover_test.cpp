// Requests handed over by other programs against the fake panels: a second start's request and a shortcut
// the interpreter hands over as a bag wait in the one request queue (behind the start-up request, a request
// being served and the box a load shows), their calls returning before they are served, and a shortcut keeps
// the values its file had when it came; a request that cannot be served is refused to its caller even when
// it would have waited.
#include "frame/tests/frame_test_support.h"

#include "frame/links/hyperlink_request.h"
#include "interfaces/vyk_bag.h"
#include "platform/com/activation.h"

#include <QDate>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>

using frame_fakes::fakeCallLog;
using frame_fakes::FakeKind;
using frame_fakes::fakeScript;

namespace {

const QString kPlayerLoad = QStringLiteral("player.Load");
const QString kLoadAudio = QStringLiteral("player.call 20 ");

QString dayLink()
{
    CHyperlinkRequest link{QByteArray()};
    link.SetLocation(QStringLiteral("Hall 2"));
    link.SetDate(DATE(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 13))));
    return link.BuildHyperlink();
}

// The fake player panel's loads of bags and of links, in order: "bag" and "link".
QStringList panelLoads()
{
    QStringList loads;
    for (const QString& entry : fakeCallLog()) {
        if (entry == kPlayerLoad) loads.append(QStringLiteral("bag"));
        if (entry.startsWith(kLoadAudio)) loads.append(QStringLiteral("link"));
    }
    return loads;
}

class FrameHandOverTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        fakeScript(FakeKind::Quorrel).registered = false;
    }
    void TearDown() override
    {
        m_persist.reset();
        FrameTest::TearDown();
    }

    // A shortcut as the interpreter hands it over: a file bag on the file, at the section of the frame.
    ComPtr<IPropertyBag> shortcutBag(const QString& file)
    {
        ComPtr<IVYKFileBag> bag;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.FileBag"), bag), S_OK);
        EXPECT_TRUE(SUCCEEDED(bag->put_File(file))); // S_FALSE: no such file
        EXPECT_EQ(bag->put_Section(QStringLiteral("VYK.Frame")), S_OK);
        ComPtr<IPropertyBag> values;
        EXPECT_EQ(bag.as(values), S_OK);
        return values;
    }
    QString writeShortcut(const char* name, const QByteArray& content)
    {
        const QString path = m_folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    IPersistPropertyBag& persist()
    {
        if (!m_persist) {
            EXPECT_EQ(frame->QueryInterface(IPersistPropertyBag::iid, m_persist.putVoid()), S_OK);
        }
        return *m_persist;
    }

    QTemporaryDir m_folder;
    ComPtr<IPersistPropertyBag> m_persist;
};

} // namespace

// Opened while the program starts with a link, the shortcut waited for nothing and went into the link's
// load; now it follows the link, and loads what its file held when it came, an FTP day's password with it.
TEST_F(FrameHandOverTest, AShortcutDuringTheStartFollowsTheStartUpLinkWithTheValuesItCameWith)
{
    const QString file =
        writeShortcut("ftp.vyk", "[VYK.Frame]\nPath=ftp://ann@host/days\nPassword=5f0c2e9a41b7d3e8\n");
    QStringList read;
    fakeScript(FakeKind::Player).duringLoad = [&](IPropertyBag* bag) {
        for (const char* name : {"Path", "Password"}) {
            Variant value;
            read.append(SUCCEEDED(bag->Read(QString::fromLatin1(name), &value, nullptr)) ? value.bstrVal()
                                                                                         : QString());
        }
    };
    ASSERT_EQ(makeFrame(dayLink()), S_OK);
    frame_fakes::clearFakeCallLog();
    read.clear(); // the window's own settings passes
    EXPECT_EQ(persist().Load(shortcutBag(file).get(), nullptr), S_OK);
    EXPECT_EQ(panelLoads(), QStringList{});
    ASSERT_TRUE(QFile::remove(file)); // a mail program's temporary file, gone once handed over
    waitForStartUp();
    ASSERT_TRUE(processEventsUntil([] { return panelLoads().size() == 2; }));
    EXPECT_EQ(panelLoads(), (QStringList{QStringLiteral("link"), QStringLiteral("bag")}));
    EXPECT_EQ(read, (QStringList{QStringLiteral("ftp://ann@host/days"), QStringLiteral("5f0c2e9a41b7d3e8")}));
    EXPECT_TRUE(ui.boxes().empty());
}

// The caller returns as soon as its shortcut waits: inside a link's search, and inside the box the panel's
// load of a shortcut shows (a missing store's "browse for it?"), where a second shortcut was loaded before.
TEST_F(FrameHandOverTest, AShortcutHandedOverWhileARequestIsServedOrItsBoxIsOpenWaitsItsTurn)
{
    const QString file = writeShortcut("day.vyk", "[VYK.Frame]\nLocation=Hall 2\n");
    ASSERT_EQ(createFrame(), S_OK);
    ComPtr<IVYKCommandLine> commands;
    ASSERT_EQ(frame->QueryInterface(IVYKCommandLine::iid, commands.putVoid()), S_OK);
    QStringList inside;
    fakeScript(FakeKind::Player).duringLoadAudio = [&] {
        EXPECT_EQ(persist().Load(shortcutBag(file).get(), nullptr), S_OK);
        inside = panelLoads();
    };
    frame_fakes::clearFakeCallLog();
    EXPECT_EQ(commands->put_CommandLine(dayLink()), S_OK);
    ASSERT_TRUE(processEventsUntil([] { return panelLoads().size() == 2; }));
    EXPECT_EQ(inside, QStringList{QStringLiteral("link")});
    EXPECT_EQ(panelLoads(), (QStringList{QStringLiteral("link"), QStringLiteral("bag")}));

    fakeScript(FakeKind::Player).duringLoadAudio = nullptr;
    bool nested = false;
    fakeScript(FakeKind::Player).duringLoad = [&](IPropertyBag*) {
        if (std::exchange(nested, true)) return;
        EXPECT_EQ(persist().Load(shortcutBag(file).get(), nullptr), S_OK);
        QDialog box(&window()); // the box's own loop, while the second waits
        box.setModal(true);
        box.show();
        const bool loadedInside = processEventsUntil([] { return panelLoads().size() > 1; }, 500);
        EXPECT_FALSE(loadedInside);
        inside = panelLoads();
    };
    frame_fakes::clearFakeCallLog();
    EXPECT_EQ(persist().Load(shortcutBag(file).get(), nullptr), S_OK);
    ASSERT_TRUE(processEventsUntil([] { return panelLoads().size() == 2; }));
    EXPECT_EQ(inside, QStringList{QStringLiteral("bag")});
}

// A second start's request is queued and its call returns before it is served, whatever serving it then
// takes (here a box the load opens; a search that waits on a silent server is the same): served inside the
// call, the second start waited as long as the box stayed open. Another request handed over meanwhile
// returns at once too and is served next.
TEST_F(FrameHandOverTest, ARequestHandedOverReturnsBeforeItIsServed)
{
    ASSERT_EQ(createFrame(), S_OK);
    ComPtr<IVYKCommandLine> commands;
    ASSERT_EQ(frame->QueryInterface(IVYKCommandLine::iid, commands.putVoid()), S_OK);
    QStringList loadsWhenSecondReturned{QStringLiteral("not handed over")};
    HRESULT second = E_PENDING;
    fakeScript(FakeKind::Player).duringLoadAudio = [&] {
        if (second != E_PENDING) return;
        QDialog box(&window());
        box.setModal(true);
        box.show();
        second = commands->put_CommandLine(dayLink());
        loadsWhenSecondReturned = panelLoads();
    };
    frame_fakes::clearFakeCallLog();
    EXPECT_EQ(commands->put_CommandLine(dayLink()), S_OK);
    EXPECT_EQ(panelLoads(), QStringList{}) << "served inside the call";
    ASSERT_TRUE(processEventsUntil([] { return panelLoads().size() == 2; }));
    EXPECT_EQ(second, S_OK);
    EXPECT_EQ(loadsWhenSecondReturned, QStringList{QStringLiteral("link")});
}

// A request that would wait (a box of the window is open) but cannot be served is refused to its caller at
// once, with the window's box after the call; one that can be served waits.
TEST_F(FrameHandOverTest, ARequestThatCannotBeServedIsRefusedAtOnceEvenWhenItWouldWait)
{
    ASSERT_EQ(createFrame(), S_OK);
    ComPtr<IVYKCommandLine> commands;
    ASSERT_EQ(frame->QueryInterface(IVYKCommandLine::iid, commands.putVoid()), S_OK);
    QDialog box(&window());
    box.setModal(true);
    box.show();
    const QString missing = m_folder.filePath(QStringLiteral("no such.vyk"));
    const QString text = writeShortcut("text.vyk", "just some words\n");
    struct Case {
        const char* what;
        std::function<HRESULT()> request;
        HRESULT result;
    } cases[] = {
        {"a missing shortcut", [&] { return commands->put_CommandLine(u'"' + missing + u'"'); },
         VYK_E_FRAME_FILE_NOT_FOUND},
        {"a text file named as a shortcut", [&] { return commands->put_CommandLine(text); },
         VYK_E_FRAME_NOT_VYK_FILE},
        {"a changed link", [&] { return commands->put_CommandLine(QString(dayLink()).replace(u'2', u'3')); },
         VYK_E_FRAME_LINK_INCOMPLETE},
        {"a bag of a missing file", [&] { return persist().Load(shortcutBag(missing).get(), nullptr); },
         VYK_E_FRAME_FILE_NOT_FOUND},
        {"a link that can be served", [&] { return commands->put_CommandLine(dayLink()); }, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame_fakes::clearFakeCallLog();
        const std::size_t boxes = ui.boxes().size();
        EXPECT_EQ(c.request(), c.result);
        EXPECT_EQ(panelLoads(), QStringList{});
        if (c.result != S_OK) {
            ASSERT_TRUE(processEventsUntil([&] { return ui.boxes().size() > boxes; }));
            EXPECT_TRUE(ui.boxes().back().text.contains(
                QStringLiteral("(0x%1)").arg(quint32(c.result), 8, 16, QLatin1Char('0'))));
        }
    }
    EXPECT_EQ(window().Requests().Queue().Waiting(), 1u);
    box.hide();
    ASSERT_TRUE(processEventsUntil([] { return panelLoads() == QStringList{QStringLiteral("link")}; }));
}
