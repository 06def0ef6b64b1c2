/*
 * Builds the pages' custom list and combo widgets, and keeps their entries in case-insensitive
 * order. Both insertSorted overloads walk from row 0 past every entry the new text does not sort
 * before. An entry equal to existing ones, ignoring case, therefore lands after them. findExact
 * and selectedRow give -1 when nothing matches.
 */
#include "ftp/sites/page_lists.h"

#include <QLineEdit>

namespace ftp {

namespace {

bool sortsBefore(const QString& a, const QString& b)
{
    // "bob" and "Bob" compare equal here, so neither sorts before the other.
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

QWidget* makePageItem(const platform::ui::DialogItem& item, QWidget* parent)
{
    if (item.className == listBoxClass) {
        auto* list = new QListWidget(parent);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        return list;
    }
    if (item.className == comboBoxClass) {
        auto* combo = new QComboBox(parent);
        // The combo is editable, but typed text adds no entry and no completer is set, so its list
        // grows only through insertSorted.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        return combo;
    }
    return nullptr;
}

int insertSorted(QListWidget& list, QListWidgetItem* item)
{
    int row = 0;
    // Take the entries "a", "B", "c" and insert "b". The scan passes "a", then passes "B" because
    // "b" does not sort before it, and stops at "c", giving row 2.
    while (row < list.count() && !sortsBefore(item->text(), list.item(row)->text()))
        ++row;
    list.insertItem(row, item);
    return row;
}

void insertSorted(QComboBox& combo, const QString& text)
{
    int row = 0;
    while (row < combo.count() && !sortsBefore(text, combo.itemText(row)))
        ++row;
    // Inserting must leave what the edit field shows as it was.
    const QString shown = combo.lineEdit() ? combo.lineEdit()->text() : QString();
    combo.insertItem(row, text);
    if (combo.lineEdit()) combo.lineEdit()->setText(shown);
}

int findExact(const QListWidget& list, const QString& text)
{
    for (int row = 0; row < list.count(); ++row) {
        if (QString::compare(list.item(row)->text(), text, Qt::CaseInsensitive) == 0) return row;
    }
    return -1;
}

int selectedRow(const QListWidget& list)
{
    const QList<QListWidgetItem*> selected = list.selectedItems();
    // With the single selection that makePageItem sets, the front item is the only selected one.
    return selected.isEmpty() ? -1 : list.row(selected.front());
}

} // namespace ftp
