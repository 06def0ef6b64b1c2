// Language libraries: "Language-<Module>.so" beside the host program replaces a module's texts, but only when
// its version record carries the same SpecialBuild text as the host program's, so that a library made for
// another build is never mixed in. A language library exports `VykLanguageStrings` (string_table.h) and
// declares a version record (version_resource.h).
//
// `CAtlLanguageDll` (component libraries) switches the module's resource instance only; the framework's
// string loader keeps reading the module's own table. `CMfcLanguageDll` (the frame and the player panel)
// switches both. Each module calls `Load` once at start and `Unload` at its end, on one thread.
#pragma once

#include "shared/errors/module_resources.h"
#include "shared/errors/version_info.h"

#include <QString>
#include <memory>

// "Language-" + module name + ".so".
QString LanguageLibraryName(const QString& moduleName);

class CLanguageDll {
public:
    virtual ~CLanguageDll() = default;

    virtual bool Load(const QString& libraryName) = 0;
    virtual int Unload() = 0;

    // The full path of the running program's file; `folder` gets the part before its last "/" when there is
    // one after the first character.
    static QString GetModulePath(QString* folder = nullptr);
    // Reads the file's version record into `block`; false when a block is already there, the path is empty
    // or the file has no record.
    static bool LoadVersionBlock(std::unique_ptr<VersionBlock>& block, const QString& path);
    // The SpecialBuild text of a record; empty when there is none.
    static QString GetSpecialBuild(const VersionBlock* block);
    // Whether the host program and the language library both have version records with equal SpecialBuild
    // texts (case ignored as the flavour compares).
    bool IsSameSpecialBuild(const QString& hostPath) const;

    const QString& LibraryPath() const { return m_libraryPath; }

protected:
    explicit CLanguageDll(ModuleResources& resources) : m_resources(resources) {}
    // Components compare without regard to case in the full character set; the frame and the panel compare
    // ignoring the case of ASCII letters only.
    virtual bool SameText(const QString& a, const QString& b) const = 0;
    // Steps shared by both flavours: finds the library beside the host, checks its build and loads it.
    // Gives its table, or null when it is not to be used.
    StringTablePtr LoadLibraryTable(const QString& libraryName);
    void FreeLibrary();
    bool IsLoaded() const { return m_handle != nullptr; }

    ModuleResources& m_resources;
    QString m_libraryPath;
    QString m_hostPath;
    void* m_handle = nullptr;
};

class CAtlLanguageDll : public CLanguageDll {
public:
    explicit CAtlLanguageDll(ModuleResources& resources = TheModuleResources()) : CLanguageDll(resources) {}
    ~CAtlLanguageDll() override;

    bool Load(const QString& libraryName) override;
    int Unload() override;

protected:
    bool SameText(const QString& a, const QString& b) const override;

private:
    StringTablePtr m_previousInstance;
};

class CMfcLanguageDll : public CLanguageDll {
public:
    explicit CMfcLanguageDll(ModuleResources& resources = TheModuleResources()) : CLanguageDll(resources) {}
    ~CMfcLanguageDll() override;

    bool Load(const QString& libraryName) override;
    int Unload() override;

protected:
    bool SameText(const QString& a, const QString& b) const override;
};

// A module's language library for the module's lifetime: a static object of each library fills the module's
// own texts (`initStrings`), then loads "Language-<moduleName>.so", and unloads it with the library.
template <class Dll = CAtlLanguageDll> class ModuleLanguage {
public:
    ModuleLanguage(const QString& moduleName, void (*initStrings)())
    {
        initStrings();
        m_dll.Load(LanguageLibraryName(moduleName));
    }
    ~ModuleLanguage() { m_dll.Unload(); }
    ModuleLanguage(const ModuleLanguage&) = delete;
    ModuleLanguage& operator=(const ModuleLanguage&) = delete;

private:
    Dll m_dll;
};
