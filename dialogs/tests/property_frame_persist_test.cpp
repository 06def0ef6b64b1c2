// The frame's settings and report: "Initial Page" saved with the user's settings only and loaded back, the
// pages' own settings whatever they answer, and the pages' system information joined.
#include "dialogs/tests/frame_test_support.h"

#include "platform/com/variant.h"
#include "testing/memory_bag.h"

namespace {

using PersistTest = FrameTest;

// The class id's text in upper case, the form compared with the saved "Initial Page" and loaded
// back in the cases below.
QString braced(REFCLSID clsid)
{
    return clsid.toString().toUpper();
}

// Runs the frame modeless on page `clsid` and closes it with OK, so that page is the one open last.
void closeOn(CPropertyFrame& frame, REFCLSID clsid)
{
    ASSERT_EQ(frame.Show(), S_OK);
    ASSERT_EQ(frame.put_ActiveTab(clsid), S_OK);
    frame.pressButton(VYK_FRAME_BUTTON_OK);
    // ASSERT_ in this void helper leaves only the helper, and the calling test carries on. This
    // check confirms OK really ended the run.
    ASSERT_EQ(frame.window(), nullptr);
}

// "Initial Page" is written, holding B's id, only for user settings and all settings. System
// settings, a shortcut and a bag without IVYKBag get no entry. In every case each page's own Save
// runs exactly once.
TEST_F(PersistTest, TheInitialPageIsSavedWithTheUsersSettingsOnly)
{
    struct Case {
        const char* name;
        std::optional<ULONG> flags; // none: a bag without IVYKBag
        bool written;
    };
    const Case cases[] = {
        {"user settings", VYK_USER_SETTINGS, true},        {"all settings", ULONG(VYK_ALL_SETTINGS), true},
        {"system settings", VYK_SYSTEM_SETTINGS, false},   {"a shortcut", VYK_SHORTCUT, false},
        {"a bag of another program", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA, CLSID_TestPageB});
        closeOn(*frame, CLSID_TestPageB);
        MemoryBagValues* values = nullptr;
        ComPtr<IPropertyBag> bag;
        // A MemoryBag carries flags, while a ForeignMemoryBag has none. `values` points at
        // whichever backing map is used so the lookup after Save is the same for both.
        if (c.flags) {
            ComPtr<MemoryBag> ours;
            ASSERT_EQ(MemoryBag::create(ours), S_OK);
            ours->flags = *c.flags;
            values = &ours->bag;
            bag = ours;
        } else {
            ComPtr<ForeignMemoryBag> foreign;
            ASSERT_EQ(ForeignMemoryBag::create(foreign), S_OK);
            values = &foreign->bag;
            bag = foreign;
        }
        EXPECT_EQ(frame->Save(bag.get(), TRUE, FALSE), S_OK);
        const auto initial = values->values.find(QStringLiteral("Initial Page"));
        // Asserting presence first means bstrVal is read only when the entry was expected and
        // written.
        ASSERT_EQ(initial != values->values.end(), c.written);
        if (c.written) {
            EXPECT_EQ(initial->second.bstrVal(), braced(CLSID_TestPageB));
        }
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(pageAt(*frame, i)->count(QStringLiteral("Save")), 1) << "every page saves itself";
    }
}

// A saved id of one of the frame's pages selects that page when the frame opens. An id of a class
// the frame lacks, text that is no class id, or no entry at all leaves page A selected. Page A's
// own Load still runs once in every case.
TEST_F(PersistTest, TheLoadedInitialPageIsSelectedWhenTheFrameOpens)
{
    struct Case {
        const char* name;
        std::optional<QString> initial;
        CLSID selected;
    };
    const Case cases[] = {
        {"a page of the frame", braced(CLSID_TestPageC), CLSID_TestPageC},
        {"a class the frame has no page of", braced(CLSID_TestPageD), CLSID_TestPageA},
        {"not a class id", QStringLiteral("Court 1"), CLSID_TestPageA},
        {"nothing saved", std::nullopt, CLSID_TestPageA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<MemoryBag> bag;
        ASSERT_EQ(MemoryBag::create(bag), S_OK);
        if (c.initial) bag->bag.values[QStringLiteral("Initial Page")] = Variant(*c.initial);
        ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA, CLSID_TestPageB, CLSID_TestPageC});
        EXPECT_EQ(frame->Load(bag.get(), nullptr), S_OK);
        ASSERT_EQ(frame->Show(), S_OK);
        CLSID active{};
        ASSERT_EQ(frame->get_ActiveTab(&active), S_OK);
        EXPECT_EQ(active, c.selected);
        EXPECT_EQ(pageAt(*frame, 0)->count(QStringLiteral("Load")), 1);
    }
}

TEST_F(PersistTest, PagesFailingToSaveOrLoadAreIgnored)
{
    ComPtr<CPropertyFrame> frame = makeFrame({CLSID_TestPageA, CLSID_TestPageB});
    // Page A answers E_ACCESSDENIED to both Save and Load. The frame still reports success and
    // page B still saves and loads.
    pageAt(*frame, 0)->setPersistResult(E_ACCESSDENIED);
    ComPtr<MemoryBag> bag;
    ASSERT_EQ(MemoryBag::create(bag), S_OK);
    EXPECT_EQ(frame->Save(bag.get(), TRUE, FALSE), S_OK);
    EXPECT_EQ(frame->Load(bag.get(), nullptr), S_OK);
    EXPECT_EQ(pageAt(*frame, 1)->count(QStringLiteral("Save")), 1);
    EXPECT_EQ(pageAt(*frame, 1)->count(QStringLiteral("Load")), 1);
    // A null bag is refused for both Save and Load.
    EXPECT_EQ(frame->Save(nullptr, TRUE, FALSE), E_INVALIDARG);
    EXPECT_EQ(frame->Load(nullptr, nullptr), E_INVALIDARG);
}

// Reads SystemInfo as an array of BSTR and copies its strings in order. A null array gives an
// empty list. The EXPECT_ checks report a mismatch but let the helper go on.
QStringList systemInfoLines(CPropertyFrame& frame)
{
    Variant lines;
    EXPECT_EQ(frame.get_SystemInfo(&lines), S_OK);
    EXPECT_EQ(lines.vt(), VT_ARRAY | VT_BSTR);
    QStringList texts;
    if (const platform::SafeArray* array = lines.parray())
        for (ULONG i = 0; i < array->count(); ++i)
            texts.append(array->data<QString>()[i]);
    return texts;
}

// A page given no lines (nullopt) contributes nothing. A lone "\t" line separates two contributing
// pages, but silent pages before the first contributor add no separator. With no contributor the
// result is empty. For A, a silent B, and C, the result is A's two lines, "\t", then C's line.
TEST_F(PersistTest, SystemInformationSeparatesContributingPagesByATab)
{
    using Lines = std::optional<QStringList>;
    struct Case {
        const char* name;
        std::vector<Lines> pages; // A, B, C
        QStringList expected;
    };
    const QStringList a{QStringLiteral("Page A\t"), QStringLiteral("    Value\t7")};
    const QStringList c{QStringLiteral("Page C\t")};
    const Case cases[] = {
        {"a silent page between two", {a, std::nullopt, c}, a + QStringList{QStringLiteral("\t")} + c},
        {"silent pages first", {std::nullopt, std::nullopt, c}, c},
        {"one page", {a}, a},
        {"no page contributes", {std::nullopt, std::nullopt}, {}},
    };
    const CLSID added[] = {CLSID_TestPageA, CLSID_TestPageB, CLSID_TestPageC};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ComPtr<CPropertyFrame> frame;
        ASSERT_EQ(CreatePropertyFrameObject(frame), S_OK);
        for (std::size_t i = 0; i < k.pages.size(); ++i) {
            CLSID one = added[i];
            // One class id per call keeps pageAt(i) matched to pages[i].
            ASSERT_EQ(frame->AddPages(CAUUID{1, &one}, 0, nullptr), S_OK);
            pageAt(*frame, int(i))->setSystemInfo(k.pages[i]);
        }
        EXPECT_EQ(systemInfoLines(*frame), k.expected);
    }
}

} // namespace
