// Multi-interface dispatch over a small test coclass (IVYKDialUp, the event interface, IFTPPatterns) with
// holders of its own: ids issued per table from -4336 on, a repeated lookup, declared names, the event
// interface, unknown ids with the lock left free, and two threads resolving one name.
#include "ftp/base/multi_dispatch.h"

#include "platform/com/com_object.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using ftp::MultiDispatchHolder;

// List order decides which interface a searched name resolves to: the dial-up interface first,
// then the event interface, then IFTPPatterns.
std::span<const FTPCoclassInterface> testCoclass()
{
    static const FTPCoclassInterface list[] = {
        {IID_IVYKDialUp, &VYKDialUpDispatchTable<IVYKDialUp>},
        {DIID__DFTPEvents, &DFTPEventsDispatchTable<FTPEventHandlers>},
        {IID_IFTPPatterns, &FTPPatternsDispatchTable<IFTPPatterns>},
    };
    return list;
}

// These holders are statics shared by every test in this binary, so entries registered in one test
// remain for the next.
MultiDispatchHolder& dialUpHolder()
{
    static MultiDispatchHolder holder(IID_IVYKDialUp, &testCoclass);
    return holder;
}

MultiDispatchHolder& patternsHolder()
{
    static MultiDispatchHolder holder(IID_IFTPPatterns, &testCoclass);
    return holder;
}

// Records which member ran.
class TestObject final
    : public platform::ComObject<
          TestObject,
          ftp::MultiDispatch<TestObject, IVYKDialUp, &VYKDialUpDispatchTable<TestObject>, &dialUpHolder>,
          ftp::MultiDispatch<TestObject, IFTPPatterns, &FTPPatternsDispatchTable<TestObject>,
                             &patternsHolder>> {
public:
    HRESULT Connect() override { return record("Connect"); }
    HRESULT HangUp() override { return record("HangUp"); }
    HRESULT IsConnected(LONG* pVal) override
    {
        *pVal = 1;
        return record("IsConnected");
    }
    HRESULT get_NumberOfPatterns(SHORT* pVal) override
    {
        *pVal = 3;
        return record("NumberOfPatterns");
    }
    HRESULT get_Pattern(SHORT, QString* pVal) override
    {
        *pVal = QStringLiteral("p");
        return record("Pattern");
    }
    HRESULT put_Pattern(SHORT, const QString&) override { return record("put Pattern"); }
    HRESULT AddPattern(const QString& pattern) override { return record("AddPattern " + pattern); }
    HRESULT DeletePattern(SHORT) override { return record("DeletePattern"); }

    QStringList calls;

private:
    HRESULT record(const QString& call)
    {
        calls.append(call);
        return S_OK;
    }
};

HRESULT lookUp(IDispatch* table, const char* name, DISPID* id)
{
    const QString text = QString::fromLatin1(name);
    return table->GetIDsOfNames(GUID_NULL, &text, 1, LOCALE_USER_DEFAULT, id);
}

class MultiDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(TestObject::create(m_object), S_OK);
        // Each static_cast picks the MultiDispatch base for that interface, so the two IDispatch
        // pointers route to different tables and holders.
        m_dialUp = static_cast<IVYKDialUp*>(m_object.get());
        m_patterns = static_cast<IFTPPatterns*>(m_object.get());
    }

    ComPtr<TestObject> m_object;
    IDispatch* m_dialUp = nullptr;
    IDispatch* m_patterns = nullptr;
};

// The rows share the two holders and run in order: the ids depend on what registered before.
TEST_F(MultiDispatchTest, IdsAreIssuedPerTableAndInvokeThroughTheFoundInterface)
{
    struct Row {
        const char* what;
        bool patternsTable;
        const char* name;
        HRESULT hr;
        DISPID id;
    };
    // Connect is in the dial-up table itself and registers nothing; AddPattern is found only in
    // IFTPPatterns and becomes entry 0, -4336; the row with addpattern expects the same entry
    // back; NumberOfPatterns becomes entry 1 and Progress, from the event interface, entry 2. On
    // the patterns table HangUp is found in IVYKDialUp and starts that holder at -4336.
    const Row rows[] = {
        {"declared name keeps its id", false, "Connect", S_OK, DISPID_VYKDIALUP_CONNECT},
        {"first registered member", false, "AddPattern", S_OK, -4336},
        {"repeated lookup", false, "addpattern", S_OK, -4336},
        {"next member", false, "NumberOfPatterns", S_OK, -4335},
        {"event member", false, "Progress", S_OK, -4334},
        {"unknown name", false, "Nothing", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {"ids of the other table start again", true, "HangUp", S_OK, -4336},
        {"declared in the other table", true, "DeletePattern", S_OK, DISPID_FTPPATTERNS_DELETEPATTERN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DISPID id = 0;
        EXPECT_EQ(lookUp(row.patternsTable ? m_patterns : m_dialUp, row.name, &id), row.hr);
        if (SUCCEEDED(row.hr)) {
            EXPECT_EQ(id, row.id);
        }
    }
    // The unknown name registered nothing and the declared names need no entries, leaving three
    // and one.
    EXPECT_EQ(dialUpHolder().entryCount(), 3);
    EXPECT_EQ(patternsHolder().entryCount(), 1);

    // -4336 runs AddPattern through the first table and HangUp through the second.
    EXPECT_EQ(platform::dispatchCall(m_dialUp, -4336, QStringLiteral("x")), S_OK);
    // The same id through the other holder: here -4336 is HangUp through the dial-up interface.
    EXPECT_EQ(platform::dispatchCall(m_patterns, -4336), S_OK);
    Variant count;
    // -4335 read as a property forwards to get_NumberOfPatterns, whose SHORT 3 comes back as iVal.
    EXPECT_EQ(platform::dispatchGetProperty(m_dialUp, -4335, &count), S_OK);
    EXPECT_EQ(count.iVal(), 3);
    // The calls show that each forwarded id reached the member it was registered for; the call
    // after this forwards -4334 to the event interface, which the object lacks, so QueryInterface
    // fails with E_NOINTERFACE.
    EXPECT_EQ(m_object->calls, (QStringList{"AddPattern x", "HangUp", "NumberOfPatterns"}));

    // The event interface is listed but not implemented.
    EXPECT_EQ(platform::dispatchCall(m_dialUp, -4334, QStringLiteral("f"), 0, 1), E_NOINTERFACE);
}

TEST_F(MultiDispatchTest, UnknownIdsFailWithoutErrorInformationAndLeaveTheLockFree)
{
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
    ComPtr<IErrorInfo> stale;
    ASSERT_EQ(create->QueryInterface(stale.put()), S_OK);
    struct Row {
        const char* what;
        DISPID id;
        WORD flags;
    };
    const Row rows[] = {
        {"below every entry", -4336 - 1, DISPATCH_METHOD},
        {"beyond the entries", -4336 + 1000, DISPATCH_METHOD},
        {"a positive id no member has", 77, DISPATCH_METHOD},
        {"put on a read-only member", DISPID_FTPPATTERNS_NUMBEROFPATTERNS, DISPATCH_PROPERTYPUT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A stale error object is set before each call so the check below shows that invoke
        // cleared it.
        SetErrorInfo(0, stale.get());
        Variant value(SHORT(1));
        DISPID named = DISPID_PROPERTYPUT;
        // A property put passes its value as a named DISPID_PROPERTYPUT argument; the method rows
        // pass it positionally.
        DISPPARAMS params{&value, row.flags == DISPATCH_PROPERTYPUT ? &named : nullptr, 1,
                          row.flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        // Each row fails in the object's own table first and then finds no registry entry, so
        // member-not-found comes back either way.
        EXPECT_EQ(m_patterns->Invoke(row.id, GUID_NULL, LOCALE_USER_DEFAULT, row.flags, &params, nullptr,
                                     nullptr, nullptr),
                  DISP_E_MEMBERNOTFOUND);
        ComPtr<IErrorInfo> info;
        // S_FALSE means the thread holds no error information.
        EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);
    }
    // A lookup from another thread completes: the lock is free.
    auto other = std::async(std::launch::async, [this] {
        DISPID id = 0;
        return lookUp(m_patterns, "IsConnected", &id);
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(other.get(), S_OK);
}

TEST(MultiDispatchRegistry, TwoThreadsResolvingOneNameGetOneId)
{
    // A holder of its own, so the counts here do not depend on the fixture tests.
    static MultiDispatchHolder holder(IID_IVYKDialUp, &testCoclass);
    const platform::DispatchTable& own = VYKDialUpDispatchTable<IVYKDialUp>();
    for (const char* name : {"AddPattern", "DeletePattern", "Pattern", "Done"}) {
        const QString text = QString::fromLatin1(name);
        const LONG before = holder.entryCount();
        DISPID first = 0;
        DISPID second = 0;
        // Both threads search outside the lock and may both find the member; the map check under
        // the lock makes the second reuse the first's index.
        std::thread a([&] { holder.getIDsOfNames(own, &text, 1, &first); });
        std::thread b([&] { holder.getIDsOfNames(own, &text, 1, &second); });
        a.join();
        b.join();
        EXPECT_EQ(first, second) << name;
        // One new entry per name: on the first pass before is 0 and both ids are -4336.
        EXPECT_EQ(first, before - ftp::MULTIDISP_ID_OFFSET) << name;
        EXPECT_EQ(holder.entryCount(), before + 1) << name;
    }
}

} // namespace
