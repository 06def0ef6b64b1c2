// The base fixture of the player panel's tests: the fakes of its neighbours registered in a temporary
// registry, their world fresh, and the UI services recorded. A derived SetUp calls this one first.
#pragma once

#include "testing/panel_fakes/panel_fakes.h"
#include "testing/recording_ui_services.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

class PanelFakesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(registerPanelFakes(), S_OK);
        world = &panelFakeWorld();
        world->reset();
    }

    TempRegistry registry;
    FakeWorld* world = nullptr;
    RecordingUiServices ui;
    ScopedUiServices scopedUi{ui};
};
