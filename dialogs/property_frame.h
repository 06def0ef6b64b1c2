// CPropertyFrame ("VYK.PropertyFrame"): the suite's host of property pages. One window from template 201
// with a tab per page (ordered by IVYKPageOrder priority), the buttons OK, Cancel, Apply and Help (each can
// be hidden; a frame without buttons is driven by its pages), Ctrl+Tab between pages, the page that was open
// last remembered as "Initial Page", and the pages' system information joined. Apply stands for the changes
// of every page, as OK does: it is enabled while any page has some, and applies each page that has.
//
// The window exists from Show or DoModal until the frame closes; pages are activated when it is made and are
// not deactivated when OK or Cancel closes it (their widgets die with it), so the same page objects are
// activated again by the next run. Once the frame is closing it ignores its window's messages and the calls
// that re-enter it while it closes.
//
// Thread rule: a single-threaded apartment, the thread that made the object (asserted).
#pragma once

#include "dialogs/frame_page_site.h"
#include "dialogs/frame_window.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_services.h"
#include "platform/com/com_object.h"

#include <QPointer>
#include <QThread>

#include <vector>

class CPropertyFrame final
    : public platform::ComObject<CPropertyFrame, IPersistPropertyBag, IVYKPropertyFrame,
                                 platform::DispatchImpl<CPropertyFrame, IVYKDialog>,
                                 platform::SecondaryDispatch<CPropertyFrame, IVYKSystemInfo,
                                                             &VYKSystemInfoDispatchTable<CPropertyFrame>>>,
      private FrameWindowHandler {
public:
    static constexpr bool aggregatable = true;
    static const platform::DispatchTable& dispatchTable() { return VYKDialogDispatchTable<CPropertyFrame>(); }

    CPropertyFrame() = default;
    ~CPropertyFrame();
    void finalRelease();

    // The frame window while it exists (for tests and the library's own callers).
    FrameWindow* window() const { return m_window.data(); }
    // PSM_PRESSBUTTON: presses button `button` (VYK_FRAME_BUTTON_*).
    void pressButton(int button);

    // IPersist, IPersistPropertyBag
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override;
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // IVYKPropertyFrame
    HRESULT AddPagesForObject(IUnknown* pUnk) override;
    HRESULT AddPages(CAUUID pages, LONG nObjects, IUnknown** ppUnk) override;
    HRESULT GetActivePage(IUnknown** ppUnk) override;
    HRESULT get_ActiveTab(CLSID* pVal) override;
    HRESULT put_ActiveTab(REFCLSID newVal) override;
    HRESULT get_ShowButton(SHORT Button, LONG* pbVisible) override;
    HRESULT put_ShowButton(SHORT Button, LONG bVisible) override;
    HRESULT get_NumPages(SHORT* pVal) override;
    HRESULT GetPage(SHORT Index, IUnknown** ppUnk) override;
    HRESULT AddPage(IUnknown* pUnk) override;

    // IVYKDialog
    HRESULT get_Visible(LONG* pVal) override;
    HRESULT put_Visible(LONG newVal) override;
    HRESULT get_Parent(LONG* pVal) override;
    HRESULT put_Parent(LONG newVal) override;
    HRESULT get_Width(SHORT* pVal) override;
    HRESULT put_Width(SHORT newVal) override;
    HRESULT get_Height(SHORT* pVal) override;
    HRESULT put_Height(SHORT newVal) override;
    HRESULT get_PositionX(SHORT* pVal) override;
    HRESULT put_PositionX(SHORT newVal) override;
    HRESULT get_PositionY(SHORT* pVal) override;
    HRESULT put_PositionY(SHORT newVal) override;
    HRESULT get_Title(QString* pVal) override;
    HRESULT put_Title(const QString& newVal) override;
    HRESULT get_ReturnCode(LONG* pVal) override;
    HRESULT Show() override;
    HRESULT Hide() override;
    HRESULT Move(SHORT x, SHORT y) override;
    HRESULT Resize(SHORT Width, SHORT Height) override;
    HRESULT DoModal(LONG hwndParent, SHORT x, SHORT y, const QString& Title, LONG* pReturnCode) override;

    // IVYKSystemInfo
    HRESULT get_SystemInfo(Variant* pVal) override;

private:
    // FrameWindowHandler: the window's messages.
    void onCommand(int id) override;
    void onTabSelected(int index) override;
    void onPageChanged() override;
    void onPressButton(int button) override;
    void onClose() override;

    // The window's life (property_frame_window.cpp).
    bool createWindow();
    bool initDialog();
    void layOut(bool tabbed);
    void placeFrame();
    void showButtons();
    void enableControl(QWidget* control, bool enable);
    void selectPage(int index);
    bool anyPageDirty() const;
    bool applyDirtyPages();
    void selectPageByClsid(REFCLSID clsid);
    void closeWith(int returnCode);
    void destroyWindow();
    void forwardCommandToPage(int id);
    bool buttonShown(int button) const;
    QWidget* parentWidget() const;

    void assertOwnerThread() const;
    HRESULT addHolder(ComPtr<CFramePageSite> holder, HRESULT made);

    SHORT m_x = 0;
    SHORT m_y = 0;
    SHORT m_height = 0;
    SHORT m_width = 0;
    LONG m_parent = 0;
    LONG m_returnCode = 2;
    QString m_title;
    QPointer<FrameWindow> m_window;
    std::vector<ComPtr<CFramePageSite>> m_pages;
    std::vector<ComPtr<IUnknown>> m_objects;
    int m_current = -1;
    DWORD m_buttonMask = 0x78;
    CLSID m_initialPage{};
    bool m_modal = false;
    bool m_closing = false;
    QPointer<FrameWindow> m_closedWindow; // a modeless window closed from its own handlers, deleted later
    QThread* m_thread = QThread::currentThread();
};

// A frame object made without COM activation (the audio manager's and the audio saver's frames).
HRESULT CreatePropertyFrameObject(ComPtr<CPropertyFrame>& frame);
