// The fixture of the frame's in-process tests: a temporary registry with the settings bags and the fake
// controls registered, the products in the machine settings, recording UI services and fake desktop
// services, and a module lock that counts.
#pragma once

#include "frame/object/frame_object.h"
#include "frame/window/main_window.h"
#include "platform/desktop/desktop_services.h"
#include "platform/registry/registry_key.h"
#include "shared/registration/registry_names.h"
#include "testing/component_registry.h"
#include "testing/fake_desktop_services.h"
#include "testing/frame_fakes/frame_fakes.h"
#include "testing/qt_printers.h"
#include "testing/recording_ui_services.h"
#include "testing/temp_registry.h"
#include "testing/test_bounds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

// A module lock that counts, and what the Frame told its module.
class CountingModule final : public IFrameServerModule {
public:
    ULONG Lock() override { return ++locks; }
    ULONG Unlock() override
    {
        if (--locks == 0) ++reachedZero;
        return locks;
    }
    void FrameDestroyed() override { ++destroyed; }
    void SessionEnded() override { ++sessionEnded; }
    void StartUpServed() override { ++startUpServed; }

    ULONG locks = 0;
    int reachedZero = 0;
    int destroyed = 0;
    int sessionEnded = 0;
    int startUpServed = 0;
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_fakes::resetFrameFakes();
        ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_PROP_BAGS_PATH), "DllRegisterServer"), S_OK);
        setMachineValue("Products", 1);
        m_hotKeys = new platform::FakeHotKeyService;
        m_session = new platform::FakeSessionEvents;
        m_power = new platform::FakePowerEvents;
        m_previousHotKeys = platform::setHotKeyService(std::unique_ptr<platform::HotKeyService>(m_hotKeys));
        m_previousSession = platform::setSessionEvents(std::unique_ptr<platform::SessionEvents>(m_session));
        m_previousPower = platform::setPowerEvents(std::unique_ptr<platform::PowerEvents>(m_power));
    }
    void TearDown() override
    {
        destroyFrame();
        platform::setHotKeyService(std::move(m_previousHotKeys));
        platform::setSessionEvents(std::move(m_previousSession));
        platform::setPowerEvents(std::move(m_previousPower));
    }

    static void setValue(DWORD hive, const QString& subKey, const char* name, DWORD value)
    {
        platform::RegistryKey key;
        const QString root =
            QString::fromLatin1(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size()));
        ASSERT_EQ(key.create(hive, subKey.isEmpty() ? root : root + u'\\' + subKey), ERROR_SUCCESS);
        ASSERT_EQ(key.setValue(QString::fromLatin1(name), platform::RegistryValue::fromDword(value)),
                  ERROR_SUCCESS);
    }
    static void setMachineValue(const char* name, DWORD value)
    {
        setValue(HKEY_LOCAL_MACHINE, {}, name, value);
    }

    // Registers the fakes as scripted and makes the Frame with its window, which has served its start-up
    // request when it is made.
    HRESULT createFrame(const QString& commandLine = {})
    {
        const HRESULT hr = makeFrame(commandLine);
        if (SUCCEEDED(hr)) waitForStartUp();
        return hr;
    }
    // The same, returning before the shown window has served its start-up request.
    HRESULT makeFrame(const QString& commandLine)
    {
        EXPECT_EQ(frame_fakes::registerFrameFakes(), S_OK);
        m_startUpsServed = module.startUpServed;
        return CFrame::Create(module, commandLine, &frame);
    }
    void waitForStartUp()
    {
        EXPECT_TRUE(processEventsUntil([&] { return module.startUpServed > m_startUpsServed; }));
    }
    void destroyFrame()
    {
        if (frame) std::exchange(frame, nullptr)->Destroy();
    }
    CVykFrameDlg& window() { return static_cast<CVykFrameDlg&>(*frame->window()); }
    std::vector<QString> boxTexts() const
    {
        std::vector<QString> texts;
        for (const auto& box : ui.boxes())
            texts.push_back(box.text);
        return texts;
    }
    // Runs the UI thread's events until `done` or the time-out.
    static bool processEventsUntil(const std::function<bool()>& done,
                                   int timeoutMs = test_bounds::kGenerousMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

    TempRegistry registry;
    RecordingUiServices ui;
    ScopedUiServices scopedUi{ui};
    CountingModule module;
    CFrame* frame = nullptr;
    int m_startUpsServed = 0;
    platform::FakeHotKeyService* m_hotKeys = nullptr;
    platform::FakeSessionEvents* m_session = nullptr;
    platform::FakePowerEvents* m_power = nullptr;

private:
    std::unique_ptr<platform::HotKeyService> m_previousHotKeys;
    std::unique_ptr<platform::SessionEvents> m_previousSession;
    std::unique_ptr<platform::PowerEvents> m_previousPower;
};
