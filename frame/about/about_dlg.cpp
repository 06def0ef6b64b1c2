/*
 * Builds the About box from a dialog template laid out by DialogForm, with MakeAboutItem supplying
 * the link, credits, line and picture widgets. OnInitDialog then fills texts, links and pictures
 * from machine settings read through a registry bag, and falls back to built-in defaults. "System
 * Info" fetches a report from the ReportSource and hands the dialog to a replaceable runner, which
 * is modal by default. An event filter on the form and the logo arms the credits on a Ctrl+Shift
 * left double-click over the logo. After that, OnOK first rolls the credits in a nested event
 * loop, which hideEvent quits, and only then calls done(IDOK).
 */
#include "frame/about/about_dlg.h"

#include "frame/about/credits_ctrl.h"
#include "frame/about/credits_text.h"
#include "frame/about/hyperlink_ctrl.h"
#include "frame/links/frame_codes.h"
#include "frame/resources/frame_bitmaps.h"
#include "frame/resources/frame_strings.h"
#include "frame/sysinfo/system_info_dlg.h"
#include "frame/sysinfo/system_report.h"
#include "interfaces/vyk_bag.h"
#include "platform/com/activation.h"
#include "platform/com/persistence.h"
#include "platform/registry/registry_key.h"
#include "platform/shell/url_opener.h"
#include "platform/ui/dialog_form.h"
#include "platform/ui/ui_services.h"
#include "shared/errors/error_box.h"
#include "shared/registration/registry_names.h"

#include <QAbstractButton>
#include <QBitmap>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QThread>
#include <QVBoxLayout>

using platform::ui::DialogItem;
using platform::ui::DialogItemKind;

namespace {

// Pixels of exactly this colour become transparent in the licence picture.
constexpr QRgb kSeeThrough = qRgb(0xC0, 0xC0, 0xC0);

// A static text item with no styles and no class name.
DialogItem label(int id, const char* text, QRect rect)
{
    return {id, DialogItemKind::Label, QString::fromLatin1(text), 0, rect, {}};
}

// A custom item. MakeAboutItem chooses its widget by id, not by className.
DialogItem custom(int id, const char* className, QRect rect, std::uint32_t styles = 0)
{
    return {id, DialogItemKind::Custom, QString(), styles, rect, QString::fromLatin1(className)};
}

platform::ui::DialogTemplate AboutTemplate()
{
    platform::ui::DialogTemplate dialog;
    dialog.caption = FrameText(IDS_ABOUT_TITLE);
    dialog.fontFace = QStringLiteral("MS Sans Serif");
    dialog.pointSize = 8;
    dialog.size = QSize(266, 202);
    // The credits item covers almost the whole box and starts hidden; only RollCredits shows it.
    // The notice and licence labels start empty and get their text in OnInitDialog.
    dialog.items = {
        {IDOK, DialogItemKind::DefaultPushButton, QStringLiteral("OK"), 0, QRect(204, 7, 55, 15), {}},
        {IDC_ABOUT_SYSTEM_INFO,
         DialogItemKind::PushButton,
         QStringLiteral("&System Info ..."),
         0,
         QRect(204, 26, 55, 15),
         {}},
        custom(IDC_ABOUT_LOGO, "Picture", QRect(7, 11, 40, 20)),
        label(IDC_ABOUT_PRODUCT, "VYK Velm", QRect(78, 9, 124, 10)),
        // The version comes from the build (OnInitDialog).
        label(IDC_ABOUT_NOTICE, "", QRect(78, 20, 124, 19)),
        custom(IDC_ABOUT_WEB_LINK, "HyperLink", QRect(78, 40, 181, 10)),
        custom(IDC_ABOUT_LINE, "Line", QRect(7, 52, 252, 1)),
        custom(IDC_ABOUT_LICENCE_PICTURE, "BitmapStatic", QRect(7, 61, 126, 41)),
        // What the suite is licensed under and the libraries it uses, under theirs.
        label(IDC_ABOUT_LICENCE_NOTICE, "", QRect(7, 106, 252, 64)),
        custom(IDC_ABOUT_LICENCE_LINK, "HyperLink", QRect(7, 171, 252, 10)),
        label(IDC_ABOUT_SUPPORT, "Support Phone Number:", QRect(7, 184, 252, 12)),
        custom(IDC_ABOUT_CREDITS, "CreditsCtrl", QRect(7, 7, 252, 188), platform::ui::ItemStyleHidden),
    };
    return dialog;
}

// The logo and licence picture are QLabels so OnInitDialog can give them pixmaps. Every other id,
// including the buttons and plain labels, gets nullptr.
QWidget* MakeAboutItem(const DialogItem& item, QWidget* parent)
{
    switch (item.id) {
    case IDC_ABOUT_WEB_LINK:
    case IDC_ABOUT_LICENCE_LINK:
        return new CHyperLink(true, parent);
    case IDC_ABOUT_CREDITS:
        return new CCreditsCtrl(parent);
    case IDC_ABOUT_LINE: {
        auto* line = new QFrame(parent);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    case IDC_ABOUT_LOGO:
    case IDC_ABOUT_LICENCE_PICTURE:
        return new QLabel(parent);
    default:
        return nullptr;
    }
}

// Returns an empty string for a null bag, a failed read or a value that cannot become a string.
// Callers treat empty as "use the default".
QString ReadText(IPropertyBag* bag, const char* name)
{
    Variant value;
    if (!bag || FAILED(bag->Read(QString::fromLatin1(name), &value, nullptr)) ||
        FAILED(value.changeType(VT_BSTR)))
        return {};
    return value.bstrVal();
}

} // namespace

// The default runner shows the system information dialog modally. OnInitDialog runs last, after
// the form exists and the buttons are connected.
CAboutDlg::CAboutDlg(QWidget* parent, ReportSource report)
    : QDialog(parent), m_report(std::move(report)),
      m_runSystemInfo([](CSystemInfoDlg& dialog) { dialog.DoModal(); })
{
    InitFrameStrings();
    setObjectName(QStringLiteral("AboutBox"));
    m_form = new platform::ui::DialogForm(AboutTemplate(), this, &MakeAboutItem);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
    setFixedSize(m_form->size());
    setWindowTitle(m_form->dialogTemplate().caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    if (auto* ok = m_form->itemAs<QAbstractButton>(IDOK))
        connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    if (auto* info = m_form->itemAs<QAbstractButton>(IDC_ABOUT_SYSTEM_INFO))
        connect(info, &QAbstractButton::clicked, this, [this] { OnSystemInfo(); });
    // The filter sits on both the form and the logo because a double-click is delivered to the
    // widget under the pointer.
    m_form->installEventFilter(this);
    if (QWidget* logo = m_form->item(IDC_ABOUT_LOGO)) logo->installEventFilter(this);
    OnInitDialog();
}

CAboutDlg::~CAboutDlg() = default;

CHyperLink* CAboutDlg::WebLink() const
{
    return dynamic_cast<CHyperLink*>(m_form->item(IDC_ABOUT_WEB_LINK));
}

CHyperLink* CAboutDlg::LicenceLink() const
{
    return dynamic_cast<CHyperLink*>(m_form->item(IDC_ABOUT_LICENCE_LINK));
}

CCreditsCtrl* CAboutDlg::Credits() const
{
    return dynamic_cast<CCreditsCtrl*>(m_form->item(IDC_ABOUT_CREDITS));
}

// Each step runs only if the one before succeeded. The bag reads the machine key,
// HKEY_LOCAL_MACHINE, under the settings' root section. Any failure leaves webSite, phone and
// m_productName untouched for the caller's defaults.
void CAboutDlg::ReadSettings(QString& webSite, QString& phone)
{
    ComPtr<IVYKRegistryBag> registryBag;
    ComPtr<IPropertyBag> bag;
    HRESULT hr = platform::createInstance(QStringLiteral("VYK.RegistryBag"), registryBag);
    if (SUCCEEDED(hr)) hr = registryBag.as(bag);
    if (SUCCEEDED(hr)) hr = registryBag->put_BaseKey(LONG(HKEY_LOCAL_MACHINE));
    if (SUCCEEDED(hr))
        hr = registryBag->put_Section(
            QString::fromLatin1(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size())));
    if (FAILED(hr)) return; // every value keeps its default
    webSite = ReadText(bag.get(), "VYK Web Site");
    m_productName = ReadText(bag.get(), "Product Name");
    phone = ReadText(bag.get(), "Support Phone Number");
}

void CAboutDlg::OnInitDialog()
{
    QString webSite;
    QString phone;
    ReadSettings(webSite, phone);
    // Values that are empty, whether unread or stored empty, fall back to the built-in defaults.
    if (webSite.isEmpty()) webSite = QString::fromLatin1(DefaultVykWebSite);
    if (m_productName.isEmpty()) m_productName = QString::fromLatin1(DefaultProductName);
    m_form->itemAs<QLabel>(IDC_ABOUT_NOTICE)->setText(AboutVersionNotice());
    auto* licence = m_form->itemAs<QLabel>(IDC_ABOUT_LICENCE_NOTICE);
    licence->setWordWrap(true);
    licence->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    licence->setText(QString::fromUtf8(LicenceNotice));
    // Both links report to this dialog, so their open results arrive in event(). Each link shows
    // its own address as its text.
    for (auto [link, address] :
         {std::pair{WebLink(), webSite}, std::pair{LicenceLink(), QString::fromLatin1(LicenceWebPage)}}) {
        link->SetNotifyTarget(this);
        link->Subclass();
        link->SetURL(address);
        link->SetLinkText(address);
    }
    // With a phone number, the support label becomes the fixed prefix followed by that number.
    // Without one, the label is hidden and disabled.
    if (!phone.isEmpty()) {
        m_supportLine = QStringLiteral("Support Telephone Number  ") + phone;
        m_form->itemAs<QLabel>(IDC_ABOUT_SUPPORT)->setText(m_supportLine);
    } else if (QWidget* support = m_form->item(IDC_ABOUT_SUPPORT)) {
        support->hide(); // gone from the box; the form keeps its items for their lifetime
        support->setEnabled(false);
    }
    m_form->itemAs<QLabel>(IDC_ABOUT_PRODUCT)->setText(m_productName);
    if (auto* logo = m_form->itemAs<QLabel>(IDC_ABOUT_LOGO))
        logo->setPixmap(QPixmap::fromImage(LoadFrameBitmap(IDB_FRAME_LOGO)));
    if (auto* licence = m_form->itemAs<QLabel>(IDC_ABOUT_LICENCE_PICTURE)) {
        QPixmap picture = QPixmap::fromImage(LoadFrameBitmap(IDB_ABOUT_LICENCE));
        // A null picture gets no mask.
        if (!picture.isNull())
            picture.setMask(
                QBitmap::fromImage(picture.toImage().createMaskFromColor(kSeeThrough, Qt::MaskInColor)));
        licence->setPixmap(picture);
    }
}

QString AboutVersionNotice()
{
    return QStringLiteral("Version ") + ReleaseVersionText(QStringLiteral(VYK_BUILD_VERSION)) +
           QStringLiteral("\nCopyright VYK.  All rights reserved.");
}

int CAboutDlg::DoModal()
{
    // Only done(IDOK), which only OnOK calls here, gives IDOK. Esc or the caption's close button
    // map to IDCANCEL.
    return exec() == IDOK ? IDOK : IDCANCEL;
}

bool CAboutDlg::event(QEvent* event)
{
    // A result at or below the shell's failure limit means the link could not be opened, so an
    // error box is shown. The notification is consumed either way.
    if (event->type() == HyperlinkNotifyEvent::EventType) {
        if (static_cast<HyperlinkNotifyEvent*>(event)->result() <= platform::shell::SHELL_OPEN_FAILURE_MAX)
            ShowErrorCodeMessage(VYK_E_FRAME_NO_BROWSER, this);
        return true;
    }
    return QDialog::event(event);
}

bool CAboutDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        const QWidget* logo = m_form->item(IDC_ABOUT_LOGO);
        // The watched widget may be the form or the logo, so the point is mapped into form
        // coordinates before it is tested against the logo's geometry.
        const QPoint at = static_cast<QWidget*>(watched)->mapTo(m_form, click->position().toPoint());
        const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
        // Ctrl and Shift must both be held, though other modifiers may be held too. Once armed,
        // the flag stays set. The event is never consumed.
        if (click->button() == Qt::LeftButton && logo && logo->geometry().contains(at) &&
            (click->modifiers() & both) == both)
            m_creditsArmed = true;
    }
    return QDialog::eventFilter(watched, event);
}

void CAboutDlg::OnSystemInfo()
{
    platform::ui::WaitCursor wait;
    CSystemInfoDlg dialog(this);
    Variant report;
    // The report is passed on only if a source exists, succeeds and yields a non-null BSTR array.
    // Otherwise the dialog runs without one. The wait cursor lasts until the runner returns.
    if (m_report && SUCCEEDED(m_report(&report)) && report.vt() == (VT_ARRAY | VT_BSTR) && report.parray())
        dialog.SetReport(*report.parray());
    m_runSystemInfo(dialog);
}

void CAboutDlg::OnOK()
{
    // When armed, RollCredits blocks until the box is hidden, and only then does done(IDOK) set
    // the result.
    if (m_creditsArmed) RollCredits();
    done(IDOK);
}

void CAboutDlg::RollCredits()
{
    Q_ASSERT_X(QThread::currentThread() == thread(), Q_FUNC_INFO, "the roll runs on the UI thread");
    // The context-help button stays: changing a shown window's flags re-creates it hidden, which would end
    // the box's modal loop.
    for (QWidget* child : m_form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->hide();
    CCreditsCtrl* credits = Credits();
    credits->show();
    credits->SetCredits(CreditsText(), u'|');
    credits->SetSpeed(1, 0);
    credits->SetColor(0, Qt::black);
    credits->SetUnderline(0, true);
    credits->SetTransparentPictures(true);
    credits->setFocus();
    credits->Start();
    // The roll runs until the box is hidden (Esc, the caption's close button).
    QEventLoop loop;
    // m_creditsLoop is set only while the roll runs. CreditsRolling reports it, and hideEvent uses
    // it to quit the loop.
    m_creditsLoop = &loop;
    // If the box or the credits are not visible, no loop runs and the call returns at once.
    if (isVisible() && credits->isVisible()) loop.exec();
    m_creditsLoop = nullptr;
}

void CAboutDlg::hideEvent(QHideEvent* event)
{
    // Quitting the nested loop lets RollCredits, and with it OnOK, return.
    if (m_creditsLoop) m_creditsLoop->quit();
    QDialog::hideEvent(event);
}
