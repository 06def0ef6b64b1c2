/*
 * Keeps a module's own string table plus optional instance and framework tables under one mutex.
 * Each lookup takes the override if one is set, else the own table, copies the text out under the
 * lock and only then cuts it. There is no fallback: an id missing from a set override gives empty
 * text.
 */
#include "shared/errors/module_resources.h"

#include "shared/errors/shared_strings.h"

ModuleResources::ModuleResources()
{
    // Starts with no own strings, only the shared texts.
    Init({});
}

void ModuleResources::Init(std::span<const VykStringEntry> own, bool withSharedTexts)
{
    // The table is built before the lock is taken.
    auto table = withSharedTexts
                     ? std::make_shared<const StringTable>(
                           std::initializer_list<std::span<const VykStringEntry>>{own, SharedStringEntries()})
                     : std::make_shared<const StringTable>(
                           std::initializer_list<std::span<const VykStringEntry>>{own});
    std::lock_guard lock(m_mutex);
    m_own = std::move(table);
    m_instance.reset();
    m_framework.reset();
}

bool ModuleResources::LoadInstanceString(UINT id, QString& text, int bufferChars) const
{
    std::optional<QString> found;
    {
        std::lock_guard lock(m_mutex);
        found = (m_instance ? m_instance : m_own)->find(id);
    }
    text = found ? CutToBuffer(std::move(*found), bufferChars) : QString();
    return found.has_value();
}

bool ModuleResources::LoadFrameworkString(UINT id, QString& text) const
{
    std::optional<QString> found;
    {
        std::lock_guard lock(m_mutex);
        // Framework strings are never cut.
        found = (m_framework ? m_framework : m_own)->find(id);
    }
    text = found ? std::move(*found) : QString();
    return found.has_value();
}

QString ModuleResources::InstanceString(UINT id, int bufferChars) const
{
    QString text;
    LoadInstanceString(id, text, bufferChars);
    return text;
}

QString ModuleResources::FrameworkString(UINT id) const
{
    QString text;
    LoadFrameworkString(id, text);
    return text;
}

StringTablePtr ModuleResources::OwnTable() const
{
    std::lock_guard lock(m_mutex);
    return m_own;
}

StringTablePtr ModuleResources::SetResourceInstance(StringTablePtr table)
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_instance, std::move(table));
}

void ModuleResources::SetFrameworkResources(StringTablePtr table)
{
    std::lock_guard lock(m_mutex);
    m_framework = std::move(table);
}

ModuleResources& TheModuleResources()
{
    static ModuleResources resources;
    return resources;
}

QString WithArgs(QString text, const QStringList& args)
{
    // Searching resumes after each inserted argument, so "%s of %s" with "a%s" and "b" gives "a%s
    // of b".
    qsizetype at = 0;
    for (const QString& arg : args) {
        at = text.indexOf(QLatin1String("%s"), at);
        if (at < 0) break;
        text.replace(at, 2, arg);
        at += arg.size();
    }
    return text;
}

QString CutToBuffer(QString text, int bufferChars)
{
    // A zero or negative size gives empty text.
    if (bufferChars <= 0) return QString();
    // A text of bufferChars or more characters keeps bufferChars - 1. For example, a size of 5
    // turns "abcdef" into "abcd".
    if (text.size() >= bufferChars) {
        text.truncate(bufferChars - 1);
        // Never leave half of a surrogate pair at the end.
        if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
    }
    return text;
}
