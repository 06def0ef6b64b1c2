/*
 * Builds and hands out the rich error information that a failing member leaves for its caller.
 * CreateErrorInfo makes an object that is filled through ICreateErrorInfo and read back through
 * IErrorInfo. Each thread keeps one current error info in a thread-local slot: SetErrorInfo
 * replaces it, and GetErrorInfo takes it out and leaves the slot empty. reportError chains these
 * steps and returns the HRESULT it was given, so a member can write `return reportError(...)`.
 */
#include "platform/com/error_info.h"

#include "platform/com/com_object.h"

#include <mutex>

namespace {

// The object CreateErrorInfo makes: written through ICreateErrorInfo, read through IErrorInfo. Reads and
// writes may come from different threads once it has been handed on, so its fields are guarded.
class ErrorInfo final : public platform::ComObject<ErrorInfo, ICreateErrorInfo, IErrorInfo> {
public:
    HRESULT SetGUID(REFGUID rguid) override { return set(m_guid, rguid); }
    HRESULT SetSource(const QString& source) override { return set(m_source, source); }
    HRESULT SetDescription(const QString& description) override { return set(m_description, description); }
    HRESULT SetHelpFile(const QString& helpFile) override { return set(m_helpFile, helpFile); }
    HRESULT SetHelpContext(DWORD helpContext) override { return set(m_helpContext, helpContext); }

    HRESULT GetGUID(GUID* pGUID) override { return get(m_guid, pGUID); }
    HRESULT GetSource(QString* pBstrSource) override { return get(m_source, pBstrSource); }
    HRESULT GetDescription(QString* pBstrDescription) override
    {
        return get(m_description, pBstrDescription);
    }
    HRESULT GetHelpFile(QString* pBstrHelpFile) override { return get(m_helpFile, pBstrHelpFile); }
    HRESULT GetHelpContext(DWORD* pdwHelpContext) override { return get(m_helpContext, pdwHelpContext); }

private:
    // One lock guards every field, so a reader on another thread never sees a half-written string.
    template <class T> HRESULT set(T& field, const T& value)
    {
        std::lock_guard lock(m_mutex);
        field = value;
        return S_OK;
    }
    template <class T> HRESULT get(const T& field, T* out)
    {
        // A null out pointer is refused before the lock is taken, and the field is left unread.
        if (!out) return E_POINTER;
        std::lock_guard lock(m_mutex);
        *out = field;
        return S_OK;
    }

    std::mutex m_mutex;
    GUID m_guid;
    QString m_source;
    QString m_description;
    QString m_helpFile;
    DWORD m_helpContext = 0;
};

// Each thread has its own slot, so error info set on one thread is never seen by GetErrorInfo on
// another.
ComPtr<IErrorInfo>& threadErrorInfo()
{
    thread_local ComPtr<IErrorInfo> slot;
    return slot;
}

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** ppCreateErrorInfo)
{
    if (!ppCreateErrorInfo) return E_INVALIDARG;
    *ppCreateErrorInfo = nullptr;
    ComPtr<ErrorInfo> info;
    RETURN_IF_FAILED(ErrorInfo::create(info));
    return info->QueryInterface(ppCreateErrorInfo);
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo)
{
    // A nonzero reserved value leaves the current error info untouched; a null perrinfo empties
    // the slot.
    if (dwReserved != 0) return E_INVALIDARG;
    // Swap first, release after: releasing the old info may run code that sets error info again.
    ComPtr<IErrorInfo> old = std::exchange(threadErrorInfo(), ComPtr<IErrorInfo>(perrinfo));
    return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo)
{
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = nullptr;
    if (dwReserved != 0) return E_INVALIDARG;
    *pperrinfo = threadErrorInfo().detach();
    return *pperrinfo ? S_OK : S_FALSE;
}

namespace platform {

HRESULT reportError(HRESULT hr, const QString& source, const QString& description, REFIID iid,
                    const QString& helpFile, DWORD helpContext)
{
    ComPtr<ICreateErrorInfo> create;
    // When the object can't be made, hr is still returned with no error info set; the setters'
    // results are ignored.
    if (FAILED(CreateErrorInfo(create.put()))) return hr;
    create->SetGUID(iid);
    create->SetSource(source);
    create->SetDescription(description);
    create->SetHelpFile(helpFile);
    create->SetHelpContext(helpContext);
    if (const auto info = create.as<IErrorInfo>()) SetErrorInfo(0, info.get());
    return hr;
}

} // namespace platform
