/*
 * Registers each custom event type once, on first use, and sends the events synchronously. A
 * button press climbs the parent chain until some widget accepts it. An Enter query goes only to
 * the page.
 */
#include "platform/ui/page_events.h"

#include <QCoreApplication>
#include <QWidget>

namespace platform::ui {

QEvent::Type PressFrameButtonEvent::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QEvent::Type EnterCommandQuery::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool pressFrameButton(QWidget* page, FrameButton button)
{
    for (QWidget* ancestor = page ? page->parentWidget() : nullptr; ancestor;
         ancestor = ancestor->parentWidget()) {
        // A fresh event for each ancestor starts out ignored, so one receiver's acceptance never
        // carries over to the next.
        PressFrameButtonEvent press(button);
        QCoreApplication::sendEvent(ancestor, &press);
        if (press.isAccepted()) return true;
    }
    return false;
}

std::optional<int> queryEnterCommand(QWidget* page)
{
    if (!page) return std::nullopt;
    EnterCommandQuery query;
    QCoreApplication::sendEvent(page, &query);
    return query.command();
}

} // namespace platform::ui
