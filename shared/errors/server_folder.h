// The frame's services of classes and documents: the folder of a class's server (where its help files are)
// and opening a document or web page with the desktop's handler.
#pragma once

#include "platform/com/unknown.h"

#include <QString>

// The folder of a class's server, ending in "/": the class's HelpDir, else the folder of its
// InprocServer32, else of its LocalServer32; empty when nothing is registered (GetClsidHelpDir).
QString GetServerFolder(REFCLSID clsid);

// Opens a document (an existing local file) or an http or https page with the desktop's handler. Above 32
// is success; 32 or less a failure (platform/shell/url_opener.h names them). The show command is kept for
// callers written for it; the handler's window decides how it shows.
int OpenDocument(const QString& document, int showCommand);
