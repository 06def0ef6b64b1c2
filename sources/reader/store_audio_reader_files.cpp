// CStoreAudioReader: the operations on its file set that its owner asks for (which file holds what, copies,
// formats). Each holds the set's lock while it looks at a file; those that take the reader's lock take it
// first.
#include "sources/reader/store_audio_reader.h"

#include "platform/com/task_memory.h"
#include "shared/convert/wave_format_tags.h"
#include "shared/store/store_codes.h"
#include "shared/store/velm_file.h"

// Appends the paths of files first to last, in order, to *paths without clearing it. It returns
// false, appending nothing, when last is past the set's end; first above last appends nothing and
// still returns true. Example: with three files, 1 to 2 appends two paths, while 1 to 3 gives
// false.
bool CStoreAudioReader::GetFilePaths(int first, int last, QStringList* paths)
{
    std::lock_guard set(m_files->GetMutex());
    if (last >= m_files->GetCount()) return false;
    for (int i = first; i <= last; ++i)
        paths->append(m_files->GetAt(i)->GetPath());
    return true;
}

// Works like GetFilePaths, but appends each file's start offset narrowed to LONG.
bool CStoreAudioReader::GetFileStartOffsets(int first, int last, std::vector<LONG>* offsets)
{
    std::lock_guard set(m_files->GetMutex());
    if (last >= m_files->GetCount()) return false;
    for (int i = first; i <= last; ++i)
        offsets->push_back(LONG(m_files->GetAt(i)->GetStartOffset()));
    return true;
}

// Gives an empty string when FileAtOffset finds no file for ms.
QString CStoreAudioReader::GetFilePathAtOffset(LONG ms)
{
    std::lock_guard set(m_files->GetMutex());
    const CVelmAudio* file = m_files->FileAtOffset(ms);
    return file ? file->GetPath() : QString();
}

QString CStoreAudioReader::GetFilePathAtIndex(int index)
{
    std::lock_guard set(m_files->GetMutex());
    // GetAt may give no file for index; that case yields an empty string.
    const CVelmAudio* file = m_files->GetAt(index);
    return file ? file->GetPath() : QString();
}

QString CStoreAudioReader::GetOnlyFileName()
{
    std::lock_guard set(m_files->GetMutex());
    // The name goes through FileNameFromPath only when the set holds exactly one file; an empty
    // set or several files give an empty string.
    return m_files->GetCount() == 1 ? FileNameFromPath(m_files->GetAt(0)->GetName()) : QString();
}

bool CStoreAudioReader::CopyFiles(CStoreAudioReader& source)
{
    m_files->Copy(*source.m_files);
    // If the counts differ after the copy, this reader is closed and the call reports false.
    if (m_files->GetCount() == source.m_files->GetCount()) return true;
    Close();
    return false;
}

int CStoreAudioReader::GetChannels()
{
    // The reader's lock is taken before the set's, and the file is the one at the read position.
    // The result is -1 when there is no file there or it has no format.
    Lock lock(*this);
    std::lock_guard set(m_files->GetMutex());
    const CVelmAudio* file = m_files->FileAtOffset(m_position);
    const WAVEFORMATEX* format = file ? file->GetFormat(true) : nullptr;
    return format ? format->nChannels : -1;
}

long CStoreAudioReader::CopyRangeStartOutputFormat(WAVEFORMATEX** format)
{
    *format = nullptr;
    Lock lock(*this);
    std::lock_guard set(m_files->GetMutex());
    const CVelmAudio* file = m_files->FileAtOffset(m_rangeStart);
    const WAVEFORMATEX* own = file ? file->GetFormat(false) : nullptr;
    // The converter is prepared from the stored format of the file at the range start.
    // VYK_NO_WAVE_FORMAT covers no file, no stored format, a failed preparation or no output
    // format.
    if (!own || PrepareConverter(own) != 0 || !GetOutputFormat()) return VYK_NO_WAVE_FORMAT;
    *format = CopyWaveFormat(GetOutputFormat());
    // The caller owns and frees the copy; a failed copy gives VYK_STORE_OUT_OF_MEMORY.
    return *format ? 0 : VYK_STORE_OUT_OF_MEMORY;
}

QString CStoreAudioReader::DescribeRangeStartFormat()
{
    // The reader's lock comes before the set's: the range start is read first.
    const LONG rangeStart = GetRangeStart();
    std::lock_guard set(m_files->GetMutex());
    const CVelmAudio* file = m_files->FileAtOffset(rangeStart);
    // Empty when no file holds the range start or that file gives no format.
    return file && file->GetFormat(true) ? WaveFormatDescription(file->GetFormat(true)) : QString();
}
