// A registry of its own for a test: points VYK_REGISTRY_DIR at a fresh temporary folder and makes the
// registry forget the hives it has read; on destruction the former folder comes back (or the variable
// is unset again) and the temporary folder is removed. Use TempRegistry as a member or a local, or derive
// a fixture from TempRegistryTest.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TempRegistry {
public:
    TempRegistry();
    ~TempRegistry();
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    // The registry folder (hive files "machine.hive" and "user.hive" appear there on the first write).
    QString directory() const { return m_dir.path(); }
    // A file path in the registry folder.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

class TempRegistryTest : public ::testing::Test {
protected:
    TempRegistry registry;
};
