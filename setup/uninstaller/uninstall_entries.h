// The uninstall library (VykUninstall.so, setup/uninstall_library.h) as the uninstall program reads it:
// loaded by path, its seven exports resolved, each list read entry by entry until the library says it
// ended.
#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace setup {

class UninstallEntries {
public:
    // Loads the library; isLoaded() tells whether it was there with all seven exports.
    explicit UninstallEntries(const QString& libraryPath);
    ~UninstallEntries();
    UninstallEntries(const UninstallEntries&) = delete;
    UninstallEntries& operator=(const UninstallEntries&) = delete;

    bool isLoaded() const { return m_library != nullptr; }
    // Why it is not loaded.
    const QString& loadError() const { return m_loadError; }

    // Each list of the version; an unloaded library has none. Pairs are (first text, second text).
    QStringList products(const QString& version) const;
    QList<std::pair<QString, QString>> registryValues(const QString& version) const;
    QList<std::pair<QString, QString>> registryKeys(const QString& version) const;
    QList<std::pair<QString, bool>> files(const QString& version) const; // path, unregister first
    QStringList folders(const QString& version) const;
    QList<std::pair<QString, QString>> components(const QString& version) const;
    // Deletes a key with its sub-keys: root name, "\" and key path. False when it was not deleted.
    bool deleteRegistryKey(const QString& fullKeyPath) const;

private:
    using TwoTexts = int(char*, char*, const char*, int);
    QList<std::pair<QString, QString>> readPairs(TwoTexts* read, const QString& version) const;

    void* m_library = nullptr;
    QString m_loadError;
    TwoTexts* m_products = nullptr;
    TwoTexts* m_values = nullptr;
    TwoTexts* m_keys = nullptr;
    int (*m_files)(char*, int*, const char*, int) = nullptr;
    int (*m_folders)(char*, const char*, int) = nullptr;
    TwoTexts* m_components = nullptr;
    int (*m_deleteKey)(const char*) = nullptr;
};

} // namespace setup
