// What an upload does with each spool file, given what the remote directory lists: a listed file of the same
// name (the whole name, ignoring case) and size is the same file, not sent again; one of another size is an
// older copy (a source file that has grown since), which the file replaces; any other file is sent.
#pragma once

#include "savers/ftp/ftp_upload_session.h"

#include <QString>

#include <vector>

struct SpoolFile {
    QString path; // the local file
    QString name; // its store name, the name it gets on the server
    qint64 size = 0;
};

enum class RemoteVerdict { Send, Skip, Replace };

std::vector<RemoteVerdict> CompareRemoteFiles(const std::vector<SpoolFile>& spooled,
                                              const std::vector<RemoteFile>& listed);

// The listing pattern of a location's store files: blanks travel as "?".
QString RemotePattern(const QString& location, bool upperCaseExtension);
// The files of a plain listing of the folder that either pattern of the location matches, case aside.
std::vector<RemoteFile> FilesOfLocation(const std::vector<RemoteFile>& listed, const QString& location);
