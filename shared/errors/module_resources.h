// The resources of one module (a component library or a program): its compiled-in string table and the two
// ways a module loads strings.
// - Through its resource instance (`LoadInstanceString`): the module's own table, or the language library's
//   table while one is the module's resource instance.
// - With the framework's string loader (`LoadFrameworkString`): the module's own table, or the language
//   library's table where the framework's resource handle was switched to it.
// Each module has its own instance (`TheModuleResources`, hidden from other modules); tests make their own.
//
// Thread rules: every member may be called from any thread; one mutex guards the tables, and a lookup copies
// its text out under it, so a language library may be unloaded while other threads look strings up.
#pragma once

#include "shared/errors/string_table.h"

#include <QStringList>

#include <mutex>

class ModuleResources {
public:
    ModuleResources();

    // Sets the module's own table; the shared texts come after it unless `withSharedTexts` is false (the
    // frame program carries only the product caption). Puts both loaders back on the module's own table.
    void Init(std::span<const VykStringEntry> own, bool withSharedTexts = true);

    // A string through the resource instance, cut to `bufferChars` - 1 characters as a fixed buffer of that
    // size would; false and an empty text when the instance has no such string.
    bool LoadInstanceString(UINT id, QString& text, int bufferChars = 512) const;
    // A string through the framework's string loader.
    bool LoadFrameworkString(UINT id, QString& text) const;
    QString InstanceString(UINT id, int bufferChars = 512) const;
    QString FrameworkString(UINT id) const;

    // The module's own table.
    StringTablePtr OwnTable() const;
    // Makes `table` the resource instance (null: the module's own) and gives back the previous one.
    StringTablePtr SetResourceInstance(StringTablePtr table);
    // Makes `table` the framework's resource handle (null: the module's own).
    void SetFrameworkResources(StringTablePtr table);

private:
    mutable std::mutex m_mutex;
    StringTablePtr m_own;
    StringTablePtr m_instance;  // null: the module's own
    StringTablePtr m_framework; // null: the module's own
};

// The resources of the module this code is linked into.
ModuleResources& TheModuleResources() __attribute__((visibility("hidden")));

// A text cut as a buffer of `bufferChars` characters with its terminator would cut it.
QString CutToBuffer(QString text, int bufferChars);
// A text with each "%s" replaced by the next of `args` in turn (what an argument brings is not looked at
// again); placeholders past the last argument stay.
QString WithArgs(QString text, const QStringList& args);
