// The call from another process that a thread runs (remote_connection.cpp), whose answer its callee may take
// and give later (call_answer.h).
//
// Threads: a ServedCall is made and its Scope lives on the thread that runs the call; its answer may be given
// from any thread.
#pragma once

#include "platform/com/call_answer.h"
#include "platform/com/wire_format.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform::remote {

// The error info the calling thread holds, taken from it.
std::optional<wire::ErrorInfoData> takeErrorInfo();

class ServedCall : public std::enable_shared_from_this<ServedCall> {
public:
    // `reply` sends a reply to the call (its kind given: how a failure is told).
    ServedCall(wire::CallKind kind, std::function<void(wire::Message&)> reply);

    // The thread's current call while it lives (they nest, as calls run in nested loops).
    class Scope {
    public:
        explicit Scope(std::shared_ptr<ServedCall> call);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<ServedCall> m_previous;
    };

    // The answer taken by the callee, or null when it was taken already.
    std::shared_ptr<CallAnswer> takeAnswer();
    // Whether the callee took the answer: the call's own return then answers nothing.
    bool answerTaken() const { return m_taken; }
    // Sends `hr` as the call's reply, once: as the callee's result (a failure with the calling thread's error
    // info, as its return would have been answered), or as the call's own failure.
    void answer(HRESULT hr, bool fromCallee);

    static std::shared_ptr<ServedCall> current();

private:
    const wire::CallKind m_kind;
    const std::function<void(wire::Message&)> m_reply;
    bool m_taken = false; // on the running thread only
    std::atomic<bool> m_answered = false;
};

} // namespace platform::remote
