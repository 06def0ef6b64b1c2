// The end of the user's session: a query that may veto it, and the end itself.
//
// The query handler answers whether the session may end (false vetoes, where the source lets a program
// veto). The end handler runs once, on the UI thread, however many sources announce the end; the program
// saves what it must there, as nothing after it is sure to run.
//
// Threads: handlers are set and run on the UI thread.
#pragma once

#include <functional>

namespace platform {

class SessionEvents {
public:
    using QueryEndHandler = std::function<bool()>;
    using EndHandler = std::function<void()>;

    virtual ~SessionEvents() = default;

    void setQueryEndHandler(QueryEndHandler handler);
    void setEndHandler(EndHandler handler);

    // Whether the end was announced (and its handler run, when one was set).
    bool ended() const { return ended_; }

protected:
    // Asks the query handler; without one the session may end.
    bool queryEnd() const;
    // Runs the end handler the first time; later announcements do nothing. Returns whether it was the first.
    bool announceEnd();

private:
    QueryEndHandler queryEndHandler_;
    EndHandler endHandler_;
    bool ended_ = false;
};

// No source: neither handler is ever called.
class NullSessionEvents final : public SessionEvents {};

} // namespace platform
