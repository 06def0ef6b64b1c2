// Mouse events with keyboard modifiers for the slider tests (QTest's moves leave the modifiers out).
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace fixtures {

// The event is sent synchronously, so the widget has handled it before the helper returns. The
// changed button is NoButton for a move and the left button otherwise, while held gives the
// buttons down after the event.
inline void mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons held,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, held, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
}
inline void press(QWidget& w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, m);
}
inline void drag(QWidget& w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    mouse(w, QEvent::MouseMove, at, Qt::LeftButton, m);
}
// Hovering holds no button, which is how the hover test tells a hover apart from a drag.
inline void hoverTo(QWidget& w, QPoint at)
{
    mouse(w, QEvent::MouseMove, at, Qt::NoButton);
}
// The left button is no longer held after a release, so the held set is empty.
inline void release(QWidget& w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton, m);
}

} // namespace fixtures
