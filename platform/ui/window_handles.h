// Window handles as numbers: where the components' interfaces pass a window as a `long` (an owner for a
// modal dialog), the number stands for a widget in a table of this process. Numbers are never reused, so a
// handle whose widget is gone maps to none. 0 is no window.
//
// Thread rule: the table is used on the UI thread (asserted), as the widgets it holds.
#pragma once

class QWidget;

namespace platform::ui {

// The handle of a widget (the same number every time for the same widget); 0 for null.
long windowHandleOf(QWidget* widget);
// The widget of a handle; null for 0, an unknown number or a widget that is gone.
QWidget* widgetOfHandle(long handle);

} // namespace platform::ui
