#include "shared/errors/error_map.h"

#include "interfaces/vyk_error.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "shared/errors/error_text.h"

CVYKErrorMap::CVYKErrorMap(const QString& defaultSource, const QString& defaultHelpFile)
    : m_defaultSource(defaultSource), m_defaultHelpFile(defaultHelpFile)
{
}

CVYKErrorMap::~CVYKErrorMap() = default;

HRESULT CVYKErrorMap::GetSource(HRESULT code, QString* source) const
{
    if (!source) return E_POINTER;
    const auto it = m_records.find(code);
    *source = it != m_records.end() ? it->second.source : m_defaultSource;
    return S_OK;
}

HRESULT CVYKErrorMap::GetHelp(HRESULT code, QString* helpFile, ULONG* helpContext) const
{
    if (helpFile) *helpFile = QString();
    if (helpContext) *helpContext = 0;
    if (!helpFile || !helpContext) return E_POINTER;
    const auto it = m_records.find(code);
    if (it == m_records.end() || it->second.helpFile.isEmpty()) return S_FALSE;
    *helpFile = it->second.helpFile;
    *helpContext = it->second.helpContext;
    return S_OK;
}

HRESULT CVYKErrorMap::GetDescription(HRESULT code, QString* description) const
{
    if (!description) return E_POINTER;
    *description = QString();
    const auto it = m_records.find(code);
    if (it != m_records.end()) {
        *description = it->second.description;
        return S_OK;
    }
    *description = GetErrorText(code);
    return description->isEmpty() ? E_INVALIDARG : S_OK;
}

QString CVYKErrorMap::GetDescriptionText(HRESULT code) const
{
    const auto it = m_records.find(code);
    return it != m_records.end() ? it->second.description : GetErrorText(code);
}

HRESULT CVYKErrorMap::SetError(HRESULT code, const QString& source, const QString& description,
                               const QString& helpFile, ULONG helpContext)
{
    CVYKErrorRecord& record = m_records[code];
    record.source = source;
    record.description = description;
    record.helpFile = helpContext ? helpFile : QString();
    record.helpContext = helpContext;
    return code;
}

HRESULT CVYKErrorMap::AddError(HRESULT code, const QString& description, ULONG helpContext)
{
    return SetError(code, m_defaultSource, description, m_defaultHelpFile, helpContext);
}

HRESULT CVYKErrorMap::ImportError(HRESULT code, IUnknown* object)
{
    return ImportError(code, object, false);
}

HRESULT CVYKErrorMap::ImportError(HRESULT code, IUnknown* object, bool raise)
{
    ComPtr<IVYKError> error;
    if (!object || FAILED(object->QueryInterface(IID_IVYKError, error.putVoid())) || !error) return code;
    CVYKErrorRecord record;
    if (FAILED(error->ErrorDescription(code, &record.description))) record.description = QString();
    if (FAILED(error->ErrorSource(code, &record.source))) record.source = QString();
    if (FAILED(error->ErrorHelp(code, &record.helpFile, &record.helpContext))) {
        record.helpFile = QString();
        record.helpContext = 0;
    }
    // The record moves rather than being copied.
    error->ClearError(code);
    m_records[code] = record;
    if (raise) RaiseComErrorInfo(m_defaultSource, record.description, record.helpFile, record.helpContext);
    return code;
}

void CVYKErrorMap::RemoveError(HRESULT code)
{
    m_records.erase(code);
}

void CVYKErrorMap::RemoveAll()
{
    m_records.clear();
}

void RaiseComErrorInfo(const QString& source, const QString& description, const QString& helpFile,
                       ULONG helpContext)
{
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put())) || !create) return;
    create->SetGUID(GUID_NULL);
    if (!source.isEmpty()) create->SetSource(source);
    if (helpContext) {
        create->SetHelpContext(helpContext);
        create->SetHelpFile(helpFile);
    }
    create->SetDescription(description);
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.as(info)) && info) SetErrorInfo(0, info.get());
}
