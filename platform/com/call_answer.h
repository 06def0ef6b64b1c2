// The answer of a call from another process, given after the callee has returned: a callee whose work has to
// wait its turn (a window's request behind another, or behind a box) takes its call's answer and returns; its
// caller goes on waiting until the answer is given, from any thread. The callee's own return value then
// answers nothing.
//
// A call within the process (direct, or from another apartment of it) has no answer to take: its caller has
// the callee's result when the callee returns.
//
// Threads: takeCallAnswer on the thread that runs the call; give from any thread.
#pragma once

#include "platform/com/hresult.h"

#include <memory>

namespace platform {

class CallAnswer {
public:
    virtual ~CallAnswer() = default;
    // Answers the call with `hr`, and with the error info the calling thread holds when `hr` is a failure (as
    // the callee's return would have). Only the first answer counts. One dropped unanswered answers
    // RPC_E_DISCONNECTED.
    virtual void give(HRESULT hr) = 0;
};

// The answer of the call from another process that the calling thread runs now (the innermost one), taken
// from it; null when the thread runs none, or its answer was taken already.
std::shared_ptr<CallAnswer> takeCallAnswer();

} // namespace platform
