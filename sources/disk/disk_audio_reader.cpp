#include "sources/disk/disk_audio_reader.h"

CDiskAudioReader::CDiskAudioReader() : CStoreAudioReader(std::make_unique<CDiskFileSet>()) {}

void CDiskAudioReader::SetPath(const QString& path)
{
    CDiskFileSet& files = FileSet();
    files.SetFolder(path);
    files.SetFolderMode(files.PathIsFile() != FALSE);
}

long CDiskAudioReader::ScanFilesIfEmpty()
{
    CDiskFileSet& files = FileSet();
    return files.GetCount() == 0 ? files.ScanFiles() : 0;
}

long CDiskAudioReader::ScanNewFiles()
{
    CDiskFileSet& files = FileSet();
    FILETIME since{};
    {
        std::lock_guard set(files.GetMutex());
        if (files.GetCount() > 0) since = files.GetAt(files.GetCount() - 1)->GetStartTime();
    }
    return files.ScanNewFiles(since);
}

long CDiskAudioReader::Refresh()
{
    return Reload([this](CArrayVelmAudio&) { return FileSet().ScanFiles(); });
}
