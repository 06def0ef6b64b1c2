/*
 * A frameless, non-modal box showing an icon and an exit message, laid out from a dialog template
 * and centred on the primary screen.
 */
#include "frame/splash/please_wait_dlg.h"

#include "platform/ui/dialog_form.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

using platform::ui::DialogItem;
using platform::ui::DialogItemKind;

namespace {

constexpr int IDC_PLEASE_WAIT_ICON = 1000;

platform::ui::DialogTemplate PleaseWaitTemplate()
{
    platform::ui::DialogTemplate dialog;
    dialog.fontFace = QStringLiteral("MS Sans Serif");
    dialog.pointSize = 8;
    dialog.size = QSize(163, 34);
    dialog.items = {
        {IDC_PLEASE_WAIT_ICON, DialogItemKind::Label, QString(), 0, QRect(7, 7, 21, 20), {}},
        {1001,
         DialogItemKind::Label,
         QStringLiteral("Please wait while VYK Velm exits"),
         0,
         QRect(29, 10, 132, 14),
         {}},
    };
    return dialog;
}

} // namespace

CPleaseWaitDlg::CPleaseWaitDlg() : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("PleaseWait"));
    setModal(false);
    // The dialog takes the form's size with zero margins, so the box is exactly as large as the
    // form.
    auto* form = new platform::ui::DialogForm(PleaseWaitTemplate(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    setFixedSize(form->size());
    if (auto* icon = form->itemAs<QLabel>(IDC_PLEASE_WAIT_ICON)) {
        const QIcon program = QApplication::windowIcon();
        // Falls back to the style's information icon when the application has no window icon.
        const QIcon shown =
            program.isNull() ? style()->standardIcon(QStyle::SP_MessageBoxInformation) : program;
        icon->setPixmap(shown.pixmap(icon->size()));
    }
}

void CPleaseWaitDlg::ShowCentred()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    show();
    // repaint paints at once instead of waiting for the event loop, so the box is drawn even if
    // the caller then blocks without processing events.
    repaint();
}
