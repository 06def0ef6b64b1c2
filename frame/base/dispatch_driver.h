// CDispatchDriver: the frame's calls on a hosted control (the player and recorder panels, the Quorrel
// client) through its IDispatch by dispid. A failing call gives the exception's code when Invoke reports an
// exception, else Invoke's own failure; the failure's text (the exception's description, else the text of
// the code) stays with the driver until its next call.
//
// Threads: the UI thread, where the controls live.
#pragma once

#include "platform/com/dispatch.h"

#include <QString>

#include <vector>

class CDispatchDriver {
public:
    CDispatchDriver() = default;
    explicit CDispatchDriver(ComPtr<IDispatch> target) : m_target(std::move(target)) {}

    explicit operator bool() const { return bool(m_target); }
    IDispatch* get() const { return m_target.get(); }

    // A property get converted to `vt`; a value that does not convert is a failure.
    HRESULT Get(DISPID dispid, VARTYPE vt, Variant* value);
    HRESULT GetString(DISPID dispid, QString* value);
    HRESULT GetDate(DISPID dispid, DATE* value);
    HRESULT GetLong(DISPID dispid, LONG* value);
    HRESULT GetFloat(DISPID dispid, float* value);
    HRESULT Put(DISPID dispid, const Variant& value);
    HRESULT Call(DISPID dispid, std::vector<Variant> args = {});

    // The text of the last failure (empty after a call that went).
    QString LastErrorText() const { return m_errorText; }

private:
    HRESULT Invoke(DISPID dispid, WORD flags, std::vector<Variant> args, Variant* result);

    ComPtr<IDispatch> m_target;
    QString m_errorText;
};
