// What the FTP library's property pages share: list and combo boxes that keep their entries sorted without
// regard to case (an entry equal to others goes after them), list entries that hold a reference on an object
// until they are deleted (also with their list), the exact whole-text search without regard to case, and the
// pages' common template items.
//
// Thread rule: widgets, made and used on the UI thread (the pages and the dialog that hold them assert it).
#pragma once

#include "platform/com/com_ptr.h"
#include "platform/ui/dialog_template.h"

#include <QComboBox>
#include <QListWidget>

namespace ftp {

// The class names of the pages' custom template items.
inline const QString listBoxClass = QStringLiteral("ListBox");
inline const QString comboBoxClass = QStringLiteral("ComboBox");

// A sorted list (single selection) for a ListBox item, an editable sorted drop-down combo for a ComboBox
// item; null for the kind's standard widget.
QWidget* makePageItem(const platform::ui::DialogItem& item, QWidget* parent);

// A list entry holding a reference on its object.
template <class Object> class HeldItem final : public QListWidgetItem {
public:
    HeldItem(const QString& text, Object* object) : QListWidgetItem(text), m_object(object) {}
    Object* object() const { return m_object.get(); }
    void setObject(Object* object) { m_object = ComPtr<Object>(object); }

private:
    ComPtr<Object> m_object;
};

// Inserts an entry at its sorted place and gives its row.
int insertSorted(QListWidget& list, QListWidgetItem* item);
// Adds a text to a combo's list at its sorted place (texts already there are added again).
void insertSorted(QComboBox& combo, const QString& text);
// The row whose whole text equals `text` without regard to case, or -1.
int findExact(const QListWidget& list, const QString& text);
// The selected row, or -1.
int selectedRow(const QListWidget& list);

// The object the entry at a row holds (null when the row holds none).
template <class Object> Object* heldObject(const QListWidget& list, int row)
{
    auto* item = row >= 0 ? dynamic_cast<HeldItem<Object>*>(list.item(row)) : nullptr;
    return item ? item->object() : nullptr;
}

} // namespace ftp
