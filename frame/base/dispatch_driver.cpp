/*
 * Runs property gets, puts and method calls on a hosted control through one Invoke. Invoke clears
 * the last error text, calls the platform's dispatchInvoke and records a failure's code and text.
 * The typed getters convert the result and take one field out of the variant.
 */
#include "frame/base/dispatch_driver.h"

#include "shared/errors/error_text.h"

HRESULT CDispatchDriver::Invoke(DISPID dispid, WORD flags, std::vector<Variant> args, Variant* result)
{
    m_errorText.clear();
    if (!m_target) return E_POINTER;
    EXCEPINFO exception;
    HRESULT hr = platform::dispatchInvoke(m_target.get(), dispid, flags, args, result, &exception);
    if (SUCCEEDED(hr)) return hr;
    if (hr == DISP_E_EXCEPTION) {
        // The deferred fill-in must run before the exception's code and description are read,
        // because it completes them.
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        // A successful scode leaves DISP_E_EXCEPTION as the result.
        if (FAILED(exception.scode)) hr = exception.scode;
        m_errorText = exception.bstrDescription;
    }
    // Example: a failure with no exception, or an exception with an empty description, gets the
    // text GetErrorText gives for the code.
    if (m_errorText.isEmpty()) m_errorText = GetErrorText(hr);
    return hr;
}

HRESULT CDispatchDriver::Get(DISPID dispid, VARTYPE vt, Variant* value)
{
    Variant result;
    HRESULT hr = Invoke(dispid, DISPATCH_PROPERTYGET, {}, &result);
    if (SUCCEEDED(hr)) hr = result.changeType(vt);
    if (FAILED(hr)) {
        // After a successful Invoke the text is empty, so a failed conversion always gets the text
        // of its own code.
        if (m_errorText.isEmpty()) m_errorText = GetErrorText(hr);
        return hr;
    }
    *value = std::move(result);
    return S_OK;
}

HRESULT CDispatchDriver::GetString(DISPID dispid, QString* value)
{
    Variant result;
    RETURN_IF_FAILED(Get(dispid, VT_BSTR, &result));
    *value = result.bstrVal();
    return S_OK;
}

HRESULT CDispatchDriver::GetDate(DISPID dispid, DATE* value)
{
    Variant result;
    RETURN_IF_FAILED(Get(dispid, VT_DATE, &result));
    *value = result.date();
    return S_OK;
}

HRESULT CDispatchDriver::GetLong(DISPID dispid, LONG* value)
{
    Variant result;
    RETURN_IF_FAILED(Get(dispid, VT_I4, &result));
    *value = result.lVal();
    return S_OK;
}

HRESULT CDispatchDriver::GetFloat(DISPID dispid, float* value)
{
    Variant result;
    RETURN_IF_FAILED(Get(dispid, VT_R4, &result));
    *value = result.fltVal();
    return S_OK;
}

HRESULT CDispatchDriver::Put(DISPID dispid, const Variant& value)
{
    return Invoke(dispid, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

HRESULT CDispatchDriver::Call(DISPID dispid, std::vector<Variant> args)
{
    return Invoke(dispid, DISPATCH_METHOD, std::move(args), nullptr);
}
