// The thread rule of the desktop services: they are created, called and deliver on the UI thread (the
// thread of the Qt application object).
#pragma once

#include <QCoreApplication>
#include <QThread>

namespace platform::desktop_detail {

inline bool onUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace platform::desktop_detail

#define VYK_ASSERT_UI_THREAD()                                                                               \
    Q_ASSERT_X(::platform::desktop_detail::onUiThread(), Q_FUNC_INFO, "desktop services run on the UI thread")
