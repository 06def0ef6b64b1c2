#include "platform/registry/hive.h"

#include "platform/base/private_folder.h"
#include "platform/base/win_error.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The first bytes of a file, enough for its header lines.
QByteArray fileHead(const QString& path)
{
    // Reads only the first 256 bytes, enough for the header and generation lines; a file that
    // cannot be opened gives empty bytes, for which hiveGeneration returns 0.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(256);
}

} // namespace

Hive::Hive(const QString& fileName, quint64 rootId, quint64& nextId)
    : m_fileName(fileName), m_rootId(rootId), m_nextId(nextId), m_root(std::make_unique<HiveNode>())
{
    m_root->id = m_rootId;
}

void Hive::drop()
{
    ++m_changes;
    // Every key of the next tree gets a new id, since this empty root has no children for adoptIds
    // to match.
    m_root = std::make_unique<HiveNode>();
    m_root->id = m_rootId;
    m_signature = {};
    m_generation = 0;
    // Forces the next refresh or modify to read the file.
    m_current = false;
}

void Hive::adoptIds(HiveNode& fresh, const HiveNode* old)
{
    // Keys that were there before keep their ids; walked with an explicit stack, as trees may be deep.
    std::vector<std::pair<HiveNode*, const HiveNode*>> pending{{&fresh, old}};
    while (!pending.empty()) {
        const auto [node, before] = pending.back();
        pending.pop_back();
        for (auto& [folded, child] : node->children) {
            const HiveNode* previous = nullptr;
            if (before) {
                // Matched by folded name under a matched parent; once a parent is new, previous
                // stays null and its whole subtree gets new ids. E.g. old A\B with id 7 keeps 7,
                // and a new A\C takes m_nextId.
                const auto it = before->children.find(folded);
                if (it != before->children.end()) previous = it->second.get();
            }
            child->id = previous ? previous->id : m_nextId++;
            pending.emplace_back(child.get(), previous);
        }
    }
}

void Hive::setTree(std::unique_ptr<HiveNode> fresh)
{
    // Counted even when the new tree equals the old one.
    ++m_changes;
    fresh->id = m_rootId;
    adoptIds(*fresh, m_root.get());
    m_root = std::move(fresh);
}

LONG Hive::load(const QString& path, bool mayMoveAside)
{
    QByteArray bytes;
    FileSignature signature;
    const LONG rc = readFile(path, bytes, &signature);
    // A missing file is an empty hive; the default signature equals what statFile gives for a
    // missing file, so refresh will not read again until the file appears.
    if (rc == ERROR_FILE_NOT_FOUND) {
        setTree(std::make_unique<HiveNode>());
        m_signature = {};
        m_generation = 0;
        m_current = true;
        return ERROR_SUCCESS;
    }
    if (rc != ERROR_SUCCESS) {
        // The tree in memory stays as it was but is marked stale.
        m_current = false;
        return rc;
    }

    auto fresh = std::make_unique<HiveNode>();
    quint64 generation = 0;
    QString fault;
    if (parseHive(bytes, *fresh, generation, fault)) {
        setTree(std::move(fresh));
        m_signature = signature;
        m_generation = generation;
        m_current = true;
        return ERROR_SUCCESS;
    }

    // Keep the damaged bytes where someone can look at them; never write over them.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    // Stamps have one-second resolution; a clash appends -2, -3 and so on until the name is free.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    // The file is moved only under the writers' lock; otherwise the old tree stays, m_current is
    // false, and the next call tries again.
    if (mayMoveAside &&
        std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0) {
        qWarning("Registry hive %s is damaged (%s); it was moved to %s and the hive starts empty.",
                 qUtf8Printable(path), qUtf8Printable(fault), qUtf8Printable(aside));
        setTree(std::make_unique<HiveNode>());
        m_signature = {};
        m_generation = 0;
        m_current = true;
    } else {
        qWarning("Registry hive %s is damaged (%s) and could not be moved aside.", qUtf8Printable(path),
                 qUtf8Printable(fault));
        m_current = false;
    }
    // Returned in both cases, including after the hive has started empty.
    return ERROR_REGISTRY_CORRUPT;
}

LONG Hive::refresh(const QString& dir)
{
    const QString path = dir + QLatin1Char('/') + m_fileName;
    FileSignature signature;
    const LONG rc = statFile(path, signature);
    if (rc != ERROR_SUCCESS) return rc;
    // Unchanged file and a tree read from it: nothing to do.
    if (m_current && signature == m_signature) return ERROR_SUCCESS;
    if (!signature.exists) {
        setTree(std::make_unique<HiveNode>());
        m_signature = signature;
        m_generation = 0;
        m_current = true;
        return ERROR_SUCCESS;
    }
    // A folder we may not write to is read without the lock; files are replaced whole, so that is safe,
    // but a damaged file then stays where it is.
    FileLock lock;
    // A failure to lock is not an error here; load then only reads and never moves the file.
    lock.lockFile(path + QStringLiteral(".lock"));
    return load(path, lock.isLocked());
}

LONG Hive::modify(const QString& dir, const std::function<LONG(HiveNode& root, bool& changed)>& change)
{
    const QString path = dir + QLatin1Char('/') + m_fileName;
    // The folder is made first because the lock file lives in it.
    if (makePrivateFolders(QFile::encodeName(dir).toStdString()) != ERROR_SUCCESS)
        return ERROR_PATH_NOT_FOUND;
    FileLock lock;
    LONG rc = lock.lockFile(path + QStringLiteral(".lock"));
    if (rc != ERROR_SUCCESS) return rc;

    FileSignature signature;
    rc = statFile(path, signature);
    if (rc != ERROR_SUCCESS) return rc;
    bool current = m_current && signature == m_signature;
    // The times are coarse and inodes are reused: ask the file itself whether another writer was here.
    if (current && signature.exists && hiveGeneration(fileHead(path)) != m_generation) current = false;
    if (!current) {
        // The lock is held, so a damaged file may be moved aside; load then returns
        // ERROR_REGISTRY_CORRUPT and change is not run.
        rc = load(path, true);
        if (rc != ERROR_SUCCESS) return rc;
    }

    bool changed = false;
    rc = change(*m_root, changed);
    // Without a change the file is not touched and change's result is returned as is.
    if (!changed) return rc;
    ++m_changes;

    // Safe here because every writer takes the same lock before writing.
    removeStaleTemporaries(path, lock);
    const LONG written =
        writeFileAtomically(path, serializeHive(*m_root, m_generation + 1), FileAccess::OwnerOnly);
    if (written != ERROR_SUCCESS) {
        m_current = false;
        return written;
    }
    ++m_generation;
    // The written file's own signature is recorded; if stat fails, m_current is false and the next
    // call reads the file again.
    m_current = statFile(path, m_signature) == ERROR_SUCCESS && m_signature.exists;
    return rc;
}

} // namespace platform
