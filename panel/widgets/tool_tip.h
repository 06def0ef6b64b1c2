// Tool texts of the widgets by string id: the widget's own QWidget tool tip (Qt shows it over disabled
// widgets too), its text looked up in the owner's string table. UI thread only.
#pragma once

// moc cannot read the C++20 library headers that the integer names bring in.
#ifndef Q_MOC_RUN
#include "platform/base/types.h"
#endif

#include <QString>

#include <functional>

class QWidget;

// Where tool texts come from: the owner module's string table. Without a source the tool tip is the id.
void setToolTipTextSource(std::function<QString(UINT id)> source);

// The tool-tip mix-in of every widget: remembers the text id and shows its text as the widget's tool tip.
class CVYKToolTipAddition {
public:
    explicit CVYKToolTipAddition(QWidget* widget) : m_widget(widget) {}
    // Shows the text of `idText`; id 0 only forgets the id and leaves the shown tip alone.
    void SetToolTipText(UINT idText);
    UINT GetToolTipText() const { return m_idText; }

private:
    QWidget* m_widget;
    UINT m_idText = 0;
};
