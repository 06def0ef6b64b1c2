// The fixture of the audio components' tests: a temporary registry with the settings bags and the fake
// sources and savers registered, fresh scripts, and the manager made in the test's apartment.
#pragma once

#include "dialogs/audio_manager.h"
#include "testing/component_registry.h"
#include "testing/fake_components.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

class AudioComponentsTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_propBags.load(QStringLiteral(VYK_PROP_BAGS_LIBRARY)));
        ASSERT_EQ(m_propBags.call("DllRegisterServer"), S_OK);
        ASSERT_EQ(fakes::registerFakeComponents(), S_OK);
        fakes::resetFakeAudioSources();
        fakes::resetFakeSavers();
        fakes::resetFakeBrowserPages();
    }
    void TearDown() override
    {
        fakes::resetFakeAudioSources();
        fakes::resetFakeSavers();
        fakes::resetFakeBrowserPages();
    }

    // Only the listed fake source slots can be made.
    static void onlySources(std::initializer_list<int> slotsInUse)
    {
        for (int slot = 0; slot < fakes::kFakeAudioSourceSlots; ++slot)
            fakes::fakeAudioSourceScript(slot).creatable =
                std::find(slotsInUse.begin(), slotsInUse.end(), slot) != slotsInUse.end();
    }

    static ComPtr<CAudioManager> makeManager()
    {
        ComPtr<CAudioManager> manager;
        EXPECT_EQ(CAudioManager::create(manager), S_OK);
        return manager;
    }

private:
    LoadedComponentLibrary m_propBags;
};
