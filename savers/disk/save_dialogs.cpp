/*
 * Builds three dialogs from fixed templates: a modeless progress box, a Save As box with an
 * editable list of names, and a one-line text prompt. EmbedForm turns each template into a
 * DialogForm, making the progress bar and the combo box through a factory keyed by class name, and
 * fixes the dialog to the form's size. Each dialog then looks up its widgets by item id and wires
 * its buttons. The modal ones answer IDC_DIALOG_OK or IDC_DIALOG_CANCEL from exec and keep the
 * accepted name or text in a member for the caller. All three assert they are made on the
 * application's thread.
 */
#include "savers/disk/save_dialogs.h"

#include "interfaces/vyk_error_codes.h"
#include "platform/ui/dialog_form.h"
#include "platform/ui/ui_services.h"
#include "savers/disk/save_to_disk_strings.h"
#include "savers/disk/writer/store_names.h"
#include "shared/errors/module_resources.h"
#include "shared/errors/shared_strings.h"
#include "shared/errors/version_info.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

using namespace platform::ui;

namespace {

const QString kFace = QStringLiteral("MS Sans Serif");
const QString kProgressBarClass = QStringLiteral("msctls_progress32");
const QString kComboClass = QStringLiteral("ComboBox");

void AssertUiThread()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

DialogItem Item(int id, DialogItemKind kind, const QString& text, QRect rect, std::uint32_t styles = 0,
                QString className = {})
{
    return {id, kind, text, styles, rect, std::move(className)};
}

// The form of a template inside a dialog, at the form's fixed size.
DialogForm* EmbedForm(QDialog* dialog, DialogTemplate dialogTemplate)
{
    // Only items whose class name matches get a widget from here; every other item gets null.
    auto factory = [](const DialogItem& item, QWidget* parent) -> QWidget* {
        if (item.className == kProgressBarClass) return new QProgressBar(parent);
        if (item.className == kComboClass) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            // Editable but with NoInsert, so typed text is never added to the list of names.
            combo->setInsertPolicy(QComboBox::NoInsert);
            return combo;
        }
        return nullptr;
    };
    auto* form = new DialogForm(std::move(dialogTemplate), dialog, factory);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    // The dialog is fixed to whatever size the form took, so it cannot be resized.
    dialog->setFixedSize(form->size());
    dialog->setWindowTitle(form->dialogTemplate().caption);
    return form;
}

// Centres a dialog over its owner's window, or over the screen without one.
void CentreOverOwner(QDialog* dialog)
{
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    // The owner's frame comes first, then the dialog's screen; with neither, the empty rect is
    // invalid and the dialog stays where it is.
    const QRect area = owner              ? owner->frameGeometry()
                       : dialog->screen() ? dialog->screen()->availableGeometry()
                                          : QRect();
    if (area.isValid()) dialog->move(area.center() - dialog->rect().center());
}

QString Truncated(const QString& text)
{
    return text.left(VYK_DIALOG_TEXT_MAX);
}

} // namespace

DialogTemplate SaveProgressTemplate()
{
    DialogTemplate t;
    t.caption = QStringLiteral("Save Progress");
    t.fontFace = kFace;
    t.size = QSize(186, 62);
    t.items = {
        Item(IDC_PROGRESS_BAR, DialogItemKind::Custom, {}, QRect(7, 7, 172, 12), 0, kProgressBarClass),
        Item(IDC_PROGRESS_PERCENT, DialogItemKind::Label, QStringLiteral(" 0 %"), QRect(7, 24, 172, 8)),
        Item(IDC_DIALOG_CANCEL, DialogItemKind::DefaultPushButton, QStringLiteral("Cancel"),
             QRect(68, 41, 50, 14), ItemStyleTabStop),
    };
    return t;
}

DialogTemplate SaveAsTemplate()
{
    DialogTemplate t;
    t.caption = QStringLiteral("Save As");
    t.fontFace = kFace;
    t.size = QSize(186, 62);
    t.items = {
        Item(65535, DialogItemKind::Label, QStringLiteral("Enter new name:"), QRect(7, 7, 172, 8)),
        Item(IDC_SAVE_AS_NAME, DialogItemKind::Custom, {}, QRect(7, 18, 172, 13), ItemStyleTabStop,
             kComboClass),
        Item(IDC_DIALOG_OK, DialogItemKind::DefaultPushButton, QStringLiteral("&Save"), QRect(39, 41, 50, 14),
             ItemStyleTabStop),
        Item(IDC_DIALOG_CANCEL, DialogItemKind::PushButton, QStringLiteral("&Close"), QRect(97, 41, 50, 14),
             ItemStyleTabStop),
    };
    return t;
}

DialogTemplate TextDialogTemplate()
{
    DialogTemplate t;
    t.caption = QStringLiteral("Create Folder");
    t.fontFace = kFace;
    t.size = QSize(186, 62);
    t.items = {
        Item(IDC_TEXT_PROMPT, DialogItemKind::Label, QStringLiteral("Name of new folder:"),
             QRect(7, 7, 172, 8)),
        Item(IDC_TEXT_EDIT, DialogItemKind::Edit, {}, QRect(7, 18, 172, 12), ItemStyleTabStop),
        Item(IDC_DIALOG_OK, DialogItemKind::DefaultPushButton, QStringLiteral("OK"), QRect(39, 41, 50, 14),
             ItemStyleTabStop),
        Item(IDC_DIALOG_CANCEL, DialogItemKind::PushButton, QStringLiteral("Cancel"), QRect(97, 41, 50, 14),
             ItemStyleTabStop),
    };
    return t;
}

QString SaveDialogBoxCaption()
{
    QString caption;
    // A failed load and an empty string both fall back to the program's file name.
    if (!TheModuleResources().LoadFrameworkString(IDS_PRODUCT_CAPTION, caption) || caption.isEmpty())
        caption = ProgramFileName();
    return caption;
}

// ---- CProgressDlg

CProgressDlg::CProgressDlg(QWidget* owner) : QDialog(owner)
{
    AssertUiThread();
    m_form = EmbedForm(this, SaveProgressTemplate());
    m_bar = m_form->itemAs<QProgressBar>(IDC_PROGRESS_BAR);
    m_percent = m_form->itemAs<QLabel>(IDC_PROGRESS_PERCENT);
    m_percent->setAlignment(Qt::AlignCenter);
    m_bar->setTextVisible(false);
    // This range comes from the members' initial values; SetRange replaces it later.
    m_bar->setRange(m_minimum, m_maximum);
    connect(m_form->itemAs<QPushButton>(IDC_DIALOG_CANCEL), &QPushButton::clicked, this,
            [this] { OnCancel(); });
}

bool CProgressDlg::Create()
{
    setModal(false);
    CentreOverOwner(this);
    show();
    repaint();
    return isVisible();
}

void CProgressDlg::SetRange(int a, int b)
{
    // The order of the bounds does not matter: SetRange(100, 0) gives 0..100.
    m_minimum = std::min(a, b);
    m_maximum = std::max(a, b);
    m_bar->setRange(m_minimum, m_maximum);
}

void CProgressDlg::SetPos(int pos)
{
    // A position outside the range is ignored entirely, leaving both the bar and the label
    // unchanged.
    if (pos < m_minimum || pos > m_maximum) return;
    m_bar->setValue(pos);
    // An empty range would divide by zero, so the bar moves but the label keeps its last text.
    if (m_maximum <= m_minimum) return;
    // Widened to 64 bits before multiplying; for the range 0..200 and pos 50 the label shows 25%,
    // and the text changes only when the whole percent changes.
    const int percent = int((qint64(pos) - m_minimum) * 100 / (qint64(m_maximum) - m_minimum));
    if (percent == m_lastPercent) return;
    m_lastPercent = percent;
    m_percent->setText(QStringLiteral("%1%").arg(percent));
}

void CProgressDlg::OnCancel()
{
    // Only the first Cancel reaches the handler.
    if (m_cancelled) return;
    m_cancelled = true;
    if (m_onCancel) m_onCancel();
}

// ---- CSaveAsDlg

CSaveAsDlg::CSaveAsDlg(QWidget* parent) : QDialog(parent)
{
    AssertUiThread();
    m_form = EmbedForm(this, SaveAsTemplate());
    m_combo = m_form->itemAs<QComboBox>(IDC_SAVE_AS_NAME);
    // Limits what the user can type; OnSave still truncates to the dialog text maximum before
    // checking.
    m_combo->lineEdit()->setMaxLength(VYK_MAX_LOCATION_LENGTH);
    // Edits by the user only, as the edit-change notification: text put back by OnEditChange is no edit.
    connect(m_combo->lineEdit(), &QLineEdit::textEdited, this, [this] { OnEditChange(); });
    connect(m_form->itemAs<QPushButton>(IDC_DIALOG_OK), &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_form->itemAs<QPushButton>(IDC_DIALOG_CANCEL), &QPushButton::clicked, this, &QDialog::reject);
}

void CSaveAsDlg::SetNames(const std::vector<QString>& names)
{
    m_names = names;
    FillNames();
}

void CSaveAsDlg::FillNames()
{
    m_combo->clear();
    for (const QString& name : m_names)
        m_combo->addItem(name);
    if (m_names.empty()) return;
    // The newest name is shown selected, so typing replaces it.
    m_combo->setCurrentIndex(0);
    m_combo->lineEdit()->selectAll();
}

int CSaveAsDlg::DoModal()
{
    // Refilled on each run so the list shows m_names again, even after a previous run's edits.
    FillNames();
    CentreOverOwner(this);
    return exec() == QDialog::Accepted ? IDC_DIALOG_OK : IDC_DIALOG_CANCEL;
}

void CSaveAsDlg::OnEditChange()
{
    QLineEdit* edit = m_combo->lineEdit();
    QString text = edit->text();
    // If the character at index 2 is refused, it is reported and removed; a caret at 4 moves to 3,
    // and a caret at or before 2 stays.
    const int invalid = FindInvalidNameChar(text, true);
    if (invalid < 0) return;
    const int caret = edit->cursorPosition();
    const QChar refused = text[invalid];
    showMessage(SaveToDiskCharString(VYK_SAVE_AS_ILLEGAL_CHAR, refused), SaveDialogBoxCaption(),
                MessageButtons::Ok, MessageIcon::Error, this);
    text.remove(invalid, 1);
    edit->setText(text);
    edit->setCursorPosition(caret > invalid ? caret - 1 : caret);
}

void CSaveAsDlg::OnSave()
{
    // The typed text, which need not be a list item, is truncated and sanitised before the check;
    // m_name changes only when the check passes, so a refused name keeps the dialog open.
    const QString name = SanitizeStoreName(Truncated(m_combo->currentText()));
    QString description;
    if (FAILED(CheckLocationName(FACILITY_VYK_SAVERS, name, nullptr, &description))) {
        showMessage(description, SaveDialogBoxCaption(), MessageButtons::Ok, MessageIcon::Error, this);
        return;
    }
    m_name = name;
    accept();
}

// ---- CTextDlg

CTextDlg::CTextDlg(Validator validator, QWidget* parent) : QDialog(parent), m_validator(std::move(validator))
{
    AssertUiThread();
    m_form = EmbedForm(this, TextDialogTemplate());
    m_edit = m_form->itemAs<QLineEdit>(IDC_TEXT_EDIT);
    connect(m_form->itemAs<QPushButton>(IDC_DIALOG_OK), &QPushButton::clicked, this, [this] { OnOk(); });
    connect(m_form->itemAs<QPushButton>(IDC_DIALOG_CANCEL), &QPushButton::clicked, this, &QDialog::reject);
}

void CTextDlg::SetTexts(const QString& title, const QString& prompt, const QString& text)
{
    // Empty arguments keep the template's caption and prompt and the edit's current text.
    if (!title.isEmpty()) setWindowTitle(title);
    if (!prompt.isEmpty()) m_form->itemAs<QLabel>(IDC_TEXT_PROMPT)->setText(prompt);
    if (!text.isEmpty()) m_edit->setText(text);
}

int CTextDlg::DoModal()
{
    CentreOverOwner(this);
    return exec() == QDialog::Accepted ? IDC_DIALOG_OK : IDC_DIALOG_CANCEL;
}

void CTextDlg::OnOk()
{
    // Stored before validation, so m_text holds the last attempt even when the dialog stays open.
    m_text = Truncated(m_edit->text());
    QString message;
    // Without a validator any text is accepted; a refusal with no message keeps the dialog open
    // without a word.
    if (!m_validator || m_validator(m_text, message)) {
        accept();
        return;
    }
    if (!message.isEmpty())
        showMessage(message, SaveDialogBoxCaption(), MessageButtons::Ok, MessageIcon::Warning, this);
}
