// The fixture of the disk browser's tests: a registry of the test's own with the settings bags, the dialogs
// library and the disk source registered; recording UI services; a store folder of two locations on one day.
// The page is shown offscreen in a button-less property frame, as the browse frame shows it.
#pragma once

#include "browser/disk/disk_browser.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/activation.h"
#include "platform/locale/system_time.h"
#include "testing/component_registry.h"
#include "testing/page_frame.h"
#include "testing/recording_ui_services.h"
#include "testing/storegen/store_writer.h"
#include "testing/temp_registry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

inline DATE DateOf(const FILETIME& time)
{
    SYSTEMTIME system{};
    DATE date = 0;
    platform::fileTimeToSystemTime(time, system);
    platform::systemTimeToVariantTime(system, date);
    return date;
}

// A shortcut as the disk object writes it: its own Save into a file bag.
inline QString WriteShortcut(const QString& folder, DATE day, DATE start, DATE end)
{
    ComPtr<IVYKAudio> audio;
    EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), audio), S_OK);
    if (!audio) return {};
    EXPECT_EQ(audio->put_Path(QStringLiteral("file://") + folder), S_OK);
    EXPECT_EQ(audio->put_Location(QStringLiteral("Court 1")), S_OK);
    EXPECT_EQ(audio->put_Date(day), S_OK);
    EXPECT_EQ(audio->put_RangeStart(start), S_OK);
    EXPECT_EQ(audio->put_RangeEnd(end), S_OK);
    const QString path =
        folder + u'/' +
        store_fixture::storeFileName(QStringLiteral("Court 1"),
                                     store_fixture::fileTime(2026, 12, 14, 9, 0, 30), QStringLiteral("vyk"));
    ComPtr<IVYKFileBag> bag;
    EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.FileBag"), bag), S_OK);
    if (!bag) return {};
    EXPECT_EQ(bag->put_File(path), S_FALSE);
    EXPECT_EQ(bag->put_Flags(VYK_SHORTCUT), S_OK);
    auto persist = audio.as<IPersistPropertyBag>();
    ComPtr<IPropertyBag> properties = bag.as<IPropertyBag>();
    EXPECT_TRUE(persist && properties);
    if (!persist || !properties) return {};
    EXPECT_EQ(persist->Save(properties.get(), TRUE, TRUE), S_OK);
    return path;
}

class DiskBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto [library, path] :
             {std::pair{&m_propBags, VYK_PROP_BAGS_LIBRARY}, std::pair{&m_dialogs, VYK_DIALOGS_LIBRARY},
              std::pair{&m_disk, VYK_OPEN_FROM_DISK_LIBRARY}}) {
            ASSERT_TRUE(library->load(QString::fromUtf8(path)));
            ASSERT_EQ(library->call("DllRegisterServer"), S_OK);
        }
        ASSERT_TRUE(store.isValid());
        // Court 1 at 9:00 and 9:01, Court 2 at 10:00, all on December 14th 2026.
        for (const auto& [location, hour, minute] :
             {std::tuple{"Court 1", 9, 0}, std::tuple{"Court 1", 9, 1}, std::tuple{"Court 2", 10, 0}}) {
            store_fixture::StoreFile file;
            file.location = QString::fromUtf8(location);
            file.start = store_fixture::fileTime(2026, 12, 14, hour, minute);
            file.durationMs = 60000;
            ASSERT_FALSE(store_fixture::writeStoreFile(store.path(), file).isEmpty());
        }
    }
    void TearDown() override
    {
        m_shown.hide();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The page (made when the test has none) showing `folder` in a frame without buttons.
    void ShowPage(const QString& folder)
    {
        if (!page) {
            ASSERT_EQ(CDiskBrowser::create(page), S_OK);
        }
        page->SetDefaultFolder(folder);
        ASSERT_EQ(m_shown.show(static_cast<IPropertyPage*>(page.get())), S_OK);
        ASSERT_NE(page->form(), nullptr);
        ASSERT_EQ(page->CurrentFolder(), folder);
    }
    // The frame's return code: 1 after OK, 2 after Cancel; 0 while it runs.
    LONG ReturnCode() const { return m_shown.returnCode(); }
    QPushButton* Button(int id) const { return page->form()->itemAs<QPushButton>(id); }
    QTreeWidget* Store() const { return page->StoreTree(); }
    // Makes a leaf of the store tree current: the first whose information line does (shortcut) or does not
    // start with "Audio Shortcut."; null when there is none.
    QTreeWidgetItem* SelectLeaf(bool shortcut) const
    {
        for (int i = 0; i < Store()->topLevelItemCount(); ++i)
            for (int j = 0; j < Store()->topLevelItem(i)->childCount(); ++j) {
                QTreeWidgetItem* item = Store()->topLevelItem(i)->child(j);
                Store()->setCurrentItem(item);
                if (page->InfoLine()->text().startsWith(QStringLiteral("Audio Shortcut.")) == shortcut)
                    return item;
            }
        return nullptr;
    }

    TempRegistry registry;
    RecordingUiServices services;
    ScopedUiServices installed{services};
    QTemporaryDir store;
    ComPtr<CDiskBrowser> page;

private:
    LoadedComponentLibrary m_propBags;
    LoadedComponentLibrary m_dialogs;
    LoadedComponentLibrary m_disk;
    ButtonlessPageFrame m_shown;
};
