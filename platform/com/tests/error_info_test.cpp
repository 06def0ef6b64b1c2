/*
 * Tests the per-thread error-info slot: SetErrorInfo stores an IErrorInfo, and GetErrorInfo hands
 * it back and leaves the slot empty. makeInfo fills every field through ICreateErrorInfo, so the
 * reads can be checked field by field. Each thread keeps its own slot. The last test checks that
 * ISupportErrorInfo answers only for interfaces listed in SupportErrorInfo, and that reportError
 * returns its code after setting the info.
 */
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

struct IOne : IUnknown {
    VYK_DECLARE_IID("5B6C7D8E-0001-4A2B-9C3D-4E5F6A7B8C9D")
};
struct ITwo : IUnknown {
    VYK_DECLARE_IID("5B6C7D8E-0002-4A2B-9C3D-4E5F6A7B8C9D")
};

// IOne is listed in SupportErrorInfo, so it answers S_OK and ITwo answers S_FALSE.
class Supporting : public platform::ComObject<Supporting, IOne, platform::SupportErrorInfo<IOne>> {};

// Uses EXPECT rather than ASSERT because gtest ASSERT cannot be used in a function that returns a
// value. Callers check the result instead.
ComPtr<IErrorInfo> makeInfo(const QString& description)
{
    ComPtr<ICreateErrorInfo> create;
    EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
    create->SetDescription(description);
    create->SetSource(QStringLiteral("VYK.Test.1"));
    create->SetGUID(IOne::iid);
    create->SetHelpFile(QStringLiteral("test.hlp"));
    create->SetHelpContext(17);
    return create.as<IErrorInfo>();
}

TEST(ErrorInfo, GetTakesTheInfoOffTheThread)
{
    const ComPtr<IErrorInfo> info = makeInfo(QStringLiteral("Disk full"));
    ASSERT_TRUE(info);
    ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);

    ComPtr<IErrorInfo> got;
    ASSERT_EQ(GetErrorInfo(0, got.put()), S_OK);
    ASSERT_EQ(got.get(), info.get());
    QString text;
    GUID guid;
    DWORD context = 0;
    got->GetDescription(&text);
    EXPECT_EQ(text, QStringLiteral("Disk full"));
    got->GetSource(&text);
    EXPECT_EQ(text, QStringLiteral("VYK.Test.1"));
    got->GetHelpFile(&text);
    EXPECT_EQ(text, QStringLiteral("test.hlp"));
    got->GetGUID(&guid);
    EXPECT_EQ(guid, IOne::iid);
    got->GetHelpContext(&context);
    EXPECT_EQ(context, 17u);

    // Seeded with a non-null dummy so the test proves that an empty slot writes nullptr to the
    // out-pointer.
    IErrorInfo* again = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_EQ(again, nullptr);

    SetErrorInfo(0, info.get());
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(GetErrorInfo(0, got.put()), S_FALSE) << "a null info clears the slot";
    // A first argument other than 0 and a null out-pointer are both rejected with E_INVALIDARG.
    EXPECT_EQ(SetErrorInfo(1, info.get()), E_INVALIDARG);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST(ErrorInfo, EachThreadHasItsOwnSlot)
{
    SetErrorInfo(0, makeInfo(QStringLiteral("main")).get());
    QString seenByWorker = QStringLiteral("unset");
    HRESULT workerFirst = E_FAIL;
    // The worker starts with an empty slot even though main has set one. The info it leaves behind
    // at exit must not reach main's slot.
    std::thread worker([&] {
        ComPtr<IErrorInfo> none;
        workerFirst = GetErrorInfo(0, none.put());
        SetErrorInfo(0, makeInfo(QStringLiteral("worker")).get());
        ComPtr<IErrorInfo> own;
        if (GetErrorInfo(0, own.put()) == S_OK) own->GetDescription(&seenByWorker);
        SetErrorInfo(0, makeInfo(QStringLiteral("left behind at exit")).get());
    });
    worker.join();
    EXPECT_EQ(workerFirst, S_FALSE);
    EXPECT_EQ(seenByWorker, QStringLiteral("worker"));

    ComPtr<IErrorInfo> mine;
    // After the join, main's own info is still in its slot.
    ASSERT_EQ(GetErrorInfo(0, mine.put()), S_OK);
    QString text;
    mine->GetDescription(&text);
    EXPECT_EQ(text, QStringLiteral("main"));
}

TEST(ErrorInfo, SupportErrorInfoNamesItsInterfacesAndReportErrorReturnsTheCode)
{
    ComPtr<Supporting> object;
    ASSERT_EQ(Supporting::create(object), S_OK);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(object->QueryInterface(support.put()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IOne::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ITwo::iid), S_FALSE);

    EXPECT_EQ(
        platform::reportError(E_ACCESSDENIED, QStringLiteral("VYK.Test.1"), QStringLiteral("No access")),
        E_ACCESSDENIED);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    QString text;
    info->GetDescription(&text);
    EXPECT_EQ(text, QStringLiteral("No access"));
}

} // namespace
