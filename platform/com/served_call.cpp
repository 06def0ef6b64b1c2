/*
 * Tracks, per thread, the served call that thread is running, and sends each call's reply at most
 * once. A Scope makes a call the thread's current one and restores the previous one on exit.
 * takeAnswer lets the callee defer the reply through a TakenAnswer, whose give or destruction goes
 * to answer, where an atomic flag lets only the first reply through.
 */
#include "platform/com/served_call.h"

#include "platform/com/error_info.h"

namespace platform::remote {

namespace {

thread_local std::shared_ptr<ServedCall> t_served;

class TakenAnswer final : public CallAnswer {
public:
    explicit TakenAnswer(std::shared_ptr<ServedCall> call) : m_call(std::move(call)) {}
    // The call's own failure, not the callee's: nor the error info of whichever thread drops it.
    ~TakenAnswer() override { m_call->answer(RPC_E_DISCONNECTED, false); }
    void give(HRESULT hr) override { m_call->answer(hr, true); }

private:
    const std::shared_ptr<ServedCall> m_call;
};

} // namespace

std::optional<wire::ErrorInfoData> takeErrorInfo()
{
    IErrorInfo* info = nullptr;
    // S_FALSE or a null pointer means the thread holds no error info.
    if (GetErrorInfo(0, &info) != S_OK || !info) return std::nullopt;
    auto held = ComPtr<IErrorInfo>::adopt(info);
    wire::ErrorInfoData data;
    info->GetGUID(&data.guid);
    info->GetSource(&data.source);
    info->GetDescription(&data.description);
    info->GetHelpFile(&data.helpFile);
    info->GetHelpContext(&data.helpContext);
    return data;
}

ServedCall::ServedCall(wire::CallKind kind, std::function<void(wire::Message&)> reply)
    : m_kind(kind), m_reply(std::move(reply))
{
}

ServedCall::Scope::Scope(std::shared_ptr<ServedCall> call)
    : m_previous(std::exchange(t_served, std::move(call)))
{
}

ServedCall::Scope::~Scope()
{
    // Restoring the saved call lets nested scopes unwind in order.
    t_served = std::move(m_previous);
}

std::shared_ptr<ServedCall> ServedCall::current()
{
    return t_served;
}

std::shared_ptr<CallAnswer> ServedCall::takeAnswer()
{
    // m_taken is touched only on the running thread, so a plain exchange suffices; a second take
    // gets null.
    if (std::exchange(m_taken, true)) return nullptr;
    return std::make_shared<TakenAnswer>(shared_from_this());
}

void ServedCall::answer(HRESULT hr, bool fromCallee)
{
    // The first answer wins, from whichever thread. A give followed by the TakenAnswer's
    // destruction sends only the give.
    if (m_answered.exchange(true)) return;
    wire::Message reply;
    reply.hr = hr;
    // A member's failure; an answer dropped fails the call itself.
    if (FAILED(hr) && fromCallee) {
        reply.errorInfo = takeErrorInfo();
        // As the generic Invoke answers a member's failure: the code and its description in the EXCEPINFO.
        if (m_kind == wire::CallKind::Invoke) {
            EXCEPINFO excep{};
            excep.scode = hr;
            if (reply.errorInfo) {
                excep.bstrSource = reply.errorInfo->source;
                excep.bstrDescription = reply.errorInfo->description;
                excep.bstrHelpFile = reply.errorInfo->helpFile;
                excep.dwHelpContext = reply.errorInfo->helpContext;
            }
            // Example: a callee failing with E_FAIL under Invoke replies DISP_E_EXCEPTION with
            // scode E_FAIL.
            reply.hr = DISP_E_EXCEPTION;
            reply.excep = excep;
        }
    }
    m_reply(reply);
}

} // namespace platform::remote

std::shared_ptr<platform::CallAnswer> platform::takeCallAnswer()
{
    const std::shared_ptr<remote::ServedCall> call = remote::ServedCall::current();
    return call ? call->takeAnswer() : nullptr;
}
