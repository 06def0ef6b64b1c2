// The fixture of the save-to-disk page's tests: a registry of the test's own with the settings bags, the
// dialogs library and the fake components registered; recording UI services; a destination folder. The page
// is shown offscreen in a button-less property frame, given the objects the test chooses.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/activation.h"
#include "savers/disk/drop_button.h"
#include "savers/disk/save_dialogs.h"
#include "savers/disk/save_to_disk_page.h"
#include "testing/component_registry.h"
#include "testing/fake_components.h"
#include "testing/page_frame.h"
#include "testing/recording_ui_services.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

// Ends the process with a message when it is not dismissed within the time given (a deadlock).
class PageWatchdog {
public:
    explicit PageWatchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_dismissed; })) {
                  std::fprintf(stderr, "watchdog: the save still runs after %lld s, assuming a deadlock\n",
                               static_cast<long long>(limit.count()));
                  std::_Exit(3);
              }
          })
    {
    }
    ~PageWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_dismissed = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_dismissed = false;
    std::thread m_thread;
};

// A store file of `location` at 9:00 on December 14th 2026 in `folder`.
inline QString WriteDayFile(const QString& folder, const QString& location, int minute = 0)
{
    store_fixture::StoreFile file;
    file.location = location;
    file.start = store_fixture::fileTime(2026, 12, 14, 9, minute);
    file.durationMs = 60000;
    return store_fixture::writeStoreFile(folder, file);
}

class SaveToDiskPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto [library, path] :
             {std::pair{&m_propBags, VYK_PROP_BAGS_LIBRARY}, std::pair{&m_dialogs, VYK_DIALOGS_LIBRARY}}) {
            ASSERT_TRUE(library->load(QString::fromUtf8(path)));
            ASSERT_EQ(library->call("DllRegisterServer"), S_OK);
        }
        fakes::resetFakeSavers();
        ASSERT_EQ(fakes::registerFakeComponents(), S_OK);
        ASSERT_TRUE(root.isValid());
        destination = root.path() + QStringLiteral("/Saves");
        ASSERT_TRUE(QDir().mkpath(destination));
        ASSERT_EQ(CSaveToDiskPropPage::create(page), S_OK);
        page->SetRecordingsFolder(root.path() + QStringLiteral("/Recordings"));
    }
    void TearDown() override
    {
        m_shown.hide();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fakes::resetFakeSavers();
    }

    // Gives the page the fake saver of a slot as its object.
    void GiveFakeSaver(int slot)
    {
        ComPtr<IUnknown> saver;
        ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.FakeSaver%1").arg(slot), saver), S_OK);
        IUnknown* objects[] = {saver.get()};
        ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    }
    // The page showing `folder` in a frame without buttons.
    void ShowPage(const QString& folder)
    {
        page->SetDefaultFolder(folder);
        ASSERT_EQ(m_shown.show(static_cast<IPropertyPage*>(page.get())), S_OK);
        ASSERT_NE(page->form(), nullptr);
        ASSERT_EQ(page->CurrentFolder(), folder);
    }
    // The store tree's top-level texts.
    QStringList StoreGroups() const
    {
        QStringList texts;
        QTreeWidget* store = page->StoreTree();
        for (int i = 0; store && i < store->topLevelItemCount(); ++i)
            texts << store->topLevelItem(i)->text(0);
        return texts;
    }
    int CallCount(int slot, const QString& call) const
    {
        const std::vector<QString> calls = fakes::fakeSaverCalls(slot);
        return int(std::count(calls.begin(), calls.end(), call));
    }

    TempRegistry registry;
    RecordingUiServices services;
    ScopedUiServices installed{services};
    QTemporaryDir root;
    QString destination;
    ComPtr<CSaveToDiskPropPage> page;

private:
    LoadedComponentLibrary m_propBags;
    LoadedComponentLibrary m_dialogs;
    ButtonlessPageFrame m_shown;
};
