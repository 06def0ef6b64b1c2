#include "sources/disk/disk_audio_reader.h"

#include "shared/convert/wave_converter.h"
#include "shared/convert/wave_format_tags.h"

#include <memory>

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

long CDiskAudioReader::CheckSingleFileDecodes(QString* format)
{
    CDiskFileSet& files = FileSet();
    WaveFormatBuffer own;
    {
        std::lock_guard set(files.GetMutex());
        if (!files.GetFolderMode() || files.GetCount() != 1) return 0;
        own = DuplicateWaveFormat(files.GetAt(0)->GetFormat(false));
    }
    // A file without a header of its own is refused as such when it is read.
    if (!own) return 0;
    // The chain that would decode it, made and let go: what plays is what the chain can build.
    HRESULT code = 0;
    const std::unique_ptr<CWaveConverter> converter(CWaveConverter::Create(own.get(), &code));
    // Memory, or a decoder component that cannot be made, is no fault of the format: reading tells it.
    if (converter || !IsFormatWithoutConversion(code)) return 0;
    *format = WaveFormatName(own.get());
    return long(code);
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
