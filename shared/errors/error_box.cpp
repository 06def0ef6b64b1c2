#include "shared/errors/error_box.h"

#include "platform/registry/registry_key.h"
#include "shared/errors/error_text.h"
#include "shared/errors/message_service.h"
#include "shared/errors/shared_strings.h"
#include "shared/errors/version_info.h"

#include <QFileInfo>

void ShowErrorBox(const QString& text, QWidget* owner)
{
    QString caption;
    if (!TheModuleResources().LoadFrameworkString(IDS_PRODUCT_CAPTION, caption)) caption = ProgramFileName();
    TheMessageService().ShowError(caption, text, owner);
}

void ShowErrorMessage(UINT id, HRESULT code, QWidget* owner)
{
    ShowErrorBox(FormatErrorLine(TheModuleResources().FrameworkString(id), code), owner);
}

void ShowErrorTextMessage(const QString& text, HRESULT code, QWidget* owner)
{
    ShowErrorBox(FormatErrorLine(text, code), owner);
}

void ShowErrorCodeMessage(HRESULT code, QWidget* owner)
{
    ShowErrorBox(FormatErrorLine(GetErrorText(code), code), owner);
}

void ShowObjectErrorMessage(HRESULT code, IUnknown* object, QWidget* owner)
{
    ShowErrorBox(FormatErrorLine(GetObjectErrorText(code, object), code), owner);
}

namespace {

QString withTrailingSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// The default text of HKEY_CLASSES_ROOT CLSID\{clsid}\<sub>; empty when the key or its text is missing.
QString classKeyText(REFCLSID clsid, const char* sub)
{
    platform::RegistryKey key;
    const QString path = QStringLiteral("CLSID\\%1\\%2").arg(clsid.toString(), QString::fromLatin1(sub));
    if (key.open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) return {};
    return key.stringValue(QString()).value_or(QString());
}

} // namespace

QString GetClsidHelpDir(REFCLSID clsid)
{
    const QString helpDir = classKeyText(clsid, "HelpDir");
    if (!helpDir.isEmpty()) return withTrailingSlash(helpDir);
    for (const char* server : {"InprocServer32", "LocalServer32"}) {
        const QString module = classKeyText(clsid, server);
        if (!module.isEmpty()) return withTrailingSlash(QFileInfo(module).path());
    }
    return {};
}
