#include "dialogs/tests/frame_test_support.h"

#include "platform/com/task_memory.h"

#include <QApplication>
#include <QDialog>

#include <cstring>

HRESULT ValueObject::GetPages(CAUUID* pages)
{
    if (!pages) return E_POINTER;
    pages->cElems = ULONG(pageClsids.size());
    pages->pElems =
        static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * std::max<std::size_t>(1, pageClsids.size())));
    if (!pageClsids.empty()) std::memcpy(pages->pElems, pageClsids.data(), sizeof(GUID) * pageClsids.size());
    return S_OK;
}

void FrameTest::SetUp()
{
    ASSERT_TRUE(pagesLibrary.load(QStringLiteral(VYK_TEST_PAGES_LIBRARY)));
    ASSERT_EQ(pagesLibrary.call("DllRegisterServer"), S_OK);
    ASSERT_EQ(ValueObject::create(object), S_OK);
}

ComPtr<CPropertyFrame> FrameTest::makeFrame(std::initializer_list<CLSID> pages)
{
    ComPtr<CPropertyFrame> frame;
    EXPECT_EQ(CreatePropertyFrameObject(frame), S_OK);
    std::vector<CLSID> ids(pages);
    IUnknown* objects[] = {static_cast<IDispatch*>(object.get())};
    EXPECT_EQ(frame->AddPages(CAUUID{ULONG(ids.size()), ids.data()}, 1, objects), S_OK);
    return frame;
}

ComPtr<IVykTestPage> FrameTest::pageAt(CPropertyFrame& frame, int index)
{
    ComPtr<IUnknown> page;
    ComPtr<IVykTestPage> testPage;
    if (SUCCEEDED(frame.GetPage(SHORT(index), page.put()))) page.as(testPage);
    return testPage;
}

std::vector<CLSID> FrameTest::pageOrder(CPropertyFrame& frame)
{
    std::vector<CLSID> order;
    SHORT count = 0;
    frame.get_NumPages(&count);
    for (SHORT i = 0; i < count; ++i) {
        ComPtr<IUnknown> page;
        ComPtr<IPersist> persist;
        CLSID clsid{};
        if (SUCCEEDED(frame.GetPage(i, page.put())) && SUCCEEDED(page.as(persist)))
            persist->GetClassID(&clsid);
        order.push_back(clsid);
    }
    return order;
}

ComPtr<IVykTestPage> FrameTest::pageWith(CPropertyFrame& frame, REFCLSID clsid)
{
    const std::vector<CLSID> order = pageOrder(frame);
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == clsid) return pageAt(frame, int(i));
    return {};
}

LONG FrameTest::runModal(IVYKDialog& dialog, const std::function<void()>& whileOpen, HRESULT* result)
{
    QObject context; // a run that ends before its loop never runs the action
    QTimer::singleShot(0, &context, [&] {
        if (whileOpen) whileOpen();
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            QTimer::singleShot(0, modal, [modal] { modal->done(2); });
        }
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the modal run did not end";
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->done(2);
    });
    guard.start(20000);
    LONG code = -1;
    const HRESULT hr = dialog.DoModal(0, 0, 0, QString(), &code);
    if (result) *result = hr;
    return code;
}

namespace {
const platform::ui::TemplateMetrics& frameMetrics()
{
    static const platform::ui::TemplateMetrics metrics(PropertyFrameTemplate());
    return metrics;
}
} // namespace

int frameUnitsX(int units)
{
    return platform::ui::unitsToPixelsX(units, frameMetrics().baseUnits());
}

int frameUnitsY(int units)
{
    return platform::ui::unitsToPixelsY(units, frameMetrics().baseUnits());
}

const char* pageName(REFCLSID clsid)
{
    if (clsid == CLSID_TestPageA) return "A";
    if (clsid == CLSID_TestPageB) return "B";
    if (clsid == CLSID_TestPageC) return "C";
    if (clsid == CLSID_TestPageD) return "D";
    return "?";
}
