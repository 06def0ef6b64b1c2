/*
 * Implements the property page's lifecycle over a PageForm widget. Activate builds the hidden form
 * from the template, runs onInitPage, loads from the first object and watches edits. Show and Move
 * place the form, and Apply saves into every object. m_loading tells the page's own loads apart
 * from user edits, so only user edits mark the page dirty. The form is held in a QPointer, so it
 * reads null once deleted.
 */
#include "platform/ui/property_page.h"

#include "platform/ui/control_hosting.h"
#include "platform/ui/page_events.h"
#include "platform/ui/ui_services.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSpinBox>

namespace platform::ui {

namespace {

// The Show command that hides the page; any other value shows it.
inline constexpr UINT SW_HIDE = 0;

// The page's window: a form that answers the frame's Enter query for its page.
class PageForm final : public DialogForm {
public:
    PageForm(const DialogTemplate& dialog, QWidget* parent, std::function<std::optional<int>()> enterCommand,
             const ItemFactory& factory)
        : DialogForm(dialog, parent, factory), m_enterCommand(std::move(enterCommand))
    {
    }

protected:
    // Only the Enter query is handled here. answer does the accepting, so a page without an Enter
    // command leaves the query ignored, and the frame gets no command.
    bool event(QEvent* event) override
    {
        if (event->type() != EnterCommandQuery::eventType()) return DialogForm::event(event);
        if (const auto command = m_enterCommand()) static_cast<EnterCommandQuery*>(event)->answer(*command);
        return true;
    }

private:
    std::function<std::optional<int>()> m_enterCommand;
};

} // namespace

void PropertyPageBase::setPage(DialogTemplate dialog, QString title, QString helpFile, DWORD helpContext)
{
    m_template = std::move(dialog);
    m_title = std::move(title);
    m_helpFile = std::move(helpFile);
    m_helpContext = helpContext;
}

PropertyPageBase::~PropertyPageBase()
{
    // When the form is already gone, the QPointer is null and the delete does nothing.
    delete m_form.data();
}

HRESULT PropertyPageBase::SetPageSite(IPropertyPageSite* pPageSite)
{
    m_site = pPageSite;
    return S_OK;
}

HRESULT PropertyPageBase::Activate(QWidget* parent, const QRect* rect, BOOL)
{
    RETURN_IF_FAILED(checkControlWindowThread(m_title));
    // A second Activate without Deactivate is refused. The QPointer turns null again once the form
    // dies with its parent, which allows a fresh Activate.
    if (m_form) return E_UNEXPECTED;
    // The Enter callback captures this; the destructor deletes the form, so the callback never
    // outlives the page.
    auto* form = new PageForm(
        m_template, parent, [this] { return enterCommand(); }, itemFactory());
    m_form = form;
    m_dirty = false; // a fresh widget shows the objects as they are
    // Hidden until Show: a frame shows only its current page, also when its own window is shown after this.
    form->hide();
    if (rect) form->move(rect->topLeft());
    // onInitPage runs before load so that ranges and limits are set before values arrive. The edit
    // signals are connected only after the first load.
    onInitPage(*form);
    load();
    watchEdits();
    return S_OK;
}

HRESULT PropertyPageBase::Deactivate()
{
    if (!m_form) return E_UNEXPECTED;
    // The QPointer clears itself on deletion, so Show, Move and Apply return E_UNEXPECTED
    // afterwards.
    delete m_form.data();
    return S_OK;
}

HRESULT PropertyPageBase::GetPageInfo(PROPPAGEINFO* pPageInfo)
{
    if (!pPageInfo) return E_POINTER;
    pPageInfo->pszTitle = m_title;
    // The size is measured anew from the template at the default 96 dpi, whether or not a form
    // exists.
    pPageInfo->size = TemplateMetrics(m_template).pixelSize();
    pPageInfo->pszDocString.clear();
    pPageInfo->pszHelpFile = m_helpFile;
    pPageInfo->dwHelpContext = m_helpContext;
    return S_OK;
}

HRESULT PropertyPageBase::SetObjects(ULONG cObjects, IUnknown** ppUnk)
{
    // Zero objects with a null array is accepted and clears the list. Null entries and objects
    // without IDispatch are dropped, so m_objects may hold fewer than cObjects.
    if (cObjects && !ppUnk) return E_POINTER;
    std::vector<ComPtr<IDispatch>> objects;
    for (ULONG i = 0; i < cObjects; ++i) {
        ComPtr<IDispatch> object;
        if (ppUnk[i] && SUCCEEDED(ppUnk[i]->QueryInterface(IID_IDispatch, object.putVoid())))
            objects.push_back(std::move(object));
    }
    m_objects = std::move(objects);
    // An active form reloads at once; otherwise the next Activate loads.
    if (m_form) load();
    return S_OK;
}

HRESULT PropertyPageBase::Show(UINT nCmdShow)
{
    if (!m_form) return E_UNEXPECTED;
    m_form->setVisible(nCmdShow != SW_HIDE);
    return S_OK;
}

HRESULT PropertyPageBase::Move(const QRect* rect)
{
    if (!rect) return E_POINTER;
    if (!m_form) return E_UNEXPECTED;
    m_form->move(rect->topLeft());
    return S_OK;
}

HRESULT PropertyPageBase::IsPageDirty()
{
    return m_dirty ? S_OK : S_FALSE;
}

HRESULT PropertyPageBase::Apply()
{
    // A clean page has nothing to save and succeeds even without a form.
    if (!m_dirty) return S_OK;
    if (!m_form) return E_UNEXPECTED;
    // Each object gets its own exchange. The first object that fails ends the loop; objects before
    // it keep the values already written, and the page stays dirty.
    for (const ComPtr<IDispatch>& object : m_objects) {
        PageExchange save(PageExchange::Direction::Save, *m_form, object.get());
        exchange(save);
        if (FAILED(save.result())) {
            const QString text = save.failure().bstrDescription;
            if (!text.isEmpty()) showMessage(text, m_title, MessageButtons::Ok, MessageIcon::Warning, m_form);
            return save.result();
        }
    }
    setDirty(false);
    return S_OK;
}

HRESULT PropertyPageBase::Help(const QString& pszHelpDir)
{
    if (m_helpFile.isEmpty()) return E_NOTIMPL;
    // Without a folder, the help file name is passed on as it was set.
    const QString file = pszHelpDir.isEmpty() ? m_helpFile : pszHelpDir + QLatin1Char('/') + m_helpFile;
    return uiServices().openHelp(file, m_helpContext) ? S_OK : E_FAIL;
}

HRESULT PropertyPageBase::TranslateAccelerator(QKeyEvent*)
{
    return S_FALSE;
}

void PropertyPageBase::setDirty(bool dirty)
{
    m_dirty = dirty;
    // The site may not be set yet, since objects and site come in either order; in that case only
    // the flag changes.
    if (m_site)
        m_site->OnStatusChange(dirty ? PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE : PROPPAGESTATUS_CLEAN);
}

// Loads the first object's properties; a property the object cannot give leaves its item as it is.
void PropertyPageBase::load()
{
    if (m_objects.empty() || !m_form) return;
    // While this flag is on, signals raised by setting widget values do not mark the page dirty.
    m_loading = true;
    PageExchange loadFrom(PageExchange::Direction::Load, *m_form, m_objects.front().get());
    exchange(loadFrom);
    m_loading = false;
}

void PropertyPageBase::watchEdits()
{
    auto edited = [this] {
        if (!m_loading) setDirty();
    };
    // Edits use textEdited, which only user typing emits. Spin boxes and checkable buttons also
    // signal on programmatic changes, hence the m_loading check. Each connection uses the form as
    // its context, so it ends with the form.
    for (auto* edit : m_form->findChildren<QLineEdit*>())
        QObject::connect(edit, &QLineEdit::textEdited, m_form, edited);
    for (auto* spin : m_form->findChildren<QSpinBox*>())
        QObject::connect(spin, &QSpinBox::valueChanged, m_form, edited);
    for (auto* button : m_form->findChildren<QAbstractButton*>())
        if (button->isCheckable()) QObject::connect(button, &QAbstractButton::toggled, m_form, edited);
}

} // namespace platform::ui
