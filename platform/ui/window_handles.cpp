/*
 * Gives widgets stable numeric handles and maps the numbers back to widgets. Each widget's number
 * is stored as a dynamic property on the widget, so repeated calls return the same number. Numbers
 * come from a counter that only grows, and the table maps each number to a guarded pointer. Each
 * entry is erased when its widget is destroyed.
 */
#include "platform/ui/window_handles.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <unordered_map>

namespace platform::ui {

namespace {

const char* const handleProperty = "vykWindowHandle";

struct HandleTable {
    // Starts at 1, so 0 stays free to mean no window.
    long next = 1;
    std::unordered_map<long, QPointer<QWidget>> widgets;
};

HandleTable& table()
{
    Q_ASSERT_X(!QCoreApplication::instance() ||
                   QThread::currentThread() == QCoreApplication::instance()->thread(),
               "window handles", "used off the UI thread");
    static HandleTable handles;
    return handles;
}

} // namespace

long windowHandleOf(QWidget* widget)
{
    if (!widget) return 0;
    HandleTable& handles = table();
    const QVariant known = widget->property(handleProperty);
    // A widget that already carries the property returns its stored number without touching the
    // table.
    if (known.isValid()) return known.value<long>();
    const long handle = handles.next++;
    handles.widgets.emplace(handle, widget);
    widget->setProperty(handleProperty, QVariant::fromValue(handle));
    // The entry goes with the widget, so the table does not grow with every dialog ever shown.
    QObject::connect(widget, &QObject::destroyed, [handle] { table().widgets.erase(handle); });
    return handle;
}

QWidget* widgetOfHandle(long handle)
{
    HandleTable& handles = table();
    const auto found = handles.widgets.find(handle);
    // A number that was erased, never issued, or whose guarded widget is gone gives null.
    return found == handles.widgets.end() ? nullptr : found->second.data();
}

} // namespace platform::ui
