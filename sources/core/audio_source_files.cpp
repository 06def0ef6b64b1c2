// CAudioSourceCore: the lookups of the audio's files.
#include "sources/core/audio_source_core.h"

#include "platform/com/variant.h"

int CAudioSourceCore::FileIndex(const Variant& at)
{
    if (at.vt() == VT_DATE) return m_reader.IndexAtFileTime(at.date());
    // An I4 of -1 stands for the end of the audio and is passed to the reader as it is.
    if (at.vt() == VT_I4 && at.lVal() == -1) return m_reader.IndexAtOffset(-1); // the end
    Variant position = at;
    // Any other value is converted to an unsigned 32-bit position; a failed conversion gives -1.
    if (FAILED(position.changeType(VT_UI4))) return -1;
    return m_reader.IndexAtOffset(LONG(position.ulVal()));
}

bool CAudioSourceCore::FileSpan(const Variant& from, const Variant& to, int* first, int* last)
{
    *first = FileIndex(from);
    *last = FileIndex(to);
    // Both ends are looked up even when the first has no file; equal indexes form a one-file span.
    return *first >= 0 && *last >= 0 && *last >= *first;
}

bool CAudioSourceCore::FilePaths(int first, int last, Variant* paths)
{
    QStringList found;
    if (!m_reader.GetFilePaths(first, last, &found)) return false;
    // The array is sized to the paths the reader found, with indexes from 0.
    platform::SafeArray array(VT_BSTR, ULONG(found.size()));
    for (int i = 0; i < found.size(); ++i)
        array.putElement(i, Variant(found[i]));
    *paths = Variant(array);
    return true;
}

bool CAudioSourceCore::FilePositions(int first, int last, Variant* positions)
{
    std::vector<LONG> found;
    if (!m_reader.GetFileStartOffsets(first, last, &found)) return false;
    platform::SafeArray array(VT_I4, ULONG(found.size()));
    for (std::size_t i = 0; i < found.size(); ++i)
        array.putElement(LONG(i), Variant(found[i]));
    *positions = Variant(array);
    return true;
}

bool CAudioSourceCore::FilePath(const Variant& which, QString* path)
{
    if (which.vt() == VT_I4 || which.vt() == VT_UI4) {
        Variant position = which;
        // A position that fails to convert leaves *path unchanged but still returns true.
        if (SUCCEEDED(position.changeType(VT_UI4)))
            *path = m_reader.GetFilePathAtOffset(LONG(position.ulVal()));
    } else if (which.vt() == VT_DATE) {
        LONG position = 0;
        // Only S_OK from the reader counts; any other result, success codes included, gives false.
        if (m_reader.OffsetFromTime(which.date(), &position) != S_OK) return false;
        *path = m_reader.GetFilePathAtOffset(position);
    } else {
        Variant index = which;
        // Any other variant is read as an index after conversion to a 16-bit integer.
        if (SUCCEEDED(index.changeType(VT_I2))) *path = m_reader.GetFilePathAtIndex(index.iVal());
    }
    return true;
}
