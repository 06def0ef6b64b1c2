// The frame object's interfaces: pages and objects, buttons, the dialog's properties, persistence of the
// initial page and the joined system information. The window's life is in property_frame_window.cpp.
#include "dialogs/property_frame.h"

#include "interfaces/vyk_bag.h"
#include "platform/com/task_memory.h"
#include "platform/com/variant.h"
#include "platform/ui/window_handles.h"

#include <QStringList>

namespace {

// Valid button indices for get_ShowButton are 0 to 6.
inline constexpr int buttonCount = 7; // VYK_FRAME_BUTTON_BACK .. VYK_FRAME_BUTTON_HELP
// The bag key under which the initial page's CLSID is stored.
const QString initialPageName = QStringLiteral("Initial Page");

// The bag's save flags; a bag that is not one of ours counts as a shortcut.
ULONG saveFlagsOf(IPropertyBag* bag)
{
    ComPtr<IVYKBag> vykBag;
    ULONG flags = 0;
    // If either step fails, the result is VYK_SHORTCUT rather than 0.
    if (FAILED(bag->QueryInterface(IVYKBag::iid, vykBag.putVoid())) || FAILED(vykBag->get_Flags(&flags)))
        return VYK_SHORTCUT;
    return flags;
}

} // namespace

HRESULT CreatePropertyFrameObject(ComPtr<CPropertyFrame>& frame)
{
    return CPropertyFrame::create(frame);
}

CPropertyFrame::~CPropertyFrame()
{
    // QPointer::data is null once a window was destroyed elsewhere, and deleting null does
    // nothing.
    delete m_window.data();
    delete m_closedWindow.data();
}

void CPropertyFrame::finalRelease()
{
    assertOwnerThread();
    // The window goes first. Then each page is detached from its site and objects, and only after
    // that are the holders and objects released.
    if (m_window) destroyWindow();
    for (const ComPtr<CFramePageSite>& holder : m_pages)
        holder->detach();
    m_pages.clear();
    m_objects.clear();
}

void CPropertyFrame::assertOwnerThread() const
{
    Q_ASSERT_X(QThread::currentThread() == m_thread, "CPropertyFrame", "called off the frame's thread");
}

// ---- IPersistPropertyBag

HRESULT CPropertyFrame::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_PropertyFrame;
    return S_OK;
}

HRESULT CPropertyFrame::InitNew()
{
    return S_OK;
}

HRESULT CPropertyFrame::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    if (!pPropBag) return E_INVALIDARG;
    Variant initial;
    // Only a string that parses as a GUID replaces m_initialPage; a missing or malformed entry
    // leaves the earlier value.
    if (SUCCEEDED(pPropBag->Read(initialPageName, &initial, pErrorLog)) && initial.vt() == VT_BSTR) {
        if (const auto clsid = GUID::parse(initial.bstrVal())) m_initialPage = *clsid;
    }
    for (const ComPtr<CFramePageSite>& holder : m_pages) {
        ComPtr<IPersistPropertyBag> persist;
        if (SUCCEEDED(holder->page()->QueryInterface(IPersistPropertyBag::iid, persist.putVoid())))
            persist->Load(pPropBag, pErrorLog);
    }
    return S_OK;
}

HRESULT CPropertyFrame::Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties)
{
    if (!pPropBag) return E_INVALIDARG;
    // The initial page is written only to bags whose flags include VYK_USER_SETTINGS, as an
    // uppercased GUID string.
    if (saveFlagsOf(pPropBag) & VYK_USER_SETTINGS) {
        Variant initial(m_initialPage.toString().toUpper());
        pPropBag->Write(initialPageName, &initial);
    }
    for (const ComPtr<CFramePageSite>& holder : m_pages) {
        ComPtr<IPersistPropertyBag> persist;
        if (SUCCEEDED(holder->page()->QueryInterface(IPersistPropertyBag::iid, persist.putVoid())))
            persist->Save(pPropBag, fClearDirty, fSaveAllProperties);
    }
    return S_OK;
}

// ---- IVYKPropertyFrame

// Appends a holder whose page was made (`made` succeeded); a holder that failed is discarded.
HRESULT CPropertyFrame::addHolder(ComPtr<CFramePageSite> holder, HRESULT made)
{
    if (FAILED(made)) {
        // Detaching releases any page the failed step had already created.
        holder->detach();
        return made;
    }
    m_pages.push_back(std::move(holder));
    return S_OK;
}

HRESULT CPropertyFrame::AddPagesForObject(IUnknown* pUnk)
{
    assertOwnerThread();
    if (!pUnk) return E_INVALIDARG;
    ComPtr<ISpecifyPropertyPages> specify;
    // An object without ISpecifyPropertyPages returns that QueryInterface error.
    RETURN_IF_FAILED(pUnk->QueryInterface(ISpecifyPropertyPages::iid, specify.putVoid()));
    CAUUID pages;
    const HRESULT hr = specify->GetPages(&pages);
    if (FAILED(hr)) return hr;
    // Each CLSID gets its own holder with pUnk as its one object. Holders that fail are dropped
    // without notice, so success does not mean every page was added.
    for (ULONG i = 0; i < pages.cElems; ++i) {
        ComPtr<CFramePageSite> holder;
        if (SUCCEEDED(CFramePageSite::create(holder)))
            addHolder(holder, holder->createPage(pages.pElems[i], 1, &pUnk));
    }
    // The object is kept even when none of its pages could be made.
    m_objects.emplace_back(pUnk);
    // Freed after the loop; when GetPages fails, the early return leaves nothing to free.
    CoTaskMemFree(pages.pElems);
    // Returns GetPages' own result, which may be a success code other than S_OK.
    return hr;
}

HRESULT CPropertyFrame::AddPages(CAUUID pages, LONG nObjects, IUnknown** ppUnk)
{
    assertOwnerThread();
    if (pages.cElems == 0 || !pages.pElems) return E_INVALIDARG;
    if (nObjects > 0 && !ppUnk) return E_INVALIDARG;
    // A negative object count is treated as 0.
    const ULONG objectCount = nObjects > 0 ? ULONG(nObjects) : 0;
    for (ULONG i = 0; i < pages.cElems; ++i) {
        ComPtr<CFramePageSite> holder;
        if (SUCCEEDED(CFramePageSite::create(holder)))
            addHolder(holder, holder->createPage(pages.pElems[i], objectCount, ppUnk));
    }
    // Each object is kept once, not once per page.
    for (ULONG i = 0; i < objectCount; ++i)
        m_objects.emplace_back(ppUnk[i]);
    return S_OK;
}

HRESULT CPropertyFrame::GetActivePage(IUnknown** ppUnk)
{
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    // A negative m_current means no page is active.
    if (m_current < 0) return E_UNEXPECTED;
    return m_pages[m_current]->page()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppUnk));
}

HRESULT CPropertyFrame::get_ActiveTab(CLSID* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = CLSID{};
    if (m_current < 0) return E_UNEXPECTED;
    *pVal = m_pages[m_current]->clsid();
    // A zero CLSID gives E_FAIL with the zero value in *pVal, as for an attached page without
    // IPersist.
    return *pVal == CLSID{} ? E_FAIL : S_OK;
}

HRESULT CPropertyFrame::put_ActiveTab(REFCLSID newVal)
{
    // The selection's outcome is not reported; S_OK is returned in every case.
    selectPageByClsid(newVal);
    return S_OK;
}

HRESULT CPropertyFrame::get_ShowButton(SHORT Button, LONG* pbVisible)
{
    if (!pbVisible) return E_POINTER;
    *pbVisible = 0;
    if (Button < 0 || Button >= buttonCount) return E_INVALIDARG;
    *pbVisible = (m_buttonMask & 0xFF & (1u << Button)) ? 1 : 0;
    return S_OK;
}

HRESULT CPropertyFrame::put_ShowButton(SHORT Button, LONG bVisible)
{
    // VYK_FRAME_BUTTON_ALL is the lowest value allowed; anything below it is invalid.
    if (Button < VYK_FRAME_BUTTON_ALL || Button >= buttonCount) return E_INVALIDARG;
    // A frame opened without buttons has no button row to show them in.
    if (m_window && m_buttonMask == 0 && bVisible) return E_UNEXPECTED;
    // ALL sets every bit, so each button reads as shown afterwards. Example: Button 3 made visible
    // with mask 0 gives 0x08.
    if (Button == VYK_FRAME_BUTTON_ALL)
        m_buttonMask = bVisible ? ~DWORD(0) : 0;
    else if (bVisible)
        m_buttonMask |= 1u << Button;
    else
        m_buttonMask &= ~(1u << Button);
    showButtons();
    return S_OK;
}

HRESULT CPropertyFrame::get_NumPages(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = SHORT(m_pages.size());
    return S_OK;
}

HRESULT CPropertyFrame::GetPage(SHORT Index, IUnknown** ppUnk)
{
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    // The index must lie within the page list.
    if (Index < 0 || std::size_t(Index) >= m_pages.size()) return E_INVALIDARG;
    return m_pages[Index]->page()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppUnk));
}

HRESULT CPropertyFrame::AddPage(IUnknown* pUnk)
{
    assertOwnerThread();
    if (!pUnk) return E_INVALIDARG;
    ComPtr<CFramePageSite> holder;
    RETURN_IF_FAILED(CFramePageSite::create(holder));
    // addHolder discards the holder on failure and returns the attach error.
    return addHolder(holder, holder->attachPage(pUnk));
}

// ---- IVYKDialog: properties

HRESULT CPropertyFrame::get_Visible(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_window && m_window->isVisible() ? 1 : 0;
    return S_OK;
}

HRESULT CPropertyFrame::put_Visible(LONG newVal)
{
    return newVal ? Show() : Hide();
}

HRESULT CPropertyFrame::get_Parent(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_parent;
    return S_OK;
}

HRESULT CPropertyFrame::put_Parent(LONG newVal)
{
    // The parent can change only while no window exists.
    if (m_window) return E_UNEXPECTED;
    // 0 means no parent; any other handle must map to a widget.
    if (newVal != 0 && !platform::ui::widgetOfHandle(newVal)) return E_INVALIDARG;
    m_parent = newVal;
    return S_OK;
}

HRESULT CPropertyFrame::get_Width(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_width;
    return S_OK;
}

HRESULT CPropertyFrame::put_Width(SHORT newVal)
{
    // Width and height both go through Resize, with the other value unchanged; position does the
    // same through Move.
    return Resize(newVal, m_height);
}

HRESULT CPropertyFrame::get_Height(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_height;
    return S_OK;
}

HRESULT CPropertyFrame::put_Height(SHORT newVal)
{
    return Resize(m_width, newVal);
}

HRESULT CPropertyFrame::get_PositionX(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_x;
    return S_OK;
}

HRESULT CPropertyFrame::put_PositionX(SHORT newVal)
{
    return Move(newVal, m_y);
}

HRESULT CPropertyFrame::get_PositionY(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_y;
    return S_OK;
}

HRESULT CPropertyFrame::put_PositionY(SHORT newVal)
{
    return Move(m_x, newVal);
}

HRESULT CPropertyFrame::get_Title(QString* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_title;
    return S_OK;
}

HRESULT CPropertyFrame::put_Title(const QString& newVal)
{
    m_title = newVal;
    // The title is stored in any case, so a window made later can take it.
    if (m_window) m_window->setWindowTitle(m_title);
    return S_OK;
}

HRESULT CPropertyFrame::get_ReturnCode(LONG* pVal)
{
    if (!pVal) return E_POINTER;
    // While the window exists, 2 is reported with E_UNEXPECTED; the stored code is returned only
    // once no window is open.
    if (m_window) {
        *pVal = 2;
        return E_UNEXPECTED;
    }
    *pVal = m_returnCode;
    return S_OK;
}

// ---- IVYKSystemInfo

HRESULT CPropertyFrame::get_SystemInfo(Variant* pVal)
{
    if (!pVal) return E_POINTER;
    QStringList lines;
    // True once a page has contributed, so the separator comes only between pages.
    bool contributed = false;
    for (const ComPtr<CFramePageSite>& holder : m_pages) {
        ComPtr<IVYKSystemInfo> info;
        Variant pageLines;
        // A page is skipped when it lacks the interface, its call fails, or it gives no BSTR
        // array.
        if (FAILED(holder->page()->QueryInterface(IVYKSystemInfo::iid, info.putVoid())) ||
            FAILED(info->get_SystemInfo(&pageLines)) || pageLines.vt() != (VT_ARRAY | VT_BSTR) ||
            !pageLines.parray())
            continue;
        // Example: page A gives ["a1","a2"] and page B gives ["b1"], so the result is
        // ["a1","a2","\t","b1"].
        if (contributed) lines.append(QStringLiteral("\t"));
        contributed = true;
        const platform::SafeArray& array = *pageLines.parray();
        for (ULONG i = 0; i < array.count(); ++i)
            lines.append(array.data<QString>()[i]);
    }
    // A new BSTR array is built in every case; it has zero elements when no page contributed.
    auto array = std::make_unique<platform::SafeArray>(VT_BSTR, ULONG(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i)
        array->data<QString>()[i] = lines[i];
    *pVal = Variant(std::move(array));
    return S_OK;
}
