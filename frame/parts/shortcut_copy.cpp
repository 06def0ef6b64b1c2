/*
 * Keeps a shortcut file's bytes and a bag placement, and later serves them through a file bag.
 * Read fills the bytes and SetPlace the placement. MakeBag writes the bytes into a fresh memory
 * file and has the bag open it by its descriptor path. That path resolves only while the
 * descriptor is open, so the descriptor stays open until the next MakeBag or the destructor.
 */
#include "frame/parts/shortcut_copy.h"

#include "interfaces/vyk_bag.h"
#include "platform/base/win_error.h"
#include "platform/com/activation.h"
#include "platform/registry/file_io.h"
#include "platform/registry/file_limits.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

CShortcutCopy::~CShortcutCopy()
{
    CloseMemoryFile();
}

LONG CShortcutCopy::Read(const QString& path)
{
    m_path = path;
    return platform::readFileWithin(path, m_bytes, platform::kMaxIniFileBytes);
}

void CShortcutCopy::SetPlace(const QString& section, const QString& subSection, ULONG flags)
{
    m_placed = true;
    m_section = section;
    m_subSection = subSection;
    m_flags = flags;
}

bool CShortcutCopy::LooksLikeSettings() const
{
    // Only the first 64 KiB are scanned. A trimmed line counts as a section header when it is
    // bracketed and longer than two characters, so "[a]" matches and "[]" does not.
    constexpr qsizetype kLookedAt = 64 * 1024;
    for (const QByteArray& raw : m_bytes.left(kLookedAt).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.size() > 2 && line.startsWith('[') && line.endsWith(']')) return true;
    }
    return false;
}

void CShortcutCopy::CloseMemoryFile()
{
    if (m_memoryFile >= 0) ::close(std::exchange(m_memoryFile, -1));
}

HRESULT CShortcutCopy::MakeBag(ComPtr<IPropertyBag>& bag)
{
    CloseMemoryFile();
    m_memoryFile = ::memfd_create("vyk-shortcut", MFD_CLOEXEC);
    if (m_memoryFile < 0) return HRESULT_FROM_WIN32(platform::win32ErrorFromErrno(errno));
    for (qsizetype written = 0; written < m_bytes.size();) {
        const ssize_t n =
            ::write(m_memoryFile, m_bytes.constData() + written, size_t(m_bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write is reported as ENOSPC, so the loop ends instead of spinning; EINTR was
        // retried above.
        if (n <= 0) return HRESULT_FROM_WIN32(platform::win32ErrorFromErrno(n < 0 ? errno : ENOSPC));
        written += n;
    }
    ComPtr<IVYKFileBag> file;
    RETURN_IF_FAILED(platform::createInstance(QStringLiteral("VYK.FileBag"), file));
    // The memory file by its name in this process's descriptor table: the bag opens it as any file.
    const HRESULT named = file->put_File(QStringLiteral("/proc/self/fd/%1").arg(m_memoryFile));
    // A success code other than S_OK is treated as a failure as well.
    if (named != S_OK) return FAILED(named) ? named : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (m_placed) {
        RETURN_IF_FAILED(file->put_Section(m_section));
        RETURN_IF_FAILED(file->put_SubSection(m_subSection));
        RETURN_IF_FAILED(file->put_Flags(m_flags));
    }
    return file.as(bag);
}
