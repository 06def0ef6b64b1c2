/*
 * RegistryStore keeps the machine and user hives and answers every RegistryKey call under one
 * mutex. Each public call first runs useCurrentDirectory, which drops both cached hives when the
 * registry folder has changed. Then locate refreshes the hives involved and turns the handle into
 * Locations: one hive, path and node id, or for HKEY_CLASSES_ROOT the user's and then the
 * machine's Software\Classes path. Reads search those Locations in order, so the user's classes
 * shadow the machine's. Writes go through Hive::modify with a callback that finds its node again
 * instead of reusing one found before the call, and that sets changed only when it altered
 * something.
 */
#include "platform/registry/registry_store.h"

#include <QDir>

namespace platform {

namespace {

const QStringList& classesPath()
{
    // Built once; a classes handle's path is this prefix plus the handle's own path, e.g. a handle
    // on .txt looks for Software\Classes\.txt in each hive.
    static const QStringList path{QStringLiteral("Software"), QStringLiteral("Classes")};
    return path;
}

// Splits a "\"-separated path; one trailing "\" is allowed, empty names are not.
LONG splitPath(const QString& path, QStringList& parts)
{
    parts.clear();
    // No parts means the starting key itself.
    if (path.isEmpty()) return ERROR_SUCCESS;
    parts = path.split(QLatin1Char('\\'));
    // Example: "A\B\" gives A, B and an empty name, which is dropped; "\A" and "A\\B" keep an
    // empty name and are refused; a lone "\" gives two empty names, drops one and refuses the
    // other.
    if (parts.size() > 1 && parts.last().isEmpty()) parts.removeLast();
    for (const QString& part : parts) {
        if (part.isEmpty()) return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

// The node at path below from, made where missing; made tells whether anything was made.
HiveNode* makePath(HiveNode& from, const QStringList& path, quint64& nextId, bool& made)
{
    HiveNode* node = &from;
    for (const QString& name : path) {
        // The map is keyed by the folded name while the node keeps name as given, so a key keeps
        // the case it was made with and other spellings still find it.
        HiveNode* child = node->child(name);
        if (!child) {
            auto fresh = std::make_unique<HiveNode>();
            // Ids come from the store-wide counter shared by both hives, so two nodes made in this
            // process never get the same id.
            fresh->id = nextId++;
            fresh->name = name;
            child = fresh.get();
            node->children.emplace(HiveNode::fold(name), std::move(fresh));
            // made is only ever set here and never cleared, so callers must start it false;
            // setValue passes the modify callback's changed flag in its place.
            made = true;
        }
        node = child;
    }
    return node;
}

} // namespace

QString Registry::directory()
{
    // The environment variable overrides everything; otherwise XDG_CONFIG_HOME is used only when
    // absolute, so a relative value such as "cfg" falls back to the home folder's .config.
    QString dir = qEnvironmentVariable("VYK_REGISTRY_DIR");
    if (dir.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty() || !QDir::isAbsolutePath(config))
            config = QDir::homePath() + QStringLiteral("/.config");
        dir = config + QStringLiteral("/vyk-velm/registry");
    }
    // Made absolute and cleaned so that useCurrentDirectory can compare folders as plain strings;
    // a relative override resolves against the working directory of the moment.
    return QDir::cleanPath(QDir(dir).absolutePath());
}

void Registry::dropCachedHives()
{
    RegistryStore::instance().dropCachedHives();
}

RegistryStore& RegistryStore::instance()
{
    // Never destroyed, so that handles used by static destructors elsewhere stay safe.
    static RegistryStore* store = new RegistryStore;
    return *store;
}

RegistryStore::RegistryStore()
    : m_machine(QStringLiteral("machine.hive"), rootId(HKEY_LOCAL_MACHINE), m_nextId),
      m_user(QStringLiteral("user.hive"), rootId(HKEY_CURRENT_USER), m_nextId)
{
}

bool RegistryStore::isPredefined(DWORD root)
{
    return root == HKEY_CLASSES_ROOT || root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE;
}

quint64 RegistryStore::rootId(DWORD root)
{
    // HKEY_CLASSES_ROOT and any other number give 0, the Location id that accepts whatever node is
    // at the path.
    return root == HKEY_LOCAL_MACHINE ? 1 : root == HKEY_CURRENT_USER ? 2 : 0;
}

Hive* RegistryStore::hiveOf(DWORD root)
{
    // Every root but HKEY_LOCAL_MACHINE maps to the user hive; locate deals with HKEY_CLASSES_ROOT
    // before calling this.
    return root == HKEY_LOCAL_MACHINE ? &m_machine : &m_user;
}

void RegistryStore::useCurrentDirectory()
{
    const QString dir = Registry::directory();
    // Read again on every call, so a change of the environment between calls switches folders; the
    // hives of the old folder are dropped so none of their keys are served for the new one.
    if (dir == m_dir) return;
    m_machine.drop();
    m_user.drop();
    m_dir = dir;
}

HiveNode* RegistryStore::Location::find() const
{
    HiveNode* node = hive->root().find(path);
    // With a nonzero id, a node at the same path but made later (the key was deleted and made
    // again) counts as missing, and callers report that as ERROR_KEY_DELETED.
    return node && (id == 0 || node->id == id) ? node : nullptr;
}

LONG RegistryStore::changeCount(quint64& count)
{
    std::lock_guard lock(m_mutex);
    useCurrentDirectory();
    // If the user hive fails to refresh, the machine hive is not refreshed and the error is
    // returned.
    LONG rc = m_user.refresh(m_dir);
    if (rc == ERROR_SUCCESS) rc = m_machine.refresh(m_dir);
    if (rc != ERROR_SUCCESS) return rc;
    // Each count only grows, so their sum changes with either.
    count = m_user.changes() + m_machine.changes();
    return ERROR_SUCCESS;
}

LONG RegistryStore::locate(const RegistryHandle& key, QList<Location>& locations)
{
    locations.clear();
    if (!key.isOpen()) return ERROR_INVALID_HANDLE;
    if (key.root == HKEY_CLASSES_ROOT) {
        // A classes key may lie in either hive, so both must be current before either is searched.
        LONG rc = m_user.refresh(m_dir);
        if (rc == ERROR_SUCCESS) rc = m_machine.refresh(m_dir);
        if (rc != ERROR_SUCCESS) return rc;
        const QStringList path = classesPath() + key.path;
        // The order is what callers rely on: the user first, so reads and merged enumeration
        // prefer the user's keys and values.
        locations.append(Location{&m_user, path, 0});
        locations.append(Location{&m_machine, path, 0});
        return ERROR_SUCCESS;
    }
    Hive* hive = hiveOf(key.root);
    const LONG rc = hive->refresh(m_dir);
    if (rc != ERROR_SUCCESS) return rc;
    locations.append(Location{hive, key.path, key.nodeId});
    return ERROR_SUCCESS;
}

bool RegistryStore::exists(const RegistryHandle& key, const QList<Location>& locations)
{
    // The classes root counts as existing even when neither hive has Software\Classes yet, so an
    // empty registry can still open and write below it.
    if (key.root == HKEY_CLASSES_ROOT && key.path.isEmpty()) return true;
    for (const Location& location : locations) {
        if (location.find()) return true;
    }
    return false;
}

LONG RegistryStore::open(RegistryHandle& key, const RegistryHandle& parent, const QString& path, bool create,
                         bool* created)
{
    std::lock_guard lock(m_mutex);
    useCurrentDirectory();
    QStringList parts;
    LONG rc = splitPath(path, parts);
    if (rc != ERROR_SUCCESS) return rc;
    QList<Location> locations;
    rc = locate(parent, locations);
    if (rc != ERROR_SUCCESS) return rc;
    // A parent deleted since it was opened fails here, before anything is looked up below it.
    if (!exists(parent, locations)) return ERROR_KEY_DELETED;

    RegistryHandle result;
    result.root = parent.root;
    result.path = parent.path + parts;
    const bool classes = parent.root == HKEY_CLASSES_ROOT;
    // Nothing is made deeper than a hive file may hold; such a key cannot exist either.
    if ((classes ? classesPath().size() : 0) + result.path.size() > kMaxKeyDepth)
        return create ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND;
    Location target;
    if (classes) {
        const QStringList full = classesPath() + result.path;
        // Found in either hive counts as existing; the handle keeps id 0, so each later call looks
        // it up again through both hives.
        if (m_user.root().find(full) || m_machine.root().find(full)) {
            if (created) *created = false;
            key = result;
            return ERROR_SUCCESS;
        }
        if (!create) return ERROR_FILE_NOT_FOUND;
        // A new key goes to the machine's classes unless the nearest existing key above it is the user's
        // only.
        target = Location{&m_machine, {}, 0};
        // Walks from the full path up to the bare Software\Classes (n = 0), and the first prefix
        // found in either hive decides. Example: creating .txt\shell when only the user has .txt
        // puts it under the user's .txt; if both have .txt, or neither has even Software\Classes,
        // it goes to the machine.
        for (qsizetype n = result.path.size(); n >= 0; --n) {
            const QStringList prefix = classesPath() + result.path.mid(0, n);
            const bool inUser = m_user.root().find(prefix);
            const bool inMachine = m_machine.root().find(prefix);
            if (inUser || inMachine) {
                if (inUser && !inMachine) target.hive = &m_user;
                break;
            }
        }
        // target has an empty path and id 0, so the whole classes path is made from the hive root.
        parts = full;
    } else {
        target = locations.first();
        // target.find() is not null here: exists above succeeded, and this is the handle's only
        // Location.
        if (HiveNode* node = target.find()->find(parts)) {
            result.nodeId = node->id;
            if (created) *created = false;
            key = result;
            return ERROR_SUCCESS;
        }
        if (!create) return ERROR_FILE_NOT_FOUND;
    }

    bool made = false;
    quint64 id = 0;
    // If the base vanished since the check above, this returns ERROR_KEY_DELETED. changed stays
    // false when the whole path exists by now, e.g. made by another process, and *created is then
    // false.
    rc = target.hive->modify(m_dir, [&](HiveNode&, bool& changed) -> LONG {
        HiveNode* base = target.find();
        if (!base) return ERROR_KEY_DELETED;
        id = makePath(*base, parts, m_nextId, made)->id;
        changed = made;
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    // Classes handles keep id 0; others record the node's id, so a later delete and remake of the
    // key is noticed.
    if (!classes) result.nodeId = id;
    if (created) *created = made;
    key = result;
    return ERROR_SUCCESS;
}

LONG RegistryStore::queryValue(const RegistryHandle& key, const QString& name, RegistryValue& value)
{
    std::lock_guard lock(m_mutex);
    useCurrentDirectory();
    QList<Location> locations;
    const LONG rc = locate(key, locations);
    if (rc != ERROR_SUCCESS) return rc;
    // For a classes key the user's Location comes first, so the user's value shadows a machine
    // value of the same name.
    for (const Location& location : locations) {
        if (const HiveNode* node = location.find()) {
            const qsizetype i = node->valueIndex(name);
            if (i >= 0) {
                value = node->values[i].second;
                return ERROR_SUCCESS;
            }
        }
    }
    // Tells a missing value apart from a key that no longer exists in any Location.
    return exists(key, locations) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

LONG RegistryStore::setValue(const RegistryHandle& key, const QString& name, const RegistryValue& value)
{
    std::lock_guard lock(m_mutex);
    useCurrentDirectory();
    QList<Location> locations;
    const LONG rc = locate(key, locations);
    if (rc != ERROR_SUCCESS) return rc;
    // For a non-classes handle this is its only Location; for a classes handle it starts as the
    // machine's.
    Location target = locations.last();
    const bool classesRoot = key.root == HKEY_CLASSES_ROOT && key.path.isEmpty();
    if (key.root == HKEY_CLASSES_ROOT) {
        // Written to the machine's classes unless the key is the user's only.
        const bool inUser = locations[0].find();
        const bool inMachine = locations[1].find();
        // The classes root may be missing from both hives and is still writable; the callback then
        // makes Software\Classes.
        if (!inUser && !inMachine && !classesRoot) return ERROR_KEY_DELETED;
        // A classes key is written in the user's hive only when the machine's hive lacks it.
        if (inUser && !inMachine) target = locations[0];
    }
    return target.hive->modify(m_dir, [&](HiveNode&, bool& changed) -> LONG {
        HiveNode* node = target.find();
        // makePath sets changed when it has to make the classes path.
        if (!node && classesRoot) node = makePath(target.hive->root(), target.path, m_nextId, changed);
        if (!node) return ERROR_KEY_DELETED;
        const qsizetype i = node->valueIndex(name);
        if (i < 0) {
            // A new name is appended, which keeps the order of writing that enumValue follows.
            node->values.append({name, value});
        } else {
            // Writing a value equal to the stored one leaves changed false.
            if (node->values[i].second == value) return ERROR_SUCCESS;
            node->values[i].second = value;
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegistryStore::deleteValue(const RegistryHandle& key, const QString& name)
{
    std::lock_guard lock(m_mutex);
    useCurrentDirectory();
    QList<Location> locations;
    LONG rc = locate(key, locations);
    if (rc != ERROR_SUCCESS) return rc;
    if (!exists(key, locations)) return ERROR_KEY_DELETED;
    LONG result = ERROR_FILE_NOT_FOUND;
    // Removes the name from every Location that has it, so a classes value goes from both hives;
    // the result is success if at least one copy was removed.
    for (const Location& location : locations) {
        const HiveNode* node = location.find();
        if (!node || node->valueIndex(name) < 0) continue;
        rc = location.hive->modify(m_dir, [&](HiveNode&, bool& changed) -> LONG {
            HiveNode* current = location.find();
            if (!current) return ERROR_KEY_DELETED;
            const qsizetype i = current->valueIndex(name);
            if (i < 0) return ERROR_FILE_NOT_FOUND;
            current->values.removeAt(i);
            changed = true;
            return ERROR_SUCCESS;
        });
        // ERROR_FILE_NOT_FOUND here means the value vanished between the check and the write; it
        // is passed over and the other Location is still tried.
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
        if (rc == ERROR_SUCCESS) result = ERROR_SUCCESS;
    }
    return result;
}

LONG RegistryStore::nodesOf(const RegistryHandle& key, QList<const HiveNode*>& nodes)
{
    nodes.clear();
    QList<Location> locations;
    const LONG rc = locate(key, locations);
    if (rc != ERROR_SUCCESS) return rc;
    // When the classes root is missing from both hives, exists is true but nodes stays empty, so
    // callers see a key with nothing in it.
    if (!exists(key, locations)) return ERROR_KEY_DELETED;
    for (const Location& location : locations) {
        if (const HiveNode* node = location.find()) nodes.append(node);
    }
    return ERROR_SUCCESS;
}

namespace {

// The sub-key names of several nodes, each once, in order; the first node's spelling wins.
std::map<QString, QString> mergedKeyNames(const QList<const HiveNode*>& nodes)
{
    std::map<QString, QString> names;
    for (const HiveNode* node : nodes) {
        for (const auto& [folded, child] : node->children)
            names.emplace(folded, child->name);
    }
    return names;
}

// The values of several nodes, each name once; the first node's value wins.
QList<const std::pair<QString, RegistryValue>*> mergedValues(const QList<const HiveNode*>& nodes)
{
    QList<const std::pair<QString, RegistryValue>*> values;
    for (qsizetype k = 0; k < nodes.size(); ++k) {
        for (const auto& entry : nodes[k]->values) {
            bool shadowed = false;
            for (qsizetype earlier = 0; earlier < k && !shadowed; ++earlier)
                shadowed = nodes[earlier]->valueIndex(entry.first) >= 0;
            if (!shadowed) values.append(&entry);
        }
    }
    return values;
}

} // namespace

LONG RegistryStore::enumKey(const RegistryHandle& key, DWORD index, QString& name)
{
    std::lock_guard lock(m_mutex);
    useCurrentDirectory();
    QList<const HiveNode*> nodes;
    const LONG rc = nodesOf(key, nodes);
    if (rc != ERROR_SUCCESS) return rc;
    // One node (any non-classes key, or a classes key in one hive only) is indexed directly; zero
    // nodes take the merged branch, which reports no items.
    if (nodes.size() == 1) {
        const HiveNode* node = nodes.first();
        if (index >= node->children.size()) return ERROR_NO_MORE_ITEMS;
        name = std::next(node->children.begin(), index)->second->name;
        return ERROR_SUCCESS;
    }
    const std::map<QString, QString> names = mergedKeyNames(nodes);
    if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
    name = std::next(names.begin(), index)->second;
    return ERROR_SUCCESS;
}

LONG RegistryStore::enumValue(const RegistryHandle& key, DWORD index, QString& name, RegistryValue* value)
{
    std::lock_guard lock(m_mutex);
    useCurrentDirectory();
    QList<const HiveNode*> nodes;
    const LONG rc = nodesOf(key, nodes);
    if (rc != ERROR_SUCCESS) return rc;
    const std::pair<QString, RegistryValue>* entry = nullptr;
    if (nodes.size() == 1) {
        if (index < nodes.first()->values.size()) entry = &nodes.first()->values[index];
    } else {
        const auto values = mergedValues(nodes);
        if (index < values.size()) entry = values[index];
    }
    if (!entry) return ERROR_NO_MORE_ITEMS;
    name = entry->first;
    if (value) *value = entry->second;
    return ERROR_SUCCESS;
}

LONG RegistryStore::queryInfo(const RegistryHandle& key, DWORD* subKeys, DWORD* values)
{
    std::lock_guard lock(m_mutex);
    useCurrentDirectory();
    QList<const HiveNode*> nodes;
    const LONG rc = nodesOf(key, nodes);
    if (rc != ERROR_SUCCESS) return rc;
    const bool single = nodes.size() == 1;
    // Counts use the same merging as enumeration, so they match the number of indexes enumKey and
    // enumValue accept.
    if (subKeys) *subKeys = DWORD(single ? nodes.first()->children.size() : mergedKeyNames(nodes).size());
    if (values) *values = DWORD(single ? nodes.first()->values.size() : mergedValues(nodes).size());
    return ERROR_SUCCESS;
}

LONG RegistryStore::deleteKey(const RegistryHandle& key, const QString& path, bool tree)
{
    std::lock_guard lock(m_mutex);
    useCurrentDirectory();
    QStringList parts;
    LONG rc = splitPath(path, parts);
    if (rc != ERROR_SUCCESS) return rc;
    QList<Location> locations;
    rc = locate(key, locations);
    if (rc != ERROR_SUCCESS) return rc;
    if (!exists(key, locations)) return ERROR_KEY_DELETED;

    // Here deleteTree("") empties the key in each Location and keeps the key itself.
    if (tree && parts.isEmpty()) {
        // Everything below the key goes; the key stays. Emptying a whole predefined key is refused: no
        // caller means to wipe a hive, and one that built an empty path by mistake would.
        if (key.path.isEmpty()) return ERROR_ACCESS_DENIED;
        for (const Location& location : locations) {
            const HiveNode* node = location.find();
            // A Location that is already empty is skipped, so no write is made for it.
            if (!node || (node->children.empty() && node->values.isEmpty())) continue;
            rc = location.hive->modify(m_dir, [&](HiveNode&, bool& changed) -> LONG {
                HiveNode* current = location.find();
                if (!current) return ERROR_KEY_DELETED;
                changed = !current->children.empty() || !current->values.isEmpty();
                current->children.clear();
                current->values.clear();
                return ERROR_SUCCESS;
            });
            if (rc != ERROR_SUCCESS) return rc;
        }
        return ERROR_SUCCESS;
    }
    // This also refuses deleteKey("") on a predefined key, while a path below a predefined key is
    // allowed.
    if (key.path.isEmpty() && parts.isEmpty()) return ERROR_ACCESS_DENIED; // a predefined key

    // The key to delete, seen from the handle's key in each location; a handle's own key (no path) too.
    QList<Location> targets;
    bool hasSubKeys = false;
    for (const Location& location : locations) {
        HiveNode* node = location.find();
        const HiveNode* target = node ? node->find(parts) : nullptr;
        if (!target) continue;
        // A sub-key in either Location blocks a plain delete, even if the other Location's copy
        // has none.
        hasSubKeys = hasSubKeys || !target->children.empty();
        targets.append(location);
    }
    if (targets.isEmpty()) return ERROR_FILE_NOT_FOUND;
    if (hasSubKeys && !tree) return ERROR_ACCESS_DENIED;

    LONG result = ERROR_FILE_NOT_FOUND;
    for (const Location& location : targets) {
        rc = location.hive->modify(m_dir, [&](HiveNode& root, bool& changed) -> LONG {
            HiveNode* base = location.find();
            HiveNode* target = base ? base->find(parts) : nullptr;
            if (!target) return base ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
            // The check is repeated because the tree may have changed between the scan above and
            // the write.
            if (!tree && !target->children.empty()) return ERROR_ACCESS_DENIED;
            const QStringList full = location.path + parts;
            // Example: a handle on Software\A calling deleteKey("") gives full = Software, A, so
            // the parent is Software and "A" is erased by its folded name. Erasing the owning
            // pointer frees the whole subtree below it.
            HiveNode* parent = root.find(full.mid(0, full.size() - 1));
            if (!parent) return ERROR_FILE_NOT_FOUND;
            parent->children.erase(HiveNode::fold(full.last()));
            changed = true;
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
        if (rc == ERROR_SUCCESS) result = ERROR_SUCCESS;
    }
    return result;
}

void RegistryStore::dropCachedHives()
{
    std::lock_guard lock(m_mutex);
    // Unlike useCurrentDirectory, this keeps m_dir as it is while dropping both hives under the
    // lock.
    m_machine.drop();
    m_user.drop();
}

} // namespace platform
