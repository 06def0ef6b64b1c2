// A widget laid out from a dialog template: one child per item at its rectangle in pixels, in the template's
// font, at the template's fixed size. Items are found by id. A combo box's rectangle holds its dropped list:
// the box itself takes its closed height. A label, check box or radio button whose text the rectangle would
// cut (the template was measured with another face) grows to the right as far as the next item beside it, the
// item around it or the form's edge allows.
//
// Ids are unique but for -1 and 0xFFFF, which static items share (asserted).
//
// Standard widgets per kind: push buttons, check boxes and radio buttons (each group exclusive), group boxes
// (the frame's top edge half a line below the item's top, the title on it), labels (a label's "&" marks the
// key that moves the focus to the next item taking the focus, its buddy; "&&" is an ampersand), line edits.
// An up-down item turns the edit just before it into a QSpinBox over both rectangles; both ids then name the
// spin box. Owners put their own classes on items with a factory, asked
// first for every item; a custom item that the factory does not make is an empty placeholder widget.
//
// Thread rule: made and used on the UI thread, as every widget.
#pragma once

#include "platform/ui/dialog_template.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class QButtonGroup;
class QRadioButton;

namespace platform::ui {

class DialogForm : public QWidget {
    Q_OBJECT
public:
    // Makes the owner's widget for an item, a child of `parent`; null to take the kind's standard widget.
    using ItemFactory = std::function<QWidget*(const DialogItem& item, QWidget* parent)>;

    explicit DialogForm(DialogTemplate dialog, QWidget* parent = nullptr, const ItemFactory& factory = {});

    const DialogTemplate& dialogTemplate() const { return m_template; }
    const TemplateMetrics& metrics() const { return m_metrics; }

    // The widget of item `id`, or null.
    QWidget* item(int id) const;
    template <class W> W* itemAs(int id) const { return qobject_cast<W*>(item(id)); }
    // The exclusive group a radio item belongs to, or null.
    QButtonGroup* radioGroupOf(int id) const;
    // A label's text as shown without a buddy: "&x" is "x", "&&" is "&".
    static QString withoutMnemonics(const QString& text);

private:
    QWidget* makeItem(const DialogItem& entry, const ItemFactory& factory);
    QWidget* makeStandardItem(const DialogItem& entry);
    QWidget* spinOverPreviousEdit(const DialogItem& entry);
    QRect placedRect(const DialogItem& entry, const QWidget& widget) const;
    void joinLabelsToBuddies(const std::vector<std::pair<const DialogItem*, QPointer<QWidget>>>& made);
    void widenCutTexts(const std::vector<std::pair<const DialogItem*, QPointer<QWidget>>>& made);

    DialogTemplate m_template;
    TemplateMetrics m_metrics;
    std::map<int, QWidget*> m_items;
    std::map<int, QButtonGroup*> m_radioGroups;
    QButtonGroup* m_currentRadioGroup = nullptr;
    const DialogItem* m_previous = nullptr;
};

} // namespace platform::ui
