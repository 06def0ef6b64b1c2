/*
 * Builds the uninstall window from a dialog template, turning its list-box and progress-bar class
 * names into Qt widgets, and drives it. start() runs the refusals and fills the sorted product
 * list before the window is shown. The Uninstall button confirms, disables both buttons and runs
 * the whole removal while progress values pump the event loop. It then either offers a restart or
 * reports completion. m_removing blocks a second uninstall and any reject while removal runs.
 */
#include "setup/uninstaller/uninstall_dialog.h"

#include "platform/ui/dialog_form.h"
#include "platform/ui/ui_services.h"
#include "setup/uninstaller/uninstall_effects.h"
#include "setup/uninstaller/uninstall_strings.h"
#include "setup/uninstaller/uninstaller.h"

#include <QCoreApplication>
#include <QIcon>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

using namespace platform::ui;

namespace setup {

namespace {

const QString kListBoxClass = QStringLiteral("ListBox");
const QString kProgressBarClass = QStringLiteral("msctls_progress32");
constexpr int kListItemHeight = 15;

// Every item built here is a tab stop; the label in the template is written out by hand instead.
DialogItem item(int id, DialogItemKind kind, const QString& text, QRect rect, QString className = {})
{
    return {id, kind, text, ItemStyleTabStop, rect, std::move(className)};
}

// The form calls this for custom items; only the two class names get widgets, and any other class
// returns nullptr to the form.
QWidget* makeItem(const DialogItem& entry, QWidget* parent)
{
    if (entry.className == kListBoxClass) {
        auto* list = new QListWidget(parent);
        // Sorting makes the shown order alphabetical, not the order products() returned.
        list->setSortingEnabled(true);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setUniformItemSizes(true);
        return list;
    }
    if (entry.className == kProgressBarClass) return new QProgressBar(parent);
    return nullptr;
}

QString title()
{
    return uninstallString(IDS_UNINSTALL_TITLE);
}

} // namespace

DialogTemplate uninstallDialogTemplate()
{
    DialogTemplate t;
    t.caption = QStringLiteral("VYK Uninstall");
    t.fontFace = QStringLiteral("MS Sans Serif");
    t.pointSize = 8;
    t.size = QSize(196, 108);
    t.items = {
        item(IDC_UNINSTALL, DialogItemKind::DefaultPushButton, QStringLiteral("&Uninstall"),
             QRect(134, 24, 50, 15)),
        item(IDC_CANCEL, DialogItemKind::PushButton, QStringLiteral("&Cancel"), QRect(134, 46, 50, 15)),
        item(IDC_PRODUCT_LIST, DialogItemKind::Custom, {}, QRect(14, 24, 105, 60), kListBoxClass),
        // As wide as the progress bar: 132 units cut the text off in the fonts here.
        {-1,
         DialogItemKind::Label,
         QStringLiteral("The following programs will be uninstalled:"),
         0,
         QRect(13, 7, 171, 8),
         {}},
        item(IDC_UNINSTALL_PROGRESS, DialogItemKind::Custom, {}, QRect(13, 93, 171, 9), kProgressBarClass),
    };
    return t;
}

void showRefusal(const QString& reason)
{
    std::fprintf(stderr, "VykUninstall: %s\n", qPrintable(reason));
    // The refusal comes while the suite runs, whose window may be kept on top: the box must not hide below
    // it.
    MessageBoxRequest box{refusalText(reason), title(), MessageButtons::Ok, MessageIcon::Error};
    box.foreground = true;
    box.topmost = true;
    uiServices().showMessageBox(box);
}

UninstallDialog::UninstallDialog(Uninstaller& uninstaller, Restarter& restarter, QWidget* parent)
    : QDialog(parent), m_uninstaller(uninstaller), m_restarter(restarter)
{
    m_form = new DialogForm(uninstallDialogTemplate(), this, makeItem);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
    // The window takes the form's computed size and cannot be resized.
    setFixedSize(m_form->size());
    setWindowTitle(title());
    setWindowIcon(QIcon(QStringLiteral(":/uninstall/icon/%1").arg(IDI_UNINSTALL)));
    m_list = m_form->itemAs<QListWidget>(IDC_PRODUCT_LIST);
    m_progress = m_form->itemAs<QProgressBar>(IDC_UNINSTALL_PROGRESS);
    // Progress is a percentage; the values removeAll reports go up to 100.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    auto* uninstallButton = m_form->itemAs<QPushButton>(IDC_UNINSTALL);
    uninstallButton->setDefault(true);
    connect(uninstallButton, &QPushButton::clicked, this, &UninstallDialog::uninstall);
    connect(m_form->itemAs<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &UninstallDialog::reject);
}

bool UninstallDialog::start()
{
    // Refusals come before the library is asked for products, so a running program or an
    // unwritable registry stops everything with no list built.
    if (const std::optional<QString> reason = Uninstaller::refusal()) {
        showRefusal(*reason);
        return false;
    }
    const QStringList products = m_uninstaller.products();
    if (products.isEmpty()) {
        showRefusal(uninstallString(IDS_NO_PRODUCTS));
        return false;
    }
    for (const QString& product : products) {
        auto* entry = new QListWidgetItem(product, m_list);
        // Width 0 leaves the width to the list; only the row height of 15 pixels is fixed.
        entry->setSizeHint(QSize(0, kListItemHeight));
    }
    return true;
}

void UninstallDialog::reject()
{
    // Cancel, Escape and the close button all arrive here; while removal runs the call is ignored,
    // so the dialog cannot end half way.
    if (!m_removing) QDialog::reject();
}

void UninstallDialog::showProgress(int value)
{
    m_progress->setValue(value);
    // Pumping events lets the bar repaint during the blocking removal; a close request delivered
    // here meets the m_removing guard in reject().
    QCoreApplication::processEvents();
}

void UninstallDialog::uninstall()
{
    if (m_removing) return;
    if (showMessage(uninstallString(IDS_CONFIRM_REMOVAL), title(), MessageButtons::YesNo,
                    MessageIcon::Question, this) != MessageAnswer::Yes) {
        // Answering No ends the whole dialog as cancelled, not just the question.
        QDialog::reject();
        return;
    }
    m_removing = true;
    m_form->item(IDC_UNINSTALL)->setEnabled(false);
    m_form->item(IDC_CANCEL)->setEnabled(false);
    {
        // Scoped to the removal call alone, so the wait cursor object is gone before the message
        // boxes that follow.
        WaitCursor wait;
        m_uninstaller.removeAll([this](int value) { showProgress(value); });
    }
    if (m_uninstaller.leftWorkForNextStart()) {
        // A failed restart request is reported; declining the restart is not.
        if (showMessage(uninstallString(IDS_RESTART_RECOMMENDED), title(), MessageButtons::YesNo,
                        MessageIcon::Warning, this) == MessageAnswer::Yes &&
            !m_restarter.restart())
            showMessage(uninstallString(IDS_RESTART_FAILED), title(), MessageButtons::Ok,
                        MessageIcon::Warning, this);
    } else {
        showMessage(uninstallString(IDS_VELM) + u' ' + uninstallString(IDS_COMPLETED), title(),
                    MessageButtons::Ok, MessageIcon::Information, this);
    }
    m_removing = false;
    // Reaching here always accepts the dialog, so the program exits as done even when files were
    // left to the next login.
    accept();
}

} // namespace setup
