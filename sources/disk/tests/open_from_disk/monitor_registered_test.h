// A test of the disk audio object in a multithreaded apartment with the directory monitor registered, so that
// monitoring really runs. Builds that use it define VYK_MONITOR_LIBRARY (the monitor's library).
#pragma once

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

class MonitorRegisteredTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_TRUE(m_monitorLibrary.load(QStringLiteral(VYK_MONITOR_LIBRARY)));
        ASSERT_EQ(m_monitorLibrary.call("DllRegisterServer"), S_OK);
    }
    // After the test's own objects are gone.
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        m_monitorLibrary.unload();
        CoUninitialize();
    }

private:
    LoadedComponentLibrary m_monitorLibrary;
};
