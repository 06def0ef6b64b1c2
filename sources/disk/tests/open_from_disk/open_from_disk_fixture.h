// The fixture of the disk audio object's tests: a store folder of one location with two PCM files of 3 s and
// a gap of 7 s between them, a file of another location, and a registry of the test's own (without a
// directory monitor, so the object has none).
#pragma once

#include "sources/disk/open_from_disk.h"
#include "sources/reader/tests/reader_blocks.h"

#include "shared/time/vyk_date_time.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace open_from_disk_testing {

using namespace store_fixture;

using reader_test::at; // h:m:s on the readers' day

inline DATE dateOf(const FILETIME& time)
{
    return CVykDateTime(time).GetDate();
}

class OpenFromDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/Store Room");
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const StoreFile& f : files)
            ASSERT_FALSE(writeStoreFile(folder, f).isEmpty());
        ASSERT_FALSE(writeStoreFile(folder, StoreFile{QStringLiteral("Back Door"), at(10, 0, 0)}).isEmpty());
        ASSERT_EQ(COpenFromDisk::create(object), S_OK);
    }

    void specify()
    {
        ASSERT_EQ(object->put_Path(QStringLiteral("  file://") + folder + QStringLiteral(" ")), S_OK);
        ASSERT_EQ(object->put_Location(QStringLiteral("front desk")), S_OK);
        ASSERT_EQ(object->put_Date(dateOf(at(12, 0, 0))), S_OK);
    }

    TempRegistry registry;
    QTemporaryDir dir;
    QString folder;
    const std::vector<StoreFile> files{
        {QStringLiteral("Front Desk"), at(10, 0, 0), StoreFormat::pcm(1, 8000, 16), 3000},
        {QStringLiteral("Front Desk"), at(10, 0, 10), StoreFormat::pcm(1, 8000, 16), 3000},
    };
    ComPtr<COpenFromDisk> object;
};

// A plain property bag (no IVYKBag) of named values.
class CMapBag : public platform::ComObject<CMapBag, IPropertyBag> {
public:
    HRESULT Read(const QString& name, Variant* value, IErrorLog*) override
    {
        const auto it = values.find(name);
        if (it == values.end()) return E_INVALIDARG;
        *value = it->second;
        return S_OK;
    }
    HRESULT Write(const QString& name, Variant* value) override
    {
        values[name] = *value;
        return S_OK;
    }
    std::map<QString, Variant> values;
};

} // namespace open_from_disk_testing
