/*
 * Keeps one process-wide id-to-text lookup and applies it when a widget's text id is set.
 */
#include "panel/widgets/tool_tip.h"

#include <QWidget>

namespace {

std::function<QString(UINT)>& textSource()
{
    // The source is a function-local static, created on first use.
    static std::function<QString(UINT)> source;
    return source;
}

} // namespace

void setToolTipTextSource(std::function<QString(UINT id)> source)
{
    textSource() = std::move(source);
}

void CVYKToolTipAddition::SetToolTipText(UINT idText)
{
    m_idText = idText;
    if (idText == 0) return;
    const auto& source = textSource();
    m_widget->setToolTip(source ? source(idText) : QString::number(idText));
}
