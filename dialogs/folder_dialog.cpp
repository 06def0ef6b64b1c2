/*
 * Implements the folder picker. The constructor builds the form from a static template, supplies a
 * CFolderTreeCtrl for the tree item and wires OK, Cancel and the tree's selection change. On first
 * show the tree is filled and the trimmed start path is selected. After that, each choice of a
 * file-system folder updates the result path and the path line and enables OK. The caller sets the
 * start path before DoModal and reads ResultPath afterwards.
 */
#include "dialogs/folder_dialog.h"

#include "platform/ui/dialog_form.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using platform::ui::DialogForm;
using platform::ui::DialogItem;
using platform::ui::DialogItemKind;
using platform::ui::DialogTemplate;
using platform::ui::ItemStyleDisabled;
using platform::ui::ItemStyleTabStop;

namespace dialogs {

namespace {

// The form's factory compares an item's class name with this one to decide when to create the tree
// widget.
constexpr char kTreeClass[] = "SysTreeView32";

// Template 2000.
const DialogTemplate& FolderDialogTemplate()
{
    static const DialogTemplate dialog{
        QString(),
        QStringLiteral("MS Sans Serif"),
        8,
        QSize(172, 202),
        {
            {-1, DialogItemKind::Label, QStringLiteral("&Folders/Drives"), 0, QRect(7, 7, 66, 8), {}},
            {IDC_FOLDER_TREE, DialogItemKind::Custom, QStringLiteral("Tree1"), ItemStyleTabStop,
             QRect(11, 18, 148, 141), QString::fromLatin1(kTreeClass)},
            {IDC_FOLDER_PATH_LINE, DialogItemKind::Label, QString(), 0, QRect(11, 161, 148, 11), {}},
            {IDC_FOLDER_OK,
             DialogItemKind::DefaultPushButton,
             QStringLiteral("OK"),
             ItemStyleTabStop | ItemStyleDisabled,
             QRect(27, 181, 50, 14),
             {}},
            {IDC_FOLDER_CANCEL,
             DialogItemKind::PushButton,
             QStringLiteral("Cancel"),
             ItemStyleTabStop,
             QRect(93, 181, 50, 14),
             {}},
        },
    };
    return dialog;
}

// These characters are cut only at the right end. At the left, trimFolderStartPath cuts white
// space.
bool IsRightTrimmed(QChar c)
{
    return c == u'\\' || c == u'/' || c == u' ' || c == u'\n' || c == u'\t';
}

} // namespace

// Example: "  /home/u/ \n" loses its two leading blanks and its trailing "/", " " and "\n", giving
// "/home/u".
QString trimFolderStartPath(const QString& path)
{
    qsizetype begin = 0;
    while (begin < path.size() && path[begin].isSpace())
        ++begin;
    qsizetype end = path.size();
    while (end > begin && IsRightTrimmed(path[end - 1]))
        --end;
    // A path made only of slashes and blanks, such as "  / " or "///", trims to nothing. Its first
    // kept character is "/", so it returns "/" instead of an empty string.
    if (end == begin && begin < path.size() && path[begin] == u'/') return QStringLiteral("/");
    return path.mid(begin, end - begin);
}

CFolderDlg::CFolderDlg(QString title, std::uint32_t treeFlags, QWidget* parent)
    : CFolderDlg(std::move(title), treeFlags, platform::shell::FolderNamespace(), parent)
{
}

CFolderDlg::CFolderDlg(QString title, std::uint32_t treeFlags, platform::shell::FolderNamespace folders,
                       QWidget* parent)
    : QDialog(parent), m_title(std::move(title)), m_treeFlags(treeFlags)
{
    // Every item whose class name is not the tree class gets nullptr from this factory.
    auto factory = [&folders](const DialogItem& item, QWidget* itemParent) -> QWidget* {
        if (item.className != QLatin1String(kTreeClass)) return nullptr;
        return new CFolderTreeCtrl(std::move(folders), itemParent);
    };
    m_form = new DialogForm(FolderDialogTemplate(), this, factory);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
    // The form fills the dialog with no margins, and the dialog is fixed at the form's size.
    setFixedSize(m_form->size());
    // m_tree, m_ok and m_pathLine are used later without checks, so the template must contain
    // these three items.
    m_tree = dynamic_cast<CFolderTreeCtrl*>(m_form->item(IDC_FOLDER_TREE));
    m_ok = m_form->itemAs<QPushButton>(IDC_FOLDER_OK);
    m_pathLine = m_form->itemAs<QLabel>(IDC_FOLDER_PATH_LINE);
    m_pathLine->setWordWrap(false);
    m_pathLine->setTextFormat(Qt::PlainText);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    if (auto* cancel = m_form->itemAs<QPushButton>(IDC_FOLDER_CANCEL))
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelChanged(); });
}

int CFolderDlg::DoModal()
{
    // Any result other than Accepted, including closing the window, is reported as Cancel.
    return exec() == QDialog::Accepted ? IDC_FOLDER_OK : IDC_FOLDER_CANCEL;
}

void CFolderDlg::showEvent(QShowEvent* event)
{
    // The flag limits set-up to the first show. Hiding and showing the dialog again keeps the
    // user's selection.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CFolderDlg::OnInitDialog()
{
    setWindowTitle(m_title);
    // The tree is filled with the caller's flags before the start path is looked up in it.
    m_tree->Fill(m_treeFlags);
    const QString start = trimFolderStartPath(m_startPath);
    // An empty start path, or one the tree cannot select, leaves OK disabled and the path line
    // empty until the user picks a folder.
    if (!start.isEmpty() && m_tree->SelectPath(start)) {
        ShowResult(start);
        m_ok->setEnabled(true);
        return;
    }
    m_ok->setEnabled(false);
}

// A choice that is not a folder of the file system (a root) changes nothing.
void CFolderDlg::OnSelChanged()
{
    QString path;
    // An earlier folder therefore stays in ResultPath, and OK stays enabled for it.
    if (!m_tree->GetSelectedPath(path)) return;
    ShowResult(path);
    m_ok->setEnabled(true);
}

void CFolderDlg::ShowResult(const QString& path)
{
    // ResultPath and the visible path line are set only here, together, so the caller reads after
    // OK what the user last saw.
    m_resultPath = path;
    m_pathLine->setText(path);
}

} // namespace dialogs
