// The FTP object without a server: its defaults, the error vocabulary (RaiseError, GetErrorText, the thread's
// error information), the registered class and its version, and the dial-up connector property.
#include "ftp/object/tests/ftp_object_fixture.h"

#include "platform/com/error_info.h"
#include "platform/net/socket_errors.h"

using namespace ftp_test;

namespace {

// Gives the tests below their own suite name over the shared fixture.
class FtpObject : public FtpObjectTest {};

TEST_F(FtpObject, FreshObjectHasItsDefaults)
{
    VARIANT_BOOL flag = 0;
    SHORT shortValue = -1;
    LONG longValue = -1;
    QString text;
    EXPECT_EQ(state(), StateNotConnected);
    EXPECT_EQ(ftp->get_StateString(&text), S_OK);
    EXPECT_EQ(text, "Not connected");
    EXPECT_EQ(ftp->get_Port(&shortValue), S_OK);
    EXPECT_EQ(shortValue, 21);
    EXPECT_EQ(ftp->get_Type(&longValue), S_OK);
    EXPECT_EQ(longValue, FtpTypeBinary);
    EXPECT_EQ(ftp->get_DisablePasv(&flag), S_OK);
    EXPECT_NE(flag, 0);
    EXPECT_EQ(ftp->get_Blocking(&flag), S_OK);
    EXPECT_NE(flag, 0);
    EXPECT_EQ(ftp->get_DebugMode(&shortValue), S_OK);
    EXPECT_EQ(shortValue, 1);
    EXPECT_EQ(ftp->get_Timeout(&longValue), S_OK);
    EXPECT_EQ(longValue, 0);
    EXPECT_EQ(ftp->get_LibraryName(&text), S_OK);
    EXPECT_EQ(text, "WSOCK32.DLL");
    EXPECT_EQ(ftp->get_BlockingMode(&longValue), S_OK);
    EXPECT_EQ(longValue, FtpTrueBlocking);
    EXPECT_EQ(ftp->get_DirItems(&longValue), S_OK);
    EXPECT_EQ(longValue, 0);
    EXPECT_EQ(ftp->get_LastMethod(&longValue), S_OK);
    EXPECT_EQ(longValue, FtpActionNone);
    EXPECT_EQ(lastError(), 0);
    // Before any connection the getter answers S_FALSE rather than S_OK, and still writes
    // VARIANT_FALSE.
    EXPECT_EQ(ftp->get_Connected(&flag), S_FALSE);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(ftp->IsResumeSupported(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    // There are no directory items (DirItems is 0), so both a negative index and index 0 are out
    // of range.
    EXPECT_EQ(ftp->get_DirItem(-1, &text), E_INVALIDARG);
    EXPECT_EQ(ftp->get_DirItem(0, &text), E_INVALIDARG);
    EXPECT_EQ(ftp->get_State(nullptr), E_POINTER);
    EXPECT_EQ(ftp->get_LastErrorString(nullptr), E_POINTER);
    // None of the getters above fires an event.
    EXPECT_TRUE(sink->events.isEmpty());
}

TEST_F(FtpObject, ErrorsGiveTheirResultTextAndErrorInformation)
{
    // The result is 0xE00C0000 joined with the code's low 16 bits, the same rule as the fixture's
    // lastErrorResult. For example, 20613 is 0x5085 and gives 0xE00C5085. An HRESULT passes
    // unchanged while LastError keeps only its low word, 5. Code 0 gives a different failure while
    // LastError stays 0.
    const struct {
        const char* name;
        long code;
        std::uint32_t result;
        SHORT lastError;
        QString text;
    } cases[] = {
        {"own error", FtpErrUnexpected, 0xE00C5085, 20613, QStringLiteral("Unexpected request.")},
        {"socket error", platform::net::WSAENOTSOCK, 0xE00C2736, 10038,
         QStringLiteral("Invalid socket or not connected to remote.")},
        {"invalid property value", 380, 0xE00C017C, 380, QStringLiteral("Invalid Property Value.")},
        {"reply with a text", 20530, 0xE00C5032, 20530,
         QStringLiteral("Unable to log in. Check user name and password are correct.")},
        {"reply without a text", 20534, 0xE00C5036, 20534, QString()},
        {"code 14 has no text", 14, 0xE00C000E, 14, QString()},
        {"an HRESULT passes unchanged", long(0x80070005), 0x80070005, 5, QStringLiteral("Access is denied.")},
        {"no error", 0, 0x80020009, 0, QStringLiteral("No error.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each case makes sure the error information read below belongs to this
        // RaiseError.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(std::uint32_t(ftp->RaiseError(c.code)), c.result);
        EXPECT_EQ(lastError(), c.lastError);
        QString text;
        EXPECT_EQ(ftp->get_LastErrorString(&text), S_OK);
        EXPECT_EQ(text, c.text);
        ComPtr<IErrorInfo> info;
        ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
        QString description, source;
        GUID guid{};
        info->GetDescription(&description);
        info->GetSource(&source);
        info->GetGUID(&guid);
        EXPECT_EQ(description, c.text);
        // The source and GUID are the same for every case, including the cases whose text is
        // empty.
        EXPECT_EQ(source, "VYK.FTP.1");
        EXPECT_EQ(guid, CLSID_FTP);
    }
}

TEST_F(FtpObject, MadeByItsProgIdWithTheLibrarysVersion)
{
    ComPtr<IFTP> byProgId;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FTP"), byProgId), S_OK);
    QString version;
    EXPECT_EQ(byProgId->get_Version(&version), S_OK);
    EXPECT_EQ(version, "2.00.00");
    // All twelve interfaces must be reachable from the object made by ProgID.
    for (const IID& iid : {IID_IFTP, IID_IFTPSite, IID_IFTPUser, IID_IFTPAdvanced, IID_IVYKSetDialUp,
                           IID_IDispatch, IConnectionPointContainer::iid, ISupportErrorInfo::iid,
                           IID_IFTPPatterns, IPersistPropertyBag::iid, IPersist::iid, IID_IFTPHighLevel}) {
        ComPtr<IUnknown> answer;
        EXPECT_EQ(byProgId->QueryInterface(iid, reinterpret_cast<void**>(answer.put())), S_OK);
    }
    // IDispatch is the IFTP table's.
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(byProgId->QueryInterface(dispatch.put()), S_OK);
    // IDispatch is the same pointer as IFTP, so late-bound calls use IFTP's table and not that of
    // another dual interface.
    EXPECT_EQ(dispatch.get(), static_cast<IDispatch*>(byProgId.get()));
    ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(byProgId->QueryInterface(persist.put()), S_OK);
    CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_FTP);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(byProgId->QueryInterface(support.put()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IFTP), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IFTPHighLevel), S_OK);
    // Rich error information is promised for IFTP and IFTPHighLevel only, and not for IFTPUser.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IFTPUser), S_FALSE);
}

TEST_F(FtpObject, DialUpConnectorProperty)
{
    // held starts non-null so the check at 514 shows the getter writes null even when it fails.
    IUnknown* held = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(ftp->get_DialUpConnector(nullptr), E_POINTER);
    EXPECT_EQ(ftp->get_DialUpConnector(&held), E_UNEXPECTED);
    EXPECT_EQ(held, nullptr);

    ComPtr<FakeDialUp> dialUp;
    ASSERT_EQ(FakeDialUp::create(dialUp), S_OK);
    EXPECT_EQ(ftp->put_DialUpConnector(static_cast<IDispatch*>(dialUp.get())), S_OK);
    ComPtr<IUnknown> got;
    ASSERT_EQ(ftp->get_DialUpConnector(got.put()), S_OK);
    ComPtr<IUnknown> identity;
    dialUp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.put()));
    // The getter must hand back the connector's IUnknown identity, not merely some interface on
    // it.
    EXPECT_EQ(got.get(), identity.get());

    // Something that is no connector leaves none held.
    ComPtr<EventSink> notADialUp;
    ASSERT_EQ(EventSink::create(notADialUp), S_OK);
    // The sink has no IVYKDialUp. The failed put also drops the connector set at 518, as the next
    // line shows.
    EXPECT_EQ(ftp->put_DialUpConnector(static_cast<IDispatch*>(notADialUp.get())), E_NOINTERFACE);
    EXPECT_EQ(ftp->get_DialUpConnector(got.put()), E_UNEXPECTED);

    EXPECT_EQ(ftp->put_DialUpConnector(static_cast<IDispatch*>(dialUp.get())), S_OK);
    // A null pointer clears the connector and still succeeds.
    EXPECT_EQ(ftp->put_DialUpConnector(nullptr), S_OK);
    EXPECT_EQ(ftp->get_DialUpConnector(got.put()), E_UNEXPECTED);
    // Setting, replacing and clearing never call any of the connector's methods.
    EXPECT_TRUE(dialUp->calls.isEmpty());
}

TEST_F(FtpObject, FailingDialUpEndsConnectWithItsResultAndNoEvent)
{
    ComPtr<FakeDialUp> dialUp;
    ASSERT_EQ(FakeDialUp::create(dialUp), S_OK);
    dialUp->connectResult = E_ACCESSDENIED;
    ASSERT_EQ(ftp->put_DialUpConnector(static_cast<IDispatch*>(dialUp.get())), S_OK);
    ASSERT_EQ(ftp->put_Host(QStringLiteral("127.0.0.1")), S_OK);
    EXPECT_EQ(ftp->Connect(nullptr, nullptr, nullptr), E_ACCESSDENIED);
    // Connect first asks whether the line is up. Since up is 0 it calls Connect, and that call's
    // failure is returned unchanged, before any state change or event.
    EXPECT_EQ(dialUp->calls, QStringList({"IsConnected", "Connect"}));
    EXPECT_EQ(state(), StateNotConnected);
    EXPECT_TRUE(sink->events.isEmpty());
}

TEST_F(FtpObject, ConnectNeedsAHostAndAUser)
{
    // Both refusals carry code 20613, whose text in the table above is "Unexpected request.".
    EXPECT_EQ(std::uint32_t(ftp->Connect(nullptr, nullptr, nullptr)), 0xE00C5085u) << "no host";
    ASSERT_EQ(ftp->put_Host(QStringLiteral("127.0.0.1")), S_OK);
    const Variant empty(QString{});
    EXPECT_EQ(std::uint32_t(ftp->Connect(&empty, nullptr, nullptr)), 0xE00C5085u) << "no user";
    // Without a connection both calls fail with the socket code 10038, which is 0x2736.
    EXPECT_EQ(std::uint32_t(ftp->Disconnect()), 0xE00C2736u);
    EXPECT_EQ(std::uint32_t(ftp->Reinitialize(nullptr, nullptr, nullptr)), 0xE00C2736u);
    EXPECT_TRUE(sink->events.isEmpty());
}

} // namespace
