/*
 * Tests that pin the dialog library's interface contracts: class, category, interface and event
 * identifiers, the vtable slot of key methods, and the dispid each member table gives a name. One
 * test sends a DoModal call through a dialog's member table into a fake dialog and checks that the
 * arguments and the answer arrive intact. Each test builds its own data, and no state passes
 * between tests, so they can run in any order.
 */
#include "interfaces/vyk_dialogs.h"

#include "interfaces/tests/vtable_slot.h"
#include "platform/com/com_object.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using platform::DispatchTable;

TEST(DialogInterfaceIds, AreTheLibrarysIdentifiers)
{
    struct Case {
        GUID id;
        const char* text;
    };
    const Case cases[] = {
        {LIBID_VykDialogsLib, "{F5902E8A-8750-11D3-A454-00104B116793}"},
        {CLSID_PropertyFrame, "{69B497DC-D4F0-11D2-A418-00104B116793}"},
        {CLSID_AudioManager, "{F80B37A8-82A4-11D3-A454-00104B116793}"},
        {CLSID_AudioSaver, "{F5902EA0-8750-11D3-A454-00104B116793}"},
        {CLSID_PathsPage, "{AE2D2553-8CCD-11D3-A457-00104B116793}"},
        {CATID_VYKAudioBrowserPage, "{17054630-82C3-11D3-A454-00104B116793}"},
        {CATID_VYKSaveAudioAddIn, "{779AFD50-D6CB-11D2-A418-00104B116793}"},
        {IID_IVYKDialog, "{69B497DE-D4F0-11D2-A418-00104B116793}"},
        {IID_IVYKPropertyFrame, "{F5902E99-8750-11D3-A454-00104B116793}"},
        {IID_IVYKSaveAudio, "{F5902EA1-8750-11D3-A454-00104B116793}"},
        {DIID__DVYKSaveEvents, "{57DD3BFA-8A7A-11D3-A457-00104B116793}"},
        {IID_IVYKBrowseAudio, "{F5902E9D-8750-11D3-A454-00104B116793}"},
        {IID_IVYKSearchPaths, "{AE2D2552-8CCD-11D3-A457-00104B116793}"},
        {IID_DVYKAudioManager, "{6585C367-90BC-11D3-A457-00104B116793}"},
        {IID_IVYKAudioSaver, "{F5902E9F-8750-11D3-A454-00104B116793}"},
        {IID_DVYKAudioSaver, "{6585C366-90BC-11D3-A457-00104B116793}"},
    };
    // The identifier's text form is upper-cased so that letter case alone never fails a match, and
    // the streamed literal names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(c.id.toString().toUpper(), QString::fromLatin1(c.text)) << c.text;
}

using vyk::testing::slotOf;

TEST(DialogInterfaceIds, VtableSlotsAreTheContracts)
{
    // Subtracting one from AddRef's slot gives QueryInterface's slot, so each difference counts
    // slots from the start of the table. A dual interface's first own method lands at 7, after the
    // three IUnknown and four IDispatch entries, while AddPagesForObject at 3 shows that
    // IVYKPropertyFrame sits directly on IUnknown.
    const std::ptrdiff_t base = slotOf(&IUnknown::AddRef) - 1;
    EXPECT_EQ(slotOf(&IVYKDialog::get_Visible) - base, 7);
    EXPECT_EQ(slotOf(&IVYKDialog::get_ReturnCode) - base, 21);
    EXPECT_EQ(slotOf(&IVYKDialog::DoModal) - base, 26);
    EXPECT_EQ(slotOf(&IVYKPropertyFrame::AddPagesForObject) - base, 3);
    EXPECT_EQ(slotOf(&IVYKPropertyFrame::AddPage) - base, 12);
    EXPECT_EQ(slotOf(&IVYKSaveAudio::get_Progress) - base, 13);
    EXPECT_EQ(slotOf(&IVYKSearchPaths::get__NewEnum) - base, 7);
    EXPECT_EQ(slotOf(&IVYKSearchPaths::Save) - base, 15);
    EXPECT_EQ(slotOf(&IVYKBrowseAudio::BrowseAudio) - base, 7);
    EXPECT_EQ(slotOf(&IVYKAudioSaver::SaveAudio) - base, 7);
}

// A dialog that records what reaches it through its member table.
class FakeDialog : public platform::ComObject<FakeDialog, platform::DispatchImpl<FakeDialog, IVYKDialog>> {
public:
    // The library's own member table is reused, so the invoke test below exercises the real name
    // and dispid mapping rather than a hand-written one.
    static const DispatchTable& dispatchTable() { return VYKDialogDispatchTable<FakeDialog>(); }

    HRESULT get_Visible(LONG* v) override { return *v = 1, S_OK; }
    HRESULT put_Visible(LONG) override { return S_OK; }
    HRESULT get_Parent(LONG* v) override { return *v = 0, S_OK; }
    HRESULT put_Parent(LONG) override { return S_OK; }
    HRESULT get_Width(SHORT* v) override { return *v = 0, S_OK; }
    HRESULT put_Width(SHORT) override { return S_OK; }
    HRESULT get_Height(SHORT* v) override { return *v = 0, S_OK; }
    HRESULT put_Height(SHORT) override { return S_OK; }
    HRESULT get_PositionX(SHORT* v) override { return *v = 0, S_OK; }
    HRESULT put_PositionX(SHORT) override { return S_OK; }
    HRESULT get_PositionY(SHORT* v) override { return *v = 0, S_OK; }
    HRESULT put_PositionY(SHORT) override { return S_OK; }
    HRESULT get_Title(QString* v) override { return *v = title, S_OK; }
    HRESULT put_Title(const QString& v) override { return title = v, S_OK; }
    // This answers 2 on purpose, so a result of 1 from DoModal can only have come from DoModal's
    // own out parameter.
    HRESULT get_ReturnCode(LONG* v) override { return *v = 2, S_OK; }
    HRESULT Show() override { return S_OK; }
    HRESULT Hide() override { return S_OK; }
    HRESULT Move(SHORT, SHORT) override { return S_OK; }
    HRESULT Resize(SHORT, SHORT) override { return S_OK; }
    HRESULT DoModal(LONG parent, SHORT x, SHORT y, const QString& t, LONG* code) override
    {
        // The call's arguments are recorded so that the test can check which argument reached
        // which parameter.
        modal = {parent, x, y};
        title = t;
        *code = 1;
        return S_OK;
    }

    std::tuple<LONG, SHORT, SHORT> modal{};
    QString title;
};

TEST(DialogMemberTables, DoModalTakesItsArgumentsInOrderAndAnswersTheReturnCode)
{
    ComPtr<FakeDialog> dialog;
    ASSERT_EQ(FakeDialog::create(dialog), S_OK);
    // The arguments are listed in parameter order (parent, x, y, title), and the test expects
    // args[0] to land on parent.
    const Variant args[] = {Variant(LONG(7)), Variant(SHORT(10)), Variant(SHORT(20)),
                            Variant(QStringLiteral("Browse"))};
    Variant result;
    ASSERT_EQ(
        platform::dispatchInvoke(dialog.get(), DISPID_VYKDIALOG_DOMODAL, DISPATCH_METHOD, args, &result),
        S_OK);
    EXPECT_EQ(dialog->modal, std::make_tuple(LONG(7), SHORT(10), SHORT(20)));
    EXPECT_EQ(dialog->title, QStringLiteral("Browse"));
    // The value is 1, the code DoModal writes, not 2 from get_ReturnCode.
    EXPECT_EQ(result.lVal(), 1);
}

// The handlers of a save events sink, for its member table's sake.
struct SaveEventHandlers {
    // These handlers only let the events member table be instantiated, and each one returns S_OK
    // without acting.
    HRESULT SaveStarted() { return S_OK; }
    HRESULT SaveAborted() { return S_OK; }
    HRESULT SaveComplete() { return S_OK; }
    HRESULT SaveProgress(SHORT) { return S_OK; }
    HRESULT SaveError(LONG, const QString&, const QString&, LONG) { return S_OK; }
};

TEST(DialogMemberTables, NamesHaveTheirDispids)
{
    struct Case {
        const DispatchTable& table;
        const char* name;
        DISPID dispid;
    };
    // Some names recur across tables with the same dispid, for example SaveAudio at 15 and
    // BrowseAudio at 10, so the dual and dispatch forms agree. Item maps to 0, the default member.
    const Case cases[] = {
        {DVYKAudioSaverDispatchTable<DVYKAudioSaver>(), "SaveAsShortcut", 20},
        {DVYKAudioSaverDispatchTable<DVYKAudioSaver>(), "SaveAudio", 15},
        {DVYKAudioSaverDispatchTable<DVYKAudioSaver>(), "Progress", 12},
        {DVYKAudioSaverDispatchTable<DVYKAudioSaver>(), "ChannelVolume", 5},
        {VYKSaveAudioDispatchTable<IVYKSaveAudio>(), "Stop", 11},
        {VYKAudioSaverDispatchTable<IVYKAudioSaver>(), "SaveAudio", 15},
        {DVYKAudioManagerDispatchTable<DVYKAudioManager>(), "_NewEnum", DISPID_NEWENUM},
        {DVYKAudioManagerDispatchTable<DVYKAudioManager>(), "BrowseAudio", 10},
        {DVYKAudioManagerDispatchTable<DVYKAudioManager>(), "Date", 4},
        {VYKBrowseAudioDispatchTable<IVYKBrowseAudio>(), "BrowseAudio", 10},
        {VYKSearchPathsDispatchTable<IVYKSearchPaths>(), "Item", 0},
        {VYKSearchPathsDispatchTable<IVYKSearchPaths>(), "Save", 7},
        {DVYKSaveEventsDispatchTable<SaveEventHandlers>(), "SaveError", 5},
        {DVYKSaveEventsDispatchTable<SaveEventHandlers>(), "SaveStarted", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.table.idOfName(QString::fromLatin1(c.name)), c.dispid) << c.name;
}

} // namespace
