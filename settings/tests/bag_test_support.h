// Test support for the settings bags: a fixture with a registry of its own into which the VykPropBags
// library is registered through its DllRegisterServer, bags made by ProgID from it, a recording error log,
// and the failure a bag left on the thread.
#pragma once

#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_error.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/persistence.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace bag_testing {

// The thread's error info as a bag raised it.
struct RaisedError {
    QString source;
    QString description;
};
RaisedError takeRaisedError();

// Collects what a bag adds to the error log.
class RecordingErrorLog final : public platform::ComObject<RecordingErrorLog, IErrorLog> {
public:
    struct Entry {
        QString name;
        EXCEPINFO info;
    };
    HRESULT AddError(const QString& name, EXCEPINFO* info) override
    {
        entries.push_back({name, info ? *info : EXCEPINFO{}});
        return S_OK;
    }
    std::vector<Entry> entries;
};

class PropBagsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A registry bag made by the version-independent ProgID.
    ComPtr<IVYKRegistryBag> registryBag();
    // A file bag made by the version-independent ProgID, over `file` (not set when empty).
    ComPtr<IVYKFileBag> fileBag(const QString& file = {});
    static ComPtr<IPropertyBag> propertiesOf(IUnknown* bag);

    // A path in the test's own folder.
    QString path(const QString& name) const { return m_files.filePath(name); }

    TempRegistry registry;

private:
    QTemporaryDir m_files;
    LoadedComponentLibrary m_library;
};

} // namespace bag_testing
