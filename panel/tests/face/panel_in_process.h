// Test support of the panel made in this process (its code linked in): the fakes of its neighbours and the
// settings bags registered in a temporary registry, the pedal folders pointed at empty temporary folders (no
// PedalScan.so, no joystick), the face made in a parent widget, and the lines of its system information.
#pragma once

#include "panel/player_panel_ctrl.h"
#include "panel/player_panel_parts.h"
#include "testing/component_registry.h"
#include "testing/panel_fakes/panel_fakes_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class PanelInProcessTest : public PanelFakesTest {
protected:
    void SetUp() override
    {
        PanelFakesTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_PROP_BAGS_LIBRARY), "DllRegisterServer"), S_OK);
        ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_PLAYER_PANEL_LIBRARY), "DllRegisterServer"), S_OK);
        ASSERT_TRUE(QDir(folders.path()).mkpath(QStringLiteral("input")));
        SetPanelPedalFolders(folders.path(), folders.filePath(QStringLiteral("input")));
    }
    void TearDown() override
    {
        if (control) control->DestroyControlWindow();
        control.reset();
        SetPanelPedalFolders({}, {});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Makes the panel with its face (and its player, unless the world refuses it).
    void createPanel()
    {
        ASSERT_EQ(CVykPlayerPanelCtrl::create(control), S_OK);
        const QRect rect(0, 0, 10, 10);
        QWidget* window = nullptr;
        ASSERT_EQ(control->CreateControlWindow(&parent, &rect, &window), S_OK);
        ASSERT_NE(window, nullptr);
    }
    // Makes the fake audio current through LoadAudio and switches the transport on.
    void loadAudio(const FakeAudioSpec& spec = {})
    {
        world->managerFinds = spec;
        ASSERT_EQ(control->put_PlayOnAudioLoad(false), S_OK);
        ASSERT_EQ(control->LoadAudio(spec.path, spec.location, spec.date), S_OK);
        ASSERT_EQ(control->put_Enabled(1), S_OK);
    }
    QStringList systemInfo()
    {
        Variant lines;
        EXPECT_EQ(control->get_SystemInfo(&lines), S_OK);
        QStringList out;
        if (lines.vt() != (VT_ARRAY | VT_BSTR)) return out;
        for (ULONG i = 0; i < lines.parray()->count(); ++i)
            out << lines.parray()->data<QString>()[i];
        return out;
    }
    QStringList calls()
    {
        std::lock_guard lock(world->mutex);
        return world->calls;
    }
    QStringList callsStartingWith(const QString& prefix)
    {
        return calls().filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)));
    }
    template <class W> W* item(int id) const { return control->Window()->itemAs<W>(id); }

    QTemporaryDir folders;
    QWidget parent;
    ComPtr<CVykPlayerPanelCtrl> control;
};
