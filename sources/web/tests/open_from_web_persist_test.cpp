// The web audio object's shortcuts and settings (property bags) and its clones.
#include "platform/com/task_memory.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/credentials/credential_cipher.h"
#include "sources/web/open_from_web_internal.h"
#include "sources/web/tests/open_from_web_fixture.h"
#include "testing/memory_bag.h"

using namespace web_object_test;
using namespace open_from_web;

namespace {

inline constexpr CLSID CLSID_RefusingBag = makeGuid("5B1F0C6E-2D4A-4E8B-9C3F-7A6D2E1B0F48");
inline constexpr HRESULT kBagFull = HRESULT(0xE0AA0001u);

// A shortcut bag whose Write refuses one value, with a record of why.
class RefusingBag final
    : public platform::ComObject<RefusingBag, IPropertyBag, platform::DispatchImpl<RefusingBag, IVYKBag>,
                                 IVYKErrorImpl<RefusingBag>> {
public:
    static constexpr CLSID clsid = CLSID_RefusingBag;
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{};
        return table;
    }

    HRESULT Read(const QString& name, Variant* value, IErrorLog*) override { return bag.read(name, value); }
    HRESULT Write(const QString& name, Variant* value) override
    {
        if (name == refused) {
            bag.writes << name;
            return Error(kBagFull, QStringLiteral("The shortcut file is full."));
        }
        return bag.write(name, value);
    }
    HRESULT get_Section(QString* v) override { return *v = QString(), S_OK; }
    HRESULT put_Section(const QString&) override { return S_OK; }
    HRESULT get_SubSection(QString* v) override { return *v = subSection, S_OK; }
    HRESULT put_SubSection(const QString& v) override { return subSection = v, S_OK; }
    HRESULT get_Flags(ULONG* v) override { return *v = VYK_SHORTCUT, S_OK; }
    HRESULT put_Flags(ULONG) override { return S_OK; }
    HRESULT DeleteSection() override { return S_OK; }
    HRESULT IsKeyEmpty(LONG* empty) override { return *empty = 0, S_OK; }

    MemoryBagValues bag;
    QString refused;
    QString subSection;
};

class OpenFromWebPersistTest : public OpenFromWebTest {
protected:
    void SetUp() override
    {
        OpenFromWebTest::SetUp();
        serve(day);
    }
    // A new web object over the same server, downloading into the test's folder.
    ComPtr<COpenFromWeb> another()
    {
        ComPtr<COpenFromWeb> object;
        EXPECT_EQ(COpenFromWeb::create(object, ftp_test::makeFakeFtpFactory(server)), S_OK);
        object->Core().Downloader().SetDownloadDirectory(parent());
        return object;
    }
    // The logon the FTP object was given, its fields joined by blanks: Host, LogonName, LogonPassword.
    static QString ftpLogon(COpenFromWeb& object)
    {
        QString host, user, password;
        object.Core().Downloader().CallFtpFull([&](IFTP* ftp) {
            RETURN_IF_FAILED(ftp->get_Host(&host));
            RETURN_IF_FAILED(ftp->get_LogonName(&user));
            return ftp->get_LogonPassword(&password);
        });
        return QStringList{host, user, password}.join(u' ');
    }

    const RemoteDay day{3, 2000};
};

TEST_F(OpenFromWebPersistTest, OnlyAShortcutSavesTheAudio)
{
    specify(day);
    ComPtr<MemoryBag> settings;
    ASSERT_EQ(MemoryBag::create(settings), S_OK);
    settings->flags = VYK_USER_SETTINGS;
    EXPECT_EQ(web->Save(settings.get(), TRUE, TRUE), S_OK);
    EXPECT_TRUE(settings->bag.writes.isEmpty());

    ComPtr<MemoryBag> shortcut;
    ASSERT_EQ(MemoryBag::create(shortcut), S_OK);
    shortcut->flags = VYK_SHORTCUT;
    ASSERT_EQ(web->Save(shortcut.get(), TRUE, TRUE), S_OK);
    EXPECT_EQ(shortcut->bag.writes,
              (QStringList{QStringLiteral("Path"), QStringLiteral("Location"), QStringLiteral("Date"),
                           QStringLiteral("RangeStart"), QStringLiteral("RangeEnd")}));
    EXPECT_EQ(shortcut->subSection, QString());
}

// The password is kept enciphered beside a path that does not show it; loaded into a new object the
// shortcut logs on again and reopens the day and its range.
TEST_F(OpenFromWebPersistTest, AShortcutKeepsThePasswordEncipheredAndReopensTheDay)
{
    specify(day);
    ASSERT_EQ(web->put_Path(QStringLiteral("ftp://reader:s3cret@host/rec")), S_OK);
    ASSERT_EQ(web->SetRangePositions(1000, 4999), S_OK);
    ComPtr<MemoryBag> shortcut;
    ASSERT_EQ(MemoryBag::create(shortcut), S_OK);
    shortcut->flags = VYK_SHORTCUT;
    ASSERT_EQ(web->Save(shortcut.get(), TRUE, TRUE), S_OK);
    ASSERT_EQ(shortcut->bag.writes.size(), 6) << shortcut->bag.writes.join(u' ').toStdString();
    EXPECT_EQ(shortcut->bag.values[QStringLiteral("Path")].bstrVal(),
              QStringLiteral("ftp://reader@host/rec"));
    for (const auto& [name, value] : shortcut->bag.values) {
        Variant text(value);
        if (SUCCEEDED(text.changeType(VT_BSTR))) {
            EXPECT_FALSE(text.bstrVal().contains(QStringLiteral("s3cret"))) << name.toStdString();
        }
    }
    const QString kept = shortcut->bag.values[QStringLiteral("Password")].bstrVal();
    EXPECT_EQ(CCredentialCipher().DecipherText(kept), std::optional<QString>(QStringLiteral("s3cret")));

    ComPtr<COpenFromWeb> loaded = another();
    ASSERT_EQ(loaded->Load(shortcut.get(), nullptr), S_OK);
    EXPECT_EQ(ftpLogon(*loaded), QStringLiteral("host reader s3cret"));
    QString path;
    ASSERT_EQ(loaded->get_Path(&path), S_OK);
    EXPECT_EQ(path, QStringLiteral("ftp://reader@host/rec"));
    LONG start = 0, end = 0;
    ASSERT_EQ(loaded->get_RangeStartPosition(&start), S_OK);
    ASSERT_EQ(loaded->get_RangeEndPosition(&end), S_OK);
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(end, 4999);

    // Without the value (an older shortcut, or one written by hand) the path loads as it stands.
    shortcut->bag.values.erase(QStringLiteral("Password"));
    ComPtr<COpenFromWeb> older = another();
    ASSERT_EQ(older->Load(shortcut.get(), nullptr), S_OK);
    EXPECT_EQ(ftpLogon(*older), QStringLiteral("host reader "));
    // A value that is no cipher text is not taken.
    shortcut->bag.values[QStringLiteral("Password")] = Variant(QStringLiteral("plain"));
    ComPtr<COpenFromWeb> forged = another();
    ASSERT_EQ(forged->Load(shortcut.get(), nullptr), S_OK);
    EXPECT_EQ(ftpLogon(*forged), QStringLiteral("host reader "));
}

// The logon handed from one holder of the description to another, enciphered: the taker's path gets the
// password unless it has one of its own, and shows none.
TEST_F(OpenFromWebPersistTest, ALogonHandedOnGoesToTheTakersPathUnlessItHasItsOwn)
{
    specify(day);
    ASSERT_EQ(web->put_Path(QStringLiteral("ftp://reader:s3cret@host/rec")), S_OK);
    const struct {
        const char* name;
        QString path;
        QString logon;
    } cases[] = {
        {"the same user without one", QStringLiteral("ftp://reader@host/rec"),
         QStringLiteral("host reader s3cret")},
        {"a password of its own", QStringLiteral("ftp://reader:other@host/rec"),
         QStringLiteral("host reader other")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<COpenFromWeb> taker = another();
        ASSERT_EQ(taker->put_Path(c.path), S_OK);
        EXPECT_TRUE(SUCCEEDED(web->HandPathLogon(taker.get())));
        EXPECT_EQ(ftpLogon(*taker), c.logon);
        QString shown;
        ASSERT_EQ(taker->get_Path(&shown), S_OK);
        EXPECT_EQ(shown, QStringLiteral("ftp://reader@host/rec"));
    }
    // None to hand without a password; none to take without a path, or that is no cipher text.
    ComPtr<COpenFromWeb> plain = another();
    ASSERT_EQ(plain->put_Path(QStringLiteral("ftp://reader@host/rec")), S_OK);
    EXPECT_EQ(plain->HandPathLogon(web.get()), S_FALSE);
    EXPECT_EQ(plain->TakePathLogon(QStringLiteral("s3cret")), S_FALSE);
    EXPECT_EQ(ftpLogon(*plain), QStringLiteral("host reader "));
    EXPECT_EQ(another()->TakePathLogon(CCredentialCipher().EncipherText(QStringLiteral("s3cret"))),
              E_UNEXPECTED);
}

TEST_F(OpenFromWebPersistTest, TheFirstRefusedValueEndsTheSaveWithTheBagsRecord)
{
    specify(day);
    ComPtr<RefusingBag> bag;
    ASSERT_EQ(RefusingBag::create(bag), S_OK);
    bag->refused = QStringLiteral("Date");
    EXPECT_EQ(web->Save(bag.get(), TRUE, TRUE), kBagFull);
    EXPECT_EQ(bag->bag.writes,
              (QStringList{QStringLiteral("Path"), QStringLiteral("Location"), QStringLiteral("Date")}));
    EXPECT_EQ(bag->subSection, QString());
    QString text;
    ASSERT_EQ(web->ErrorDescription(kBagFull, &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("The shortcut file is full."));
}

TEST_F(OpenFromWebPersistTest, SettingsAreReadFromTheirSubSection)
{
    ComPtr<MemoryBag> settings;
    ASSERT_EQ(MemoryBag::create(settings), S_OK);
    settings->bag.values[QStringLiteral("Header Timeout")] = Variant(std::int32_t(0));
    ASSERT_EQ(web->Load(settings.get(), nullptr), S_OK);
    EXPECT_EQ(web->Core().Downloader().GetHeaderTimeout(), 1000u);
    EXPECT_EQ(settings->subSection, QString());

    settings->bag.values[QStringLiteral("Header Timeout")] = Variant(std::int32_t(7));
    settings->bag.values[QStringLiteral("Audio Buffer Time")] = Variant(std::int32_t(3));
    settings->bag.values[QStringLiteral("Byte Threshold")] = Variant(std::int32_t(20000));
    settings->bag.values[QStringLiteral("Use Passive FTP")] = Variant(false);
    settings->bag.values[QStringLiteral("Download Directory")] = Variant(parent());
    ASSERT_EQ(web->Load(settings.get(), nullptr), S_OK);
    Variant info;
    ASSERT_EQ(web->get_SystemInfo(&info), S_OK);
    const QString* lines = info.parray()->data<QString>();
    EXPECT_EQ(lines[2], QStringLiteral("Download Directory\t") + parent());
    EXPECT_EQ(lines[3], QStringLiteral("Buffer Time\t3 secs"));
    EXPECT_EQ(lines[4], QStringLiteral("Header Timeout\t7 secs"));
    EXPECT_EQ(lines[5], QStringLiteral("Byte Threshold\t20000 bytes"));
    EXPECT_EQ(lines[6], QStringLiteral("FTP Connection\tActive"));
}

// Reads from the position to the end of the range, waiting out the buffering; the bytes read.
QByteArray readToEnd(IVYKProvideAudio& audio, HRESULT* last)
{
    QByteArray read;
    HRESULT hr = S_OK;
    for (int i = 0; i < 100000 && SUCCEEDED(hr); ++i) {
        VYKAUDIODATA data;
        WAVEFORMATEX* format = nullptr;
        LONG position = 0;
        hr = audio.ReadAudio(&data, &format, &position);
        for (DWORD b = 0; SUCCEEDED(hr) && b < data.dwCount; ++b)
            read.append(reinterpret_cast<const char*>(data.pBuffers[b].pBuffer),
                        int(data.pBuffers[b].dwSize));
        FreeAudioData(data);
        CoTaskMemFree(format);
    }
    *last = hr;
    return read;
}

// A clone has the files, the range and the logon of its original, an FTP object of its own, and reads on
// after the original has gone.
TEST_F(OpenFromWebPersistTest, AClonesReadsOnWithItsOwnConnection)
{
    // The original's one transfer brings the first header and then holds: the clone has to fetch the day
    // itself (transfers started later deliver everything).
    server->setChunkBytes(4096);
    server->setHoldTransfers(true);
    specify(day);
    ASSERT_EQ(web->put_Path(QStringLiteral("ftp://reader:s3cret@host/rec")), S_OK);
    ASSERT_EQ(web->SetRangePositions(500, 5000), S_OK);
    server->setHoldTransfers(false);
    // The copied files are not listed again: a listing now would fail the clone.
    server->setListing(QStringLiteral("rec"), {}, E_FAIL);
    const int objects = server->liveObjects();
    ComPtr<IVYKAudioInfo> clone;
    ASSERT_EQ(web->CreateInstance(nullptr, IID_IVYKAudioInfo, clone.putVoid()), S_OK);
    server->setListing(QStringLiteral("rec"), day.lines());
    EXPECT_EQ(server->liveObjects(), objects + 1); // its own FTP object
    COpenFromWeb& copy = static_cast<COpenFromWeb&>(*clone);
    EXPECT_TRUE(copy.Core().IsAudioOpened());
    EXPECT_EQ(ftpLogon(copy), QStringLiteral("host reader s3cret"));
    LONG count = 0, start = 0, end = 0;
    ASSERT_EQ(copy.get_FileCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(clone->get_RangeStartPosition(&start), S_OK);
    ASSERT_EQ(clone->get_RangeEndPosition(&end), S_OK);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(LONG(500), LONG(5000)));

    web.reset();
    ComPtr<IVYKProvideAudio> provider;
    ASSERT_EQ(clone->QueryInterface(IID_IVYKProvideAudio, provider.putVoid()), S_OK);
    WAVEFORMATEX stored{};
    ASSERT_EQ(provider->SetOutputFormat(&stored), S_OK);
    HRESULT last = S_OK;
    const QByteArray read = readToEnd(*provider, &last);
    EXPECT_EQ(last, componentCode(VYK_END_OF_RANGE));
    EXPECT_EQ(read.size(), 4500 * 16); // 4.5 s of 16-bit mono at 8 kHz
}

} // namespace
