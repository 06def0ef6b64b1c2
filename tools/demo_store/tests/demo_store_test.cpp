// The demo store generator: the same bytes on every run, whole files kept and broken ones mended, a day of
// two locations in PCM and IMA ADPCM files with a gap, links that name each location's day, and the audio
// manager's search path set only when it has none.
#include "frame/links/hyperlink_request.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/com/activation.h"
#include "platform/locale/system_time.h"
#include "platform/registry/registry_key.h"
#include "shared/registration/registry_names.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"
#include "tools/demo_store/demo_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace {

using demo_store::DemoDay;
using store_fixture::StoreFile;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

WORD formatTag(const StoreFile& file)
{
    return WORD(quint8(file.format.fmt[0]) | quint8(file.format.fmt[1]) << 8);
}

LONGLONG msBetween(const FILETIME& from, const FILETIME& to)
{
    return LONGLONG(to.value() - from.value()) / 10000;
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

} // namespace

TEST(DemoStore, WritesTheSameBytesEveryRunKeepsWholeFilesAndMendsBrokenOnes)
{
    QTemporaryDir one;
    QTemporaryDir other;
    const demo_store::WriteResult first = demo_store::writeDemoStore(one.path());
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    const int files = first.written;
    EXPECT_EQ(files, 8);
    EXPECT_EQ(first.kept, 0);
    EXPECT_GT(first.bytes, 2 * 1024 * 1024); // a few MB
    EXPECT_LT(first.bytes, 16 * 1024 * 1024);

    const QStringList names = QDir(one.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), files); // nothing but whole store files
    ASSERT_TRUE(demo_store::writeDemoStore(other.path()).error.isEmpty());
    for (const QString& name : names)
        EXPECT_EQ(readAll(one.filePath(name)), readAll(other.filePath(name))) << name.toStdString();

    QFile broken(one.filePath(names[3]));
    ASSERT_TRUE(broken.resize(100));
    const demo_store::WriteResult again = demo_store::writeDemoStore(one.path());
    EXPECT_EQ(again.written, 1);
    EXPECT_EQ(again.kept, files - 1);
    EXPECT_EQ(again.bytes, first.bytes);
    EXPECT_EQ(readAll(one.filePath(names[3])), readAll(other.filePath(names[3])));
}

// Under the umask 000 the store was made world-writable (folders 0777, files 0666): anyone could plant or
// change the audio its links open. Its folders and files are the user's alone, made and mended.
TEST(DemoStore, TheStoreIsTheUsersAloneWhateverTheUmask)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString store = home.filePath(QStringLiteral("share/vyk-velm/demo-store"));
    const mode_t previous = ::umask(0);
    const demo_store::WriteResult first = demo_store::writeDemoStore(store);
    QFile broken(QDir(store).filePath(QDir(store).entryList(QDir::Files, QDir::Name).value(0)));
    const bool cut = broken.resize(100);
    const demo_store::WriteResult mended = demo_store::writeDemoStore(store);
    ::umask(previous);
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    ASSERT_TRUE(cut);
    ASSERT_EQ(mended.written, 1);
    for (const char* folder : {"share", "share/vyk-velm", "share/vyk-velm/demo-store"})
        EXPECT_EQ(modeOf(home.filePath(QString::fromLatin1(folder))), 0700u) << folder;
    const QStringList files = QDir(store).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_EQ(files.size(), first.written);
    for (const QString& name : files)
        EXPECT_EQ(modeOf(QDir(store).filePath(name)), 0600u) << name.toStdString();
}

TEST(DemoStore, EachLocationsDayHasPcmAndImaAdpcmFilesOfAudibleSoundAndAGap)
{
    const DemoDay day = demo_store::demoDay();
    ASSERT_EQ(day.locations.size(), 2);
    for (const demo_store::DemoLocation& place : day.locations) {
        SCOPED_TRACE(place.name.toStdString());
        bool pcm = false;
        bool ima = false;
        bool gap = false;
        for (qsizetype i = 0; i < place.files.size(); ++i) {
            const StoreFile& file = place.files[i].file;
            EXPECT_EQ(file.location, place.name);
            pcm |= formatTag(file) == 0x0001;
            ima |= formatTag(file) == 0x0011;
            if (i > 0) {
                const StoreFile& before = place.files[i - 1].file;
                const LONGLONG after = msBetween(before.start, file.start) - LONGLONG(before.durationMs);
                EXPECT_GE(after, 0) << "files overlap";
                gap |= after >= 10000;
            }
            // Neither silent nor clipped: the level of the first minute of each file.
            const QByteArray audio = store_fixture::audioData(file.format, 1000, place.files[i].samples);
            ASSERT_FALSE(audio.isEmpty());
            if (formatTag(file) == 0x0001) {
                const auto* samples = reinterpret_cast<const qint16*>(audio.constData());
                const qsizetype count = audio.size() / 2;
                double sum = 0;
                for (qsizetype s = 0; s < count; ++s)
                    sum += double(samples[s]) * samples[s];
                const double rms = std::sqrt(sum / double(count));
                EXPECT_GT(rms, 1000.0);
                EXPECT_LT(rms, 20000.0);
            }
        }
        EXPECT_TRUE(pcm);
        EXPECT_TRUE(ima);
        EXPECT_TRUE(gap);
    }
}

TEST(DemoStore, TheLinksNameEachLocationsDayAndNoPath)
{
    TempRegistry registry; // the machine's link key
    const DemoDay day = demo_store::demoDay();
    for (const demo_store::DemoLocation& place : day.locations) {
        QString link = demo_store::demoLink(day, place.name);
        EXPECT_TRUE(
            link.startsWith(QStringLiteral("vyk://?location=") + place.name + "?date=02-Nov-2026?Data="))
            << link.toStdString();
        CHyperlinkRequest read;
        ASSERT_TRUE(read.ParseHyperlink(link));
        QString location;
        DATE date = 0;
        EXPECT_TRUE(read.GetLocation(&location));
        EXPECT_EQ(location, place.name);
        ASSERT_TRUE(read.GetDate(&date));
        SYSTEMTIME st{};
        ASSERT_TRUE(platform::variantTimeToSystemTime(date, st));
        EXPECT_EQ(std::tuple(int(st.wYear), int(st.wMonth), int(st.wDay)),
                  std::tuple(day.year, day.month, day.day));
        EXPECT_FALSE(read.GetPath(nullptr));
    }
}

TEST(DemoStore, BecomesTheSearchPathOnlyWhenTheAudioManagerHasNone)
{
    TempRegistry registry;
    ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_PROP_BAGS_PATH), "DllRegisterServer"), S_OK);
    ASSERT_EQ(callLibraryEntry(QStringLiteral(VYK_DIALOGS_PATH), "DllRegisterServer"), S_OK);
    const auto paths = [] {
        ComPtr<IVYKSearchPaths> manager;
        EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.AudioManager"), manager), S_OK);
        QStringList list;
        if (!manager || FAILED(manager->Load())) return list;
        LONG count = 0;
        manager->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            QString path;
            manager->get_Item(Variant(i), &path);
            list.append(path);
        }
        return list;
    };

    bool added = false;
    ASSERT_EQ(demo_store::useAsSearchPathWhenNoneSet(QStringLiteral("/data/demo-store/"), &added), S_OK);
    EXPECT_TRUE(added);
    EXPECT_EQ(paths(), QStringList{QStringLiteral("file:///data/demo-store")});

    ASSERT_EQ(demo_store::useAsSearchPathWhenNoneSet(QStringLiteral("/elsewhere"), &added), S_OK);
    EXPECT_FALSE(added);
    EXPECT_EQ(paths(), QStringList{QStringLiteral("file:///data/demo-store")});
}

TEST(DemoStore, WritesThePlayerProductOnlyWhenTheMachineHasNone)
{
    TempRegistry registry;
    const QString root = QString::fromLatin1(RegNames::VelmRoot.data(), qsizetype(RegNames::VelmRoot.size()));
    const auto products = [&] {
        platform::RegistryKey key;
        platform::RegistryValue value;
        if (key.open(HKEY_LOCAL_MACHINE, root) != ERROR_SUCCESS) return DWORD(99);
        if (key.queryValue(QStringLiteral("Products"), value) != ERROR_SUCCESS) return DWORD(98);
        return value.toDword().value_or(DWORD(97));
    };
    bool written = false;
    ASSERT_EQ(demo_store::setPlayerProductWhenNone(&written), ERROR_SUCCESS);
    EXPECT_TRUE(written);
    EXPECT_EQ(products(), 1u);

    platform::RegistryKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, root), ERROR_SUCCESS);
    ASSERT_EQ(key.setValue(QStringLiteral("Products"), platform::RegistryValue::fromDword(3)), ERROR_SUCCESS);
    ASSERT_EQ(demo_store::setPlayerProductWhenNone(&written), ERROR_SUCCESS);
    EXPECT_FALSE(written);
    EXPECT_EQ(products(), 3u);
}
