/*
 * Shows a modal About dialog built from a fixed dialog template. DialogForm lays out the
 * template's items, MakeIcon supplies the single custom icon item, and the constructor fills in
 * the version label and connects OK to accept. RunAboutBox first checks that it is on the GUI
 * thread of a QApplication in a single-threaded apartment. If not, it reports RPC_E_WRONG_THREAD
 * under the caller's source; otherwise it runs the dialog and returns S_OK however it closes.
 */
#include "ftp/object/about_box.h"

#include "platform/com/apartment.h"
#include "platform/com/error_info.h"
#include "platform/ui/dialog_form.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

using platform::ui::DialogForm;
using platform::ui::DialogItem;
using platform::ui::DialogItemKind;
using platform::ui::DialogTemplate;
using platform::ui::ItemStyleTabStop;

namespace ftp {

namespace {

const QString kIconClass = QStringLiteral("Icon");

// All three conditions must hold: a widget application rather than a core one, its own thread, and
// a single-threaded current apartment. With no current apartment the check fails.
bool OnGuiApartment()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<const QApplication*>(app) || QThread::currentThread() != app->thread()) return false;
    const auto apartment = platform::Apartment::current();
    return apartment && apartment->kind() == platform::Apartment::Kind::SingleThreaded;
}

// Only an item of the Icon class gets a widget here; any other class name gets nullptr. The icon
// is scaled to 32 by 32 with its aspect kept.
QWidget* MakeIcon(const DialogItem& item, QWidget* parent)
{
    if (item.className != kIconClass) return nullptr;
    auto* label = new QLabel(parent);
    const QPixmap icon(QStringLiteral(":/ftp/icon/%1").arg(IDI_FTP_ABOUT));
    label->setPixmap(icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return label;
}

} // namespace

const DialogTemplate& AboutBoxTemplate()
{
    // Built once and returned by reference on every call. The static label has id -1 because it is
    // never looked up.
    static const DialogTemplate dialog{
        QStringLiteral("About VYK FTP control"),
        QStringLiteral("MS Sans Serif"),
        8,
        QSize(180, 62),
        {
            {IDC_ABOUT_ICON, DialogItemKind::Custom, QString(), 0, QRect(11, 10, 21, 20), kIconClass},
            {-1, DialogItemKind::Label, QStringLiteral("VYK FTP control"), 0, QRect(40, 10, 130, 8), {}},
            {IDC_ABOUT_VERSION, DialogItemKind::Label, QString(), 0, QRect(40, 22, 130, 8), {}},
            {IDC_ABOUT_OK,
             DialogItemKind::DefaultPushButton,
             QStringLiteral("OK"),
             ItemStyleTabStop,
             QRect(65, 41, 50, 14),
             {}},
        },
    };
    return dialog;
}

CAboutBox::CAboutBox(QWidget* owner, const QString& version) : QDialog(owner)
{
    auto* form = new DialogForm(AboutBoxTemplate(), this, &MakeIcon);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    // The dialog keeps exactly the form's laid-out size, so it cannot be resized.
    setFixedSize(form->size());
    setWindowTitle(form->dialogTemplate().caption);
    form->itemAs<QLabel>(IDC_ABOUT_VERSION)->setText(QStringLiteral("Version %1").arg(version));
    auto* ok = form->itemAs<QPushButton>(IDC_ABOUT_OK);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

HRESULT RunAboutBox(const QString& source, const QString& version)
{
    if (!OnGuiApartment())
        return platform::reportError(RPC_E_WRONG_THREAD, source,
                                     QStringLiteral("The About box can only be shown on the GUI thread."));
    // The active window, which may be null, becomes the owner. exec blocks until the dialog
    // closes, and its result is not used.
    CAboutBox box(QApplication::activeWindow(), version);
    box.exec();
    return S_OK;
}

} // namespace ftp
