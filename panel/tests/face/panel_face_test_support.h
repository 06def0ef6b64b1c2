// Test support of the face tests: the panel's code linked into the test and made directly (not by ProgID),
// its window inside a plain parent widget, against the fakes of its neighbours registered in a temporary
// registry; helpers to load audio and reach the face's widgets.
#pragma once

#include "panel/player_panel_ctrl.h"
#include "panel/player_panel_parts.h"
#include "panel/player_panel_template.h"
#include "platform/ui/dialog_form.h"
#include "testing/panel_fakes/panel_fakes_test.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

class PanelFaceTest : public PanelFakesTest {
protected:
    void SetUp() override
    {
        PanelFakesTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(CVykPlayerPanelCtrl::create(control), S_OK);
    }
    void TearDown() override
    {
        control.reset();
        SetPanelSkinLoader({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    HRESULT createWindow(QWidget** window)
    {
        const QRect rect(0, 0, 10, 10);
        return control->CreateControlWindow(&parent, &rect, window);
    }
    // Makes the face and loads the audio the manager finds for `spec`; posted updates have run.
    void showWithAudio(const FakeAudioSpec& spec)
    {
        QWidget* window = nullptr;
        ASSERT_EQ(createWindow(&window), S_OK);
        world->managerFinds = spec;
        ASSERT_EQ(control->LoadAudio(spec.path, spec.location, spec.date), S_OK);
        QCoreApplication::processEvents();
    }
    template <class W> W* faceItem(int id) const { return control->Window()->itemAs<W>(id); }

    QWidget parent;
    ComPtr<CVykPlayerPanelCtrl> control;
};
