// One hive file and its parsed tree, cached in memory and read again only when the file changed (its
// identity, size, times or, for writers, its generation). Writers change the tree under an exclusive flock
// on "<file>.lock" and rewrite the file once per change. A file that cannot be parsed is moved aside to
// "<file>.damaged-<time>" and reported as ERROR_REGISTRY_CORRUPT; the hive then starts empty.
//
// Threads: not thread-safe; the registry store calls it under its own lock.
#pragma once

#include "platform/registry/file_io.h"
#include "platform/registry/hive_format.h"

#include <functional>
#include <memory>

namespace platform {

class Hive {
public:
    // ids of the keys are taken from nextId, which the store shares between its hives.
    Hive(const QString& fileName, quint64 rootId, quint64& nextId);

    // The tree as last read or written; valid until the next call.
    HiveNode& root() { return *m_root; }

    // Brings the tree up to date with the file in dir for reading. A missing file is an empty hive.
    LONG refresh(const QString& dir);
    // Runs change on a tree that is up to date with the file, under the file lock. When change sets its
    // flag, the file is rewritten (made, with its folder, when missing). A failed write leaves the tree to be
    // read again from the file. Returns change's result or the failure of reading or writing.
    LONG modify(const QString& dir, const std::function<LONG(HiveNode& root, bool& changed)>& change);
    // Forgets the tree; the next call reads the file again and gives every key a new id.
    void drop();
    // Counts the changes of the tree in memory (read anew, changed, dropped); it never goes back.
    quint64 changes() const { return m_changes; }

private:
    LONG load(const QString& path, bool mayMoveAside);
    void setTree(std::unique_ptr<HiveNode> fresh);
    void adoptIds(HiveNode& fresh, const HiveNode* old);

    QString m_fileName;
    quint64 m_rootId;
    quint64& m_nextId;
    std::unique_ptr<HiveNode> m_root;
    FileSignature m_signature;
    quint64 m_generation = 0;
    bool m_current = false; // the tree matches m_signature
    quint64 m_changes = 0;
};

} // namespace platform
