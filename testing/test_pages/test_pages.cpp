// The test page library. Its pages' widgets are made by the page base of platform/ui; the library's own code
// in them is the click counter of button 1, so tests keep the library loaded while pages are active.
#include "testing/test_pages/test_pages.h"

#include "interfaces/vyk_services.h"
#include "platform/com/module_exports.h"
#include "platform/com/variant.h"
#include "platform/ui/page_events.h"
#include "platform/ui/property_page.h"

#include <QPushButton>

#include <span>

namespace {

using platform::ui::DialogItemKind;

// Which call a page fails: Objects makes SetObjects with a non-zero count answer E_NOINTERFACE,
// Site makes a non-null SetPageSite answer E_FAIL.
enum class Refusal { None, Objects, Site };
// Also the position of CLSID_TestPageLarge in GetClassID's table, so the two must stay in step.
constexpr int kLargePageIndex = 6;

// Every page shows the same edit and "Open" button at fixed places in dialog units; only the
// dialog's size differs.
platform::ui::DialogTemplate pageTemplate(QSize size)
{
    return {QString(),
            QStringLiteral("MS Sans Serif"),
            8,
            size,
            {
                {testPageValueEdit, DialogItemKind::Edit, QString(), platform::ui::ItemStyleTabStop,
                 QRect(10, 10, 60, 12), QString()},
                {testPageOpenButton, DialogItemKind::PushButton, QStringLiteral("Open"),
                 platform::ui::ItemStyleTabStop, QRect(10, 30, 50, 14), QString()},
            }};
}

// Each Index and Refusal pair is a class of its own; Index picks the title letter, the size and
// the CLSID, and Refuses is fixed at compile time.
template <int Index, Refusal Refuses>
class TestPage final
    : public platform::ComObject<
          TestPage<Index, Refuses>, platform::ui::PropertyPageBase, IVykTestPage, IPersistPropertyBag,
          platform::DispatchImpl<TestPage<Index, Refuses>, IVYKPageOrder>,
          platform::SecondaryDispatch<TestPage<Index, Refuses>, IVYKSystemInfo,
                                      &VYKSystemInfoDispatchTable<TestPage<Index, Refuses>>>> {
public:
    using Base = platform::ui::PropertyPageBase;
    static const platform::DispatchTable& dispatchTable() { return VYKPageOrderDispatchTable<TestPage>(); }

    TestPage()
    {
        // The large page is larger than the frame's page area both ways.
        const QSize size = Index == kLargePageIndex ? QSize(250, 110) : QSize(120, 60);
        // The title letter counts from 'A': Index 0 gives "Page A", Index 6 (the large page) gives
        // "Page G".
        this->setPage(pageTemplate(size), QStringLiteral("Page %1").arg(QChar(u'A' + Index)),
                      QString::fromLatin1(testPageHelpFile), testPageHelpContext);
    }

    // IPropertyPage, recorded
    HRESULT SetPageSite(IPropertyPageSite* site) override
    {
        // The call is recorded before any refusal, so a refused call still shows in calls().
        m_calls.append(site ? QStringLiteral("SetPageSite") : QStringLiteral("SetPageSite(null)"));
        if (Refuses == Refusal::Site && site) return E_FAIL;
        return Base::SetPageSite(site);
    }
    HRESULT SetObjects(ULONG count, IUnknown** objects) override
    {
        // A count of 0, which releases the objects, is neither recorded nor refused.
        if (count) m_calls.append(QStringLiteral("SetObjects"));
        if (Refuses == Refusal::Objects && count) return E_NOINTERFACE;
        return Base::SetObjects(count, objects);
    }
    HRESULT Activate(QWidget* parent, const QRect* rect, BOOL modal) override
    {
        m_calls.append(QStringLiteral("Activate"));
        return Base::Activate(parent, rect, modal);
    }
    HRESULT Deactivate() override
    {
        m_calls.append(QStringLiteral("Deactivate"));
        return Base::Deactivate();
    }
    HRESULT Apply() override
    {
        m_calls.append(QStringLiteral("Apply"));
        // The set result only replaces the base Apply while the page is dirty; a clean page, or an
        // S_OK result, goes to the base, and every call is recorded.
        if (this->isDirty() && FAILED(m_applyResult)) return m_applyResult;
        return Base::Apply();
    }

    // With own help off the page answers E_NOTIMPL, so the frame opens the help instead.
    HRESULT Help(const QString& folder) override { return m_ownHelp ? Base::Help(folder) : E_NOTIMPL; }

    // IPersist, IPersistPropertyBag
    HRESULT GetClassID(CLSID* clsid) override
    {
        // Indexed by Index, so the order must match the template arguments in moduleClasses: entry
        // 4 is the page that refuses objects, entry 5 the one that refuses the site.
        static constexpr CLSID ids[] = {CLSID_TestPageA,
                                        CLSID_TestPageB,
                                        CLSID_TestPageC,
                                        CLSID_TestPageD,
                                        CLSID_TestPageRefusesObjects,
                                        CLSID_TestPageRefusesSite,
                                        CLSID_TestPageLarge};
        *clsid = ids[Index];
        return S_OK;
    }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag*, IErrorLog*) override
    {
        // The comma operator records "Load", then answers the set persistence result.
        return m_calls.append(QStringLiteral("Load")), m_persist;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override
    {
        return m_calls.append(QStringLiteral("Save")), m_persist;
    }

    // IVYKPageOrder, IVYKSystemInfo
    HRESULT get_Priority(SHORT* priority) override
    {
        if (!priority) return E_POINTER;
        // With no priority set the call answers E_NOTIMPL.
        if (!m_priority) return E_NOTIMPL;
        *priority = *m_priority;
        return S_OK;
    }
    HRESULT get_SystemInfo(Variant* lines) override
    {
        if (!lines) return E_POINTER;
        if (!m_systemInfo) return E_NOTIMPL;
        // A BSTR array as long as the line list is filled in order and moved into the Variant,
        // which then owns it.
        auto array = std::make_unique<platform::SafeArray>(VT_BSTR, ULONG(m_systemInfo->size()));
        for (qsizetype i = 0; i < m_systemInfo->size(); ++i)
            array->template data<QString>()[i] = m_systemInfo->at(i);
        *lines = Variant(std::move(array));
        return S_OK;
    }

    // IVykTestPage
    void setPriority(std::optional<SHORT> priority) override { m_priority = priority; }
    void setApplyResult(HRESULT result) override { m_applyResult = result; }
    void setSystemInfo(std::optional<QStringList> lines) override { m_systemInfo = std::move(lines); }
    void setEnterCommand(std::optional<int> command) override { m_enterCommand = command; }
    void setPersistResult(HRESULT result) override { m_persist = result; }
    void setOwnHelp(bool own) override { m_ownHelp = own; }
    void markDirty() override { this->setDirty(true); }
    bool pressFrameButton(int button) override
    {
        return platform::ui::pressFrameButton(this->form(), platform::ui::FrameButton(button));
    }
    QWidget* widget() const override { return this->form(); }
    QStringList calls() const override { return m_calls; }
    int count(const QString& call) const override { return int(m_calls.count(call)); }

protected:
    void onInitPage(platform::ui::DialogForm& form) override
    {
        // The form is the connection's context, so the click handler goes away with the form and
        // only records while the form exists.
        QObject::connect(form.itemAs<QPushButton>(testPageOpenButton), &QPushButton::clicked, &form,
                         [this] { m_calls.append(QStringLiteral("Open")); });
    }
    void exchange(platform::ui::PageExchange& exchange) override
    {
        // Binds the edit to the integer property "Value" of the page's objects.
        exchange.integer(testPageValueEdit, QStringLiteral("Value"));
    }
    std::optional<int> enterCommand() const override { return m_enterCommand; }

private:
    std::optional<SHORT> m_priority;
    HRESULT m_applyResult = S_OK;
    std::optional<QStringList> m_systemInfo;
    std::optional<int> m_enterCommand;
    HRESULT m_persist = S_OK;
    bool m_ownHelp = true;
    QStringList m_calls;
};

// Registers a page under ProgID "VYK.<name>" with the versioned ProgID "VYK.<name>.1" and the
// Apartment threading model; for example "TestPageA" gives "VYK.TestPageA" and "VYK.TestPageA.1".
template <class Page> platform::ModuleClass pageClass(REFCLSID clsid, const char* name)
{
    const QString progId = QStringLiteral("VYK.%1").arg(QString::fromLatin1(name));
    return {&Page::createInstance,
            {clsid,
             QString::fromLatin1(name),
             progId + QStringLiteral(".1"),
             progId,
             QStringLiteral("Apartment"),
             true,
             {}}};
}

std::span<const platform::ModuleClass> moduleClasses()
{
    // Static, so the span handed out stays valid after the call; the table holds seven classes,
    // one per page kind.
    static const platform::ModuleClass classes[] = {
        pageClass<TestPage<0, Refusal::None>>(CLSID_TestPageA, "TestPageA"),
        pageClass<TestPage<1, Refusal::None>>(CLSID_TestPageB, "TestPageB"),
        pageClass<TestPage<2, Refusal::None>>(CLSID_TestPageC, "TestPageC"),
        pageClass<TestPage<3, Refusal::None>>(CLSID_TestPageD, "TestPageD"),
        pageClass<TestPage<4, Refusal::Objects>>(CLSID_TestPageRefusesObjects, "TestPageRefusesObjects"),
        pageClass<TestPage<5, Refusal::Site>>(CLSID_TestPageRefusesSite, "TestPageRefusesSite"),
        pageClass<TestPage<kLargePageIndex, Refusal::None>>(CLSID_TestPageLarge, "TestPageLarge"),
    };
    return classes;
}

} // namespace

// Makes moduleClasses the list of classes the library exports, so a frame can create each page by
// its CLSID.
VYK_EXPORT_COMPONENT_MODULE(moduleClasses)
