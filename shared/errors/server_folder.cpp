/*
 * Forwards to the platform's class-registry and shell helpers, dropping the show command.
 */
#include "shared/errors/server_folder.h"

#include "platform/shell/url_opener.h"
#include "shared/errors/error_box.h"

QString GetServerFolder(REFCLSID clsid)
{
    return GetClsidHelpDir(clsid);
}

int OpenDocument(const QString& document, int /*showCommand*/)
{
    return platform::shell::openDocument(document);
}
