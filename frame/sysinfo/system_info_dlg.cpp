/*
 * Builds the System Information dialog from a dialog template written in code. The factory handed
 * to DialogForm makes only the list item, a two-column QTreeWidget. SetReport splits each line
 * into parallel item and description lists, and FillList copies them into the widget: at once when
 * the dialog is visible, otherwise at its next show, tracked by m_filled. Copy joins the stored
 * lists, not the widget's rows, and passes the text to a replaceable writer that reports whether
 * the clipboard took it.
 */
#include "frame/sysinfo/system_info_dlg.h"

#include "frame/resources/frame_strings.h"
#include "platform/ui/dialog_form.h"
#include "shared/errors/error_box.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

using platform::ui::DialogItem;
using platform::ui::DialogItemKind;

namespace {

platform::ui::DialogTemplate SystemInfoTemplate()
{
    platform::ui::DialogTemplate dialog;
    dialog.caption = QStringLiteral("System Information");
    dialog.fontFace = QStringLiteral("MS Sans Serif");
    dialog.pointSize = 8;
    dialog.size = QSize(290, 255);
    dialog.items = {
        {IDC_SYSTEM_INFO_LIST, DialogItemKind::Custom, QString(), 0, QRect(7, 7, 276, 219),
         QStringLiteral("SysListView32")},
        {1, DialogItemKind::DefaultPushButton, QStringLiteral("OK"), 0, QRect(87, 234, 50, 14), {}},
        {IDC_SYSTEM_INFO_COPY,
         DialogItemKind::PushButton,
         QStringLiteral("&Copy"),
         0,
         QRect(153, 234, 50, 14),
         {}},
    };
    return dialog;
}

QString withoutTrailingBlanks(QString text)
{
    qsizetype end = text.size();
    // Only tab, blank and line feed are stripped. A carriage return stops the loop, so "8 MB\r\n"
    // keeps "8 MB\r".
    while (end > 0 && QStringLiteral("\t \n").contains(text[end - 1]))
        --end;
    text.truncate(end);
    return text;
}

bool writeToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    // The text is read back to confirm the clipboard took it; no clipboard, or a different text
    // read back, counts as refused.
    return clipboard->text() == text;
}

} // namespace

CSystemInfoDlg::CSystemInfoDlg(QWidget* parent) : QDialog(parent), m_writeClipboard(&writeToClipboard)
{
    InitFrameStrings();
    const auto makeList = [this](const DialogItem& item, QWidget* formParent) -> QWidget* {
        // Returns null for every item other than the list.
        if (item.id != IDC_SYSTEM_INFO_LIST) return nullptr;
        // m_list is set here while DialogForm is being built; FillList and List() rely on it
        // afterwards.
        m_list = new QTreeWidget(formParent);
        m_list->setRootIsDecorated(false);
        m_list->setSortingEnabled(false);
        m_list->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Description")});
        m_list->header()->setSectionsClickable(false);
        return m_list;
    };
    m_form = new platform::ui::DialogForm(SystemInfoTemplate(), this, makeList);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
    setWindowTitle(m_form->dialogTemplate().caption);
    setFixedSize(m_form->size());
    // Item 1 is the template's default OK button, which accepts the dialog.
    if (auto* ok = m_form->itemAs<QAbstractButton>(1))
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    if (auto* copy = m_form->itemAs<QAbstractButton>(IDC_SYSTEM_INFO_COPY))
        connect(copy, &QAbstractButton::clicked, this, [this] { OnCopy(); });
}

void CSystemInfoDlg::SetReport(const platform::SafeArray& lines)
{
    QStringList texts;
    // Indexes are counted from the array's lower bound. An element that cannot be read or turned
    // into a string is skipped without notice, so the dialog may hold fewer rows than the array.
    for (ULONG i = 0; i < lines.count(); ++i) {
        Variant line;
        if (SUCCEEDED(lines.getElement(lines.lowerBound() + LONG(i), &line)) &&
            SUCCEEDED(line.changeType(VT_BSTR)))
            texts << line.bstrVal();
    }
    SetReport(texts);
}

void CSystemInfoDlg::SetReport(const QStringList& lines)
{
    // Both lists are rebuilt together and stay the same length, which FillList and CopyText index
    // in step.
    m_items.clear();
    m_descriptions.clear();
    for (const QString& line : lines) {
        const qsizetype tab = line.indexOf(u'\t');
        m_items << (tab < 0 ? line : line.left(tab));
        // "Memory\t8 MB  " becomes the item "Memory" and the description "8 MB"; any further tabs
        // stay in the description.
        m_descriptions << (tab < 0 ? QString() : withoutTrailingBlanks(line.mid(tab + 1)));
    }
    m_filled = false;
    // A hidden dialog is filled later by showEvent, so a report set before showing costs nothing
    // twice.
    if (isVisible()) FillList();
}

void CSystemInfoDlg::showEvent(QShowEvent* event)
{
    if (!m_filled) FillList();
    QDialog::showEvent(event);
}

void CSystemInfoDlg::FillList()
{
    m_filled = true;
    m_list->clear();
    const QFontMetrics metrics(m_list->font());
    int itemWidth = std::max(200, metrics.horizontalAdvance(QStringLiteral("Item")) + 15);
    int descriptionWidth = std::max(180, metrics.horizontalAdvance(QStringLiteral("Description")) + 15);
    // The header-based defaults apply only to an empty list; otherwise the columns start at 0 and
    // grow to fit the widest text.
    if (!m_items.isEmpty()) itemWidth = descriptionWidth = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        new QTreeWidgetItem(m_list, {m_items[i], m_descriptions[i]});
        // Padding is 10 pixels for items and 20 for descriptions: an item 60 pixels wide gives a
        // column at least 70 wide.
        itemWidth = std::max(itemWidth, metrics.horizontalAdvance(m_items[i]) + 10);
        descriptionWidth = std::max(descriptionWidth, metrics.horizontalAdvance(m_descriptions[i]) + 20);
    }
    m_list->setColumnWidth(0, itemWidth);
    m_list->setColumnWidth(1, descriptionWidth);
}

QString CSystemInfoDlg::CopyText() const
{
    QString text;
    for (qsizetype i = 0; i < m_items.size(); ++i)
        text += m_items[i] + u'\t' + m_descriptions[i] + QStringLiteral("\r\n");
    return text;
}

void CSystemInfoDlg::OnCopy()
{
    // The writer defaults to writeToClipboard and can be replaced through SetClipboardWriter; only
    // a false return shows the error box.
    if (m_writeClipboard(CopyText())) return;
    ShowErrorMessage(IDS_CLIPBOARD_FAILED, MakeVykError(FACILITY_VYK_FRAME, WORD(ERROR_CLIPBOARD_NOT_OPEN)),
                     this);
}

int CSystemInfoDlg::DoModal()
{
    // Returns exec()'s result, the QDialog code of accept or reject.
    return exec();
}
