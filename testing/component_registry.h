// Component libraries registered the way regsvr and the installers do it: loaded into the test's process and
// their entries ("DllRegisterServer", "DllUnregisterServer") called, into the registry the test points at
// (see TempRegistry). A library that cannot be loaded, or lacks the entry, is a test failure with the reason.
#pragma once

#include "platform/com/activation.h"
#include "platform/com/categories.h"
#include "platform/com/com_ptr.h"
#include "platform/com/hresult.h"

#include <QString>
#include <gtest/gtest.h>

#include <vector>

// A library loaded until unload() or destruction, so that its classes stay registered by a loaded module.
class LoadedComponentLibrary {
public:
    LoadedComponentLibrary() = default;
    ~LoadedComponentLibrary() { unload(); }
    LoadedComponentLibrary(LoadedComponentLibrary&& other) noexcept;
    LoadedComponentLibrary& operator=(LoadedComponentLibrary&&) = delete;
    LoadedComponentLibrary(const LoadedComponentLibrary&) = delete;
    LoadedComponentLibrary& operator=(const LoadedComponentLibrary&) = delete;

    // False (and a test failure) when the library cannot be loaded.
    bool load(const QString& path);
    void unload();
    bool isLoaded() const { return m_handle != nullptr; }

    // Calls an entry taking no arguments; E_FAIL (and a test failure) when it is not there.
    HRESULT call(const char* entry) const;

private:
    void* m_handle = nullptr;
    QString m_path;
};

// Calls an entry of the library, loaded for the call only; E_FAIL when the library or the entry is missing.
HRESULT callLibraryEntry(const QString& path, const char* entry);

// The registered classes that implement the category, as the component categories manager lists them; a
// failing lookup is a test failure and gives none.
inline std::vector<GUID> classesOfCategory(const CATID& category)
{
    std::vector<GUID> found;
    ComPtr<ICatInformation> categories;
    EXPECT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                               ICatInformation::iid, categories.putVoid()),
              S_OK);
    if (!categories) return found;
    ComPtr<IEnumGUID> classes;
    EXPECT_EQ(categories->EnumClassesOfCategories(1, &category, ULONG(-1), nullptr, classes.put()), S_OK);
    if (!classes) return found;
    GUID clsid;
    while (classes->Next(1, &clsid, nullptr) == S_OK)
        found.push_back(clsid);
    return found;
}
