/*
 * Implements PowerEvents over the login manager with two LogindInhibitor children on the same bus:
 * one holds a "sleep" delay lock, the other a "sleep" block lock. Setting a suspend handler
 * subscribes to PrepareForSleep and asks for the delay lock. Each PrepareForSleep(true) runs the
 * handler and then lets the delay go, so the system sleeps only after the handler returns;
 * PrepareForSleep(false) takes the delay again. Blocking is separate: it only takes or drops the
 * block lock and never subscribes. Availability is read from the bus and from both inhibitors'
 * failure flags.
 */
#include "platform/desktop/logind_power_events.h"

#include "platform/desktop/logind_inhibitor.h"
#include "platform/desktop/ui_thread.h"

#include <QCoreApplication>

namespace platform {
namespace {
const QString sleepDelayReason = QStringLiteral("Stopping recordings before the system sleeps");
}

// The inhibitors are given bus_ rather than bus, because bus has already been moved into bus_.
// This works because members are initialised in declaration order and bus_ is declared before
// sleepDelay_ and sleepBlock_. Making this object their parent ties their lifetime to the service.
LogindPowerEvents::LogindPowerEvents(QDBusConnection bus)
    : bus_(std::move(bus)),
      sleepDelay_(new LogindInhibitor(bus_, QStringLiteral("sleep"), QStringLiteral("delay"), this)),
      sleepBlock_(new LogindInhibitor(bus_, QStringLiteral("sleep"), QStringLiteral("block"), this))
{
    VYK_ASSERT_UI_THREAD();
}

LogindPowerEvents::~LogindPowerEvents()
{
    // Only a connect that succeeded is undone. The check on the application instance skips the bus
    // call once the application object is gone.
    if (subscribed_ && QCoreApplication::instance())
        bus_.disconnect(logindService, logindPath, logindManagerInterface, QStringLiteral("PrepareForSleep"),
                        this, SLOT(onPrepareForSleep(bool)));
}

bool LogindPowerEvents::available() const
{
    // Can turn from true to false after a call: an inhibitor whose asynchronous answer failed
    // makes it false, as the test without a login manager waits for.
    return bus_.isConnected() && !sleepDelay_->failed() && !sleepBlock_->failed();
}

void LogindPowerEvents::subscribe()
{
    // Calling twice does nothing more. subscribed_ stays false when connect fails, so the next
    // handler that is set tries again.
    if (subscribed_ || !bus_.isConnected()) return;
    subscribed_ = bus_.connect(logindService, logindPath, logindManagerInterface,
                               QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void LogindPowerEvents::setSuspendHandler(SuspendHandler handler)
{
    VYK_ASSERT_UI_THREAD();
    suspendHandler_ = std::move(handler);
    // An empty handler only lets the delay go. The PrepareForSleep connection stays, and
    // onPrepareForSleep then returns early.
    if (!suspendHandler_) {
        sleepDelay_->release();
        return;
    }
    subscribe();
    sleepDelay_->acquire(sleepDelayReason);
}

void LogindPowerEvents::setSuspendBlocked(bool blocked, const QString& why)
{
    VYK_ASSERT_UI_THREAD();
    if (blocked)
        sleepBlock_->acquire(why);
    else
        sleepBlock_->release();
}

void LogindPowerEvents::onPrepareForSleep(bool sleeping)
{
    VYK_ASSERT_UI_THREAD();
    // Without a handler the signal is ignored, and no delay is taken back on resume.
    if (!suspendHandler_) return;
    if (sleeping) {
        // The handler runs before the release, so the system's sleep waits for whatever it does;
        // on resume the delay is asked for again for the next suspend.
        suspendHandler_();
        sleepDelay_->release();
    } else {
        sleepDelay_->acquire(sleepDelayReason);
    }
}

} // namespace platform
