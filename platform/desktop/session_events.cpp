/*
 * Keeps the two session-end handlers and the once-only end flag that subclasses drive. queryEnd
 * asks whether the session may end; announceEnd runs the end handler at most once, however many
 * sources call it. Every entry point asserts the UI thread.
 */
#include "platform/desktop/session_events.h"

#include "platform/desktop/ui_thread.h"

namespace platform {

void SessionEvents::setQueryEndHandler(QueryEndHandler handler)
{
    VYK_ASSERT_UI_THREAD();
    queryEndHandler_ = std::move(handler);
}

void SessionEvents::setEndHandler(EndHandler handler)
{
    VYK_ASSERT_UI_THREAD();
    endHandler_ = std::move(handler);
}

bool SessionEvents::queryEnd() const
{
    VYK_ASSERT_UI_THREAD();
    return queryEndHandler_ ? queryEndHandler_() : true;
}

bool SessionEvents::announceEnd()
{
    VYK_ASSERT_UI_THREAD();
    // ended_ is set before the handler runs, so an announcement made again from inside the handler
    // returns false instead of running it twice.
    if (ended_) return false;
    ended_ = true;
    if (endHandler_) endHandler_();
    return true;
}

} // namespace platform
