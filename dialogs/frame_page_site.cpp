/*
 * Holds one property page for the frame. createPage or attachPage obtains the page and makes this
 * object its site; detach takes the site and objects back and drops both pointers. Each
 * IPropertyPage method forwards to the held page and returns E_UNEXPECTED when there is none.
 * Activate also centres the page using the size from readPageInfo, and Move records the rectangle
 * when it succeeds. A dirty status from the page becomes a FramePageChangedEvent, sent
 * synchronously to the widget given to Activate.
 */
#include "dialogs/frame_page_site.h"

#include "dialogs/frame_window.h"
#include "platform/com/activation.h"
#include "platform/ui/ui_services.h"

#include <QCoreApplication>

HRESULT CFramePageSite::createPage(REFCLSID clsid, ULONG objectCount, IUnknown** objects)
{
    // When a later step fails, m_page stays set; the frame's addHolder then calls detach to let it
    // go.
    RETURN_IF_FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IPropertyPage::iid, m_page.putVoid()));
    if (objectCount > 0) RETURN_IF_FAILED(m_page->SetObjects(objectCount, objects));
    RETURN_IF_FAILED(m_page->SetPageSite(this));
    // The CLSID and the single object are recorded only once every step succeeded; with several
    // objects, none is kept here.
    m_clsid = clsid;
    if (objectCount == 1) m_object = objects[0];
    return S_OK;
}

HRESULT CFramePageSite::attachPage(IUnknown* page)
{
    RETURN_IF_FAILED(page->QueryInterface(IPropertyPage::iid, m_page.putVoid()));
    RETURN_IF_FAILED(m_page->SetPageSite(this));
    ComPtr<IPersist> persist;
    // A page without IPersist keeps a zero CLSID, which get_ActiveTab reports as E_FAIL.
    if (SUCCEEDED(page->QueryInterface(IPersist::iid, persist.putVoid()))) persist->GetClassID(&m_clsid);
    return S_OK;
}

void CFramePageSite::detach()
{
    if (m_page) {
        // The site is cleared first, then the page's objects, and only then is the page released.
        m_page->SetPageSite(nullptr);
        m_page->SetObjects(0, nullptr);
        m_page.reset();
    }
    m_object.reset();
}

bool CFramePageSite::readPageInfo()
{
    // Only a success is cached; after a failure the page is asked again on the next call.
    if (m_infoRead) return true;
    if (!m_page) return false;
    PROPPAGEINFO info;
    if (FAILED(m_page->GetPageInfo(&info))) return false;
    m_title = info.pszTitle;
    m_size = info.size;
    m_helpFile = info.pszHelpFile;
    m_helpContext = info.dwHelpContext;
    m_infoRead = true;
    return true;
}

HRESULT CFramePageSite::OnStatusChange(DWORD dwFlags)
{
    // m_parent is null until Activate, or once its widget is destroyed. sendEvent is synchronous,
    // so the frame handles the change before this call returns.
    if (m_parent && (dwFlags & PROPPAGESTATUS_DIRTY)) {
        FramePageChangedEvent changed;
        QCoreApplication::sendEvent(m_parent, &changed);
    }
    return S_OK;
}

HRESULT CFramePageSite::GetLocaleID(LCID* pLocaleID)
{
    if (!pLocaleID) return E_POINTER;
    *pLocaleID = LOCALE_USER_DEFAULT;
    return S_OK;
}

HRESULT CFramePageSite::GetPageContainer(IUnknown** ppUnk)
{
    // Clears the out pointer and reports that there is no container.
    if (ppUnk) *ppUnk = nullptr;
    return E_UNEXPECTED;
}

HRESULT CFramePageSite::TranslateAccelerator(QKeyEvent*)
{
    return E_NOTIMPL;
}

HRESULT CFramePageSite::SetPageSite(IPropertyPageSite* pPageSite)
{
    return m_page ? m_page->SetPageSite(pPageSite) : E_UNEXPECTED;
}

HRESULT CFramePageSite::Activate(QWidget* parent, const QRect* rect, BOOL bModal)
{
    if (!m_page) return E_UNEXPECTED;
    if (!rect) return E_POINTER;
    m_parent = parent;
    // Example: a rect at (10,20) sized 400x300 and a page of 300x200 leave 100 spare each way, so
    // left becomes 60 and top 70. setLeft and setTop keep the right and bottom edges, so the
    // placed rect is 350x250. A page larger than the rect keeps the rect's edges.
    QRect placed = *rect;
    if (readPageInfo()) {
        const int spareWidth = rect->width() - m_size.width();
        const int spareHeight = rect->height() - m_size.height();
        if (spareWidth > 0) placed.setLeft(rect->left() + spareWidth / 2);
        if (spareHeight > 0) placed.setTop(rect->top() + spareHeight / 2);
    }
    // Kept so pageRect reports where the page was put.
    m_rect = placed;
    return m_page->Activate(parent, &m_rect, bModal);
}

HRESULT CFramePageSite::Deactivate()
{
    return m_page ? m_page->Deactivate() : E_UNEXPECTED;
}

HRESULT CFramePageSite::GetPageInfo(PROPPAGEINFO* pPageInfo)
{
    return m_page ? m_page->GetPageInfo(pPageInfo) : E_UNEXPECTED;
}

HRESULT CFramePageSite::SetObjects(ULONG cObjects, IUnknown** ppUnk)
{
    return m_page ? m_page->SetObjects(cObjects, ppUnk) : E_UNEXPECTED;
}

HRESULT CFramePageSite::Show(UINT nCmdShow)
{
    return m_page ? m_page->Show(nCmdShow) : E_UNEXPECTED;
}

HRESULT CFramePageSite::Move(const QRect* rect)
{
    if (!m_page) return E_UNEXPECTED;
    const HRESULT hr = m_page->Move(rect);
    // A null rect is still passed to the page, but the recorded rectangle keeps its old value.
    if (SUCCEEDED(hr) && rect) m_rect = *rect;
    return hr;
}

HRESULT CFramePageSite::IsPageDirty()
{
    return m_page ? m_page->IsPageDirty() : E_UNEXPECTED;
}

HRESULT CFramePageSite::Apply()
{
    return m_page ? m_page->Apply() : E_UNEXPECTED;
}

// The page's own help first; else its help file at its context, from `pszHelpDir` unless the file names a
// folder itself.
HRESULT CFramePageSite::Help(const QString& pszHelpDir)
{
    if (!m_page) return E_UNEXPECTED;
    // Only S_OK ends here; S_FALSE or an error falls through to the help file.
    if (m_page->Help(pszHelpDir) == S_OK) return S_OK;
    if (readPageInfo() && !m_helpFile.isEmpty()) {
        QString file = m_helpFile;
        if (!file.contains(QLatin1Char('/'))) {
            QString folder = pszHelpDir;
            // Example: file "guide" with directory "/usr/share/help" gives
            // "/usr/share/help/guide"; an empty directory gives "guide" alone.
            if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
            file = folder + m_helpFile;
        }
        platform::ui::uiServices().openHelp(file, m_helpContext);
    }
    // S_OK also when no help file was known and nothing was opened.
    return S_OK;
}
