/*
 * Finds a language library beside the running program and accepts it only when its version
 * record's SpecialBuild matches the host's. It then opens the library and reads its exported
 * string table, which each flavour puts into the module's resources. Load sets the handle that
 * IsLoaded tests; Unload puts the resources back before the library is closed.
 */
#include "shared/errors/language_library.h"

#include <QFile>
#include <dlfcn.h>

QString LanguageLibraryName(const QString& moduleName)
{
    return QStringLiteral("Language-") + moduleName + QStringLiteral(".so");
}

QString CLanguageDll::GetModulePath(QString* folder)
{
    const QString path = ProgramFileName();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // When the only slash is the first character, the folder stays empty, so the library path
    // becomes "/" plus the name.
    if (folder && slash > 0) *folder = path.left(slash);
    return path;
}

bool CLanguageDll::LoadVersionBlock(std::unique_ptr<VersionBlock>& block, const QString& path)
{
    if (block || path.isEmpty()) return false;
    block = ReadVersionBlock(path);
    return block != nullptr;
}

QString CLanguageDll::GetSpecialBuild(const VersionBlock* block)
{
    if (!block) return QString();
    return block->QueryString(QStringLiteral("\\StringFileInfo\\040904B0\\SpecialBuild")).value_or(QString());
}

bool CLanguageDll::IsSameSpecialBuild(const QString& hostPath) const
{
    if (hostPath.isEmpty()) return false;
    std::unique_ptr<VersionBlock> host, library;
    if (!LoadVersionBlock(host, hostPath) || !LoadVersionBlock(library, m_libraryPath)) return false;
    // Two records without a SpecialBuild both give empty text and so count as a match.
    return SameText(GetSpecialBuild(host.get()), GetSpecialBuild(library.get()));
}

StringTablePtr CLanguageDll::LoadLibraryTable(const QString& libraryName)
{
    if (m_handle) return nullptr;
    QString folder;
    // Both paths are stored even when a later step fails, so LibraryPath still reports the path
    // that was tried.
    m_hostPath = GetModulePath(&folder);
    m_libraryPath = folder + QLatin1Char('/') + libraryName;
    if (m_hostPath.isEmpty() || !IsSameSpecialBuild(m_hostPath)) return nullptr;
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols out of the resolution of libraries loaded later.
    void* handle = dlopen(QFile::encodeName(m_libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    // A library that hands over no table is not a language library.
    auto strings = reinterpret_cast<VykLanguageStringsFunction>(dlsym(handle, kLanguageStringsSymbol));
    const VykStringTable* table = strings ? strings() : nullptr;
    // A zero count with null entries passes as an empty table.
    if (!table || (table->count && !table->entries)) {
        dlclose(handle);
        return nullptr;
    }
    // The handle is kept only for an accepted library, so IsLoaded means a table was handed out.
    m_handle = handle;
    return std::make_shared<const StringTable>(
        std::initializer_list<std::span<const VykStringEntry>>{{table->entries, table->count}});
}

void CLanguageDll::FreeLibrary()
{
    // The exchange makes a second call do nothing.
    if (void* handle = std::exchange(m_handle, nullptr)) dlclose(handle);
}

CAtlLanguageDll::~CAtlLanguageDll()
{
    Unload();
}

bool CAtlLanguageDll::Load(const QString& libraryName)
{
    StringTablePtr table = LoadLibraryTable(libraryName);
    if (!table) return false;
    // Keeps the previous instance for Unload to restore; the framework loader is left as it was.
    m_previousInstance = m_resources.SetResourceInstance(std::move(table));
    return true;
}

int CAtlLanguageDll::Unload()
{
    if (IsLoaded()) {
        m_resources.SetResourceInstance(std::move(m_previousInstance));
        FreeLibrary();
    }
    return 0;
}

bool CAtlLanguageDll::SameText(const QString& a, const QString& b) const
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

CMfcLanguageDll::~CMfcLanguageDll()
{
    Unload();
}

bool CMfcLanguageDll::Load(const QString& libraryName)
{
    StringTablePtr table = LoadLibraryTable(libraryName);
    if (!table) return false;
    m_resources.SetFrameworkResources(table);
    m_resources.SetResourceInstance(std::move(table));
    return true;
}

int CMfcLanguageDll::Unload()
{
    if (IsLoaded()) {
        // The module goes back to its own texts rather than keep a handle to a library that is gone.
        m_resources.SetFrameworkResources(nullptr);
        m_resources.SetResourceInstance(nullptr);
        FreeLibrary();
    }
    return 0;
}

bool CMfcLanguageDll::SameText(const QString& a, const QString& b) const
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        // Only ASCII A-Z are folded, by adding 32; other letters must match exactly, so "É" and
        // "é" differ.
        if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
        if (x != y) return false;
    }
    return true;
}
