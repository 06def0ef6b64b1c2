// The error boxes of the suite: a failure's text with its code, "%s (%#010x)", in a message box captioned
// with the product's name, through the message service (message_service.h); and the help folder of a class.
#pragma once

#include "platform/com/unknown.h"
#include "shared/errors/module_resources.h"

#include <QString>

class QWidget;

// The box with `text`, captioned with the module's string IDS_PRODUCT_CAPTION, or with the program's path
// when the module has none.
void ShowErrorBox(const QString& text, QWidget* owner);
// The module's string `id` (empty when it has none), formatted with the code.
void ShowErrorMessage(UINT id, HRESULT code, QWidget* owner);
void ShowErrorTextMessage(const QString& text, HRESULT code, QWidget* owner);
// The text of the code, formatted with the code.
void ShowErrorCodeMessage(HRESULT code, QWidget* owner);
// The object's description of the code (GetObjectErrorText), formatted with the code.
void ShowObjectErrorMessage(HRESULT code, IUnknown* object, QWidget* owner);

// The folder of a class's help files, ending in "/": the class's HelpDir (HKEY_CLASSES_ROOT
// CLSID\{clsid}\HelpDir), else the folder of its InprocServer32, else of its LocalServer32; empty when the
// class names none of them.
QString GetClsidHelpDir(REFCLSID clsid);
