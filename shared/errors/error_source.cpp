#include "shared/errors/vyk_error_impl.h"

#include "platform/com/activation.h"

QString ProgIDOfClass(REFCLSID clsid)
{
    QString progId;
    if (FAILED(ProgIDFromCLSID(clsid, &progId))) return QString();
    return progId;
}

QString DescriptionFromStringId(UINT id)
{
    QString text;
    if (!TheModuleResources().LoadInstanceString(id, text, 1024)) return QStringLiteral("Unknown Error");
    return text;
}

QString DescriptionFromObject(HRESULT code, IUnknown* object)
{
    if (!object) return GetErrorText(code);
    ComPtr<IVYKError> error;
    if (SUCCEEDED(object->QueryInterface(IID_IVYKError, error.putVoid())) && error) {
        QString text;
        if (FAILED(error->ErrorDescription(code, &text))) text = QString();
        return text;
    }
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
        QString text;
        if (SUCCEEDED(info->GetDescription(&text)) && !text.isEmpty()) return text;
    }
    return GetErrorText(code);
}
