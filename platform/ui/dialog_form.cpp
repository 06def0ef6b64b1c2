#include "platform/ui/dialog_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>
#include <climits>

namespace platform::ui {

namespace {

// Items without an id of their own (static texts and frames) share these.
bool isSharedId(int id)
{
    return id == -1 || id == 0xFFFF;
}

// A group box as templates place it: the frame's top edge runs half a text line below the item's top with the
// title over it, so that items placed inside the rectangle (a line below its top) lie inside the frame.
class TemplateGroupBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        // An etched frame of its own: the style's group box frame keeps a title line above itself.
        qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette(), true, 1, 0);
        if (title().isEmpty()) return;
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
        const int indent = metrics.averageCharWidth();
        const QRect text = style()->itemTextRect(
            metrics, QRect(indent, 0, width() - 2 * indent, metrics.height()), flags, isEnabled(), title());
        painter.fillRect(text.adjusted(-2, 0, 2, 0), palette().brush(backgroundRole()));
        style()->drawItemText(&painter, text, flags, palette(), isEnabled(), title(), foregroundRole());
    }
};

} // namespace

DialogForm::DialogForm(DialogTemplate dialog, QWidget* parent, const ItemFactory& factory)
    : QWidget(parent), m_template(std::move(dialog)), m_metrics(m_template)
{
    setFont(m_metrics.font());
    setFixedSize(m_metrics.pixelSize());
    setWindowTitle(m_template.caption);
    std::vector<std::pair<const DialogItem*, QPointer<QWidget>>> made;
    for (const DialogItem& entry : m_template.items) {
        QWidget* widget = makeItem(entry, factory);
        if (!widget) continue;
        made.emplace_back(&entry, widget);
        const bool joinedSpin = entry.kind == DialogItemKind::UpDown && qobject_cast<QSpinBox*>(widget);
        if (!joinedSpin) widget->setGeometry(placedRect(entry, *widget));
        widget->setObjectName(QStringLiteral("item%1").arg(entry.id));
        widget->setFocusPolicy((entry.styles & ItemStyleTabStop) ? Qt::StrongFocus : widget->focusPolicy());
        widget->setEnabled(!(entry.styles & ItemStyleDisabled));
        widget->setVisible(!(entry.styles & ItemStyleHidden));
        Q_ASSERT_X(isSharedId(entry.id) || !m_items.contains(entry.id), Q_FUNC_INFO,
                   "two items of a template share an id: the later one would hide the first from item()");
        m_items[entry.id] = widget;
        m_previous = &entry;
    }
    m_previous = nullptr;
    joinLabelsToBuddies(made);
    widenCutTexts(made);
}

// A combo box's rectangle is its box with the list dropped: closed, it is as tall as its font makes it.
QRect DialogForm::placedRect(const DialogItem& entry, const QWidget& widget) const
{
    QRect rect = m_metrics.itemRect(entry);
    if (auto* combo = qobject_cast<const QComboBox*>(&widget)) rect.setHeight(combo->sizeHint().height());
    return rect;
}

namespace {

// A label, check box or radio button of the kind's own class (not an owner's class): its text is all it
// shows.
bool showsTextAlone(const DialogItem& entry, const QWidget& widget)
{
    const QMetaObject* made = widget.metaObject();
    switch (entry.kind) {
    case DialogItemKind::Label:
        return made == &QLabel::staticMetaObject;
    case DialogItemKind::CheckBox:
        return made == &QCheckBox::staticMetaObject;
    case DialogItemKind::RadioButton:
        return made == &QRadioButton::staticMetaObject;
    default:
        return false;
    }
}

} // namespace

// Templates were measured with another face: a text its rectangle would cut grows to the right, up to the
// next item beside it, the inner edge of an item around it (as far in as the text is) or the form's edge.
void DialogForm::widenCutTexts(const std::vector<std::pair<const DialogItem*, QPointer<QWidget>>>& made)
{
    for (const auto& [entry, widget] : made) {
        if (!widget || !showsTextAlone(*entry, *widget)) continue;
        const QRect rect = widget->geometry();
        const int needed = widget->sizeHint().width();
        if (needed <= rect.width()) continue;
        int right = width();
        for (const auto& [unused, other] : made) {
            if (!other || other == widget) continue;
            const QRect around = other->geometry();
            if (around.contains(rect))
                right = std::min(right, around.right() + 1 - (rect.left() - around.left()));
            else if (around.left() > rect.left() && around.top() <= rect.bottom() &&
                     around.bottom() >= rect.top())
                right = std::min(right, around.left());
        }
        widget->resize(std::max(rect.width(), std::min(needed, right - rect.left())), rect.height());
    }
}

QString DialogForm::withoutMnemonics(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == u'&') {
            out += u'&';
            ++i;
        }
    }
    return out;
}

// A label's "&x" moves the focus to the next item that takes the focus, as the template orders them; "&&" is
// an ampersand. A label with no such item after it shows its text without the marks.
void DialogForm::joinLabelsToBuddies(const std::vector<std::pair<const DialogItem*, QPointer<QWidget>>>& made)
{
    for (std::size_t i = 0; i < made.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(made[i].second.data());
        if (!label || made[i].first->kind != DialogItemKind::Label) continue;
        QWidget* buddy = nullptr;
        for (std::size_t j = i + 1; j < made.size() && !buddy; ++j) {
            if (!(made[j].first->styles & ItemStyleTabStop)) continue;
            buddy = made[j].second ? made[j].second.data() : item(made[j].first->id); // an edit became a spin
        }
        if (buddy)
            label->setBuddy(buddy);
        else
            label->setText(withoutMnemonics(label->text()));
    }
}

QWidget* DialogForm::item(int id) const
{
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second;
}

QButtonGroup* DialogForm::radioGroupOf(int id) const
{
    const auto found = m_radioGroups.find(id);
    return found == m_radioGroups.end() ? nullptr : found->second;
}

QWidget* DialogForm::makeItem(const DialogItem& entry, const ItemFactory& factory)
{
    if (factory) {
        if (QWidget* own = factory(entry, this)) return own;
    }
    return makeStandardItem(entry);
}

QWidget* DialogForm::makeStandardItem(const DialogItem& entry)
{
    switch (entry.kind) {
    case DialogItemKind::PushButton:
    case DialogItemKind::DefaultPushButton: {
        auto* button = new QPushButton(entry.text, this);
        button->setDefault(entry.kind == DialogItemKind::DefaultPushButton);
        return button;
    }
    case DialogItemKind::CheckBox:
        return new QCheckBox(entry.text, this);
    case DialogItemKind::RadioButton: {
        auto* radio = new QRadioButton(entry.text, this);
        if (!m_currentRadioGroup || (entry.styles & ItemStyleGroup)) {
            m_currentRadioGroup = new QButtonGroup(this);
            m_currentRadioGroup->setExclusive(true);
        }
        m_currentRadioGroup->addButton(radio, entry.id);
        m_radioGroups[entry.id] = m_currentRadioGroup;
        return radio;
    }
    case DialogItemKind::GroupBox:
        return new TemplateGroupBox(entry.text, this);
    case DialogItemKind::Label:
        return new QLabel(entry.text, this);
    case DialogItemKind::Edit: {
        auto* edit = new QLineEdit(entry.text, this);
        if (entry.styles & ItemStyleNumber) edit->setValidator(new QIntValidator(0, INT_MAX, edit));
        return edit;
    }
    case DialogItemKind::UpDown:
        return spinOverPreviousEdit(entry);
    case DialogItemKind::Custom:
        return new QWidget(this);
    }
    return nullptr;
}

QWidget* DialogForm::spinOverPreviousEdit(const DialogItem& entry)
{
    if (!m_previous || m_previous->kind != DialogItemKind::Edit) return new QWidget(this);
    auto* edit = qobject_cast<QLineEdit*>(item(m_previous->id));
    if (!edit) return nullptr; // the owner made its own edit; the up-down has nothing to join
    auto* spin = new QSpinBox(this);
    spin->setGeometry(m_metrics.itemRect(*m_previous).united(m_metrics.itemRect(entry)));
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spin->setObjectName(edit->objectName());
    spin->setEnabled(edit->isEnabled());
    m_items[m_previous->id] = spin;
    delete edit;
    return spin;
}

} // namespace platform::ui
