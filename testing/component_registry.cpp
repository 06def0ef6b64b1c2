/*
 * Loads a component library into the test's process with dlopen, looks up an entry taking no
 * arguments by name with dlsym and calls it, turning every failure into a GoogleTest failure and
 * E_FAIL. LoadedComponentLibrary owns the handle and closes it on unload or destruction; a move
 * leaves the source without a handle, so only one object closes it.
 */
#include "testing/component_registry.h"

#include <QFile>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <utility>

LoadedComponentLibrary::LoadedComponentLibrary(LoadedComponentLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path))
{
}

bool LoadedComponentLibrary::load(const QString& path)
{
    // Any library held before is closed first, so reloading never leaks a handle.
    unload();
    m_path = path;
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) ADD_FAILURE() << "cannot load " << path.toStdString() << ": " << ::dlerror();
    return m_handle != nullptr;
}

void LoadedComponentLibrary::unload()
{
    if (m_handle) ::dlclose(std::exchange(m_handle, nullptr));
}

HRESULT LoadedComponentLibrary::call(const char* entry) const
{
    if (!m_handle) {
        ADD_FAILURE() << "no library loaded to call " << entry;
        return E_FAIL;
    }
    auto* function = reinterpret_cast<HRESULT (*)()>(::dlsym(m_handle, entry));
    if (!function) {
        ADD_FAILURE() << m_path.toStdString() << " has no entry " << entry;
        return E_FAIL;
    }
    return function();
}

HRESULT callLibraryEntry(const QString& path, const char* entry)
{
    LoadedComponentLibrary library;
    if (!library.load(path)) return E_FAIL;
    return library.call(entry);
}
