#include "shared/errors/error_box.h"

#include "shared/errors/error_text.h"
#include "shared/errors/message_service.h"
#include "shared/errors/shared_strings.h"
#include "shared/errors/version_info.h"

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
