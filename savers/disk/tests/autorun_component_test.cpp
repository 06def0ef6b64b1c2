// The AutoRun component over a probe of our own: which destinations are AutoRun targets, the room a disc
// needs for the audio, the AutoRun files and the margin (the empty list needs none of its own), which AutoRun
// entries go into the disc's root (a sub-folder with its contents; none when a name is there already), and
// the free-space query with a disc and without out arguments.
#include "platform/registry/registry_key.h"
#include "savers/disk/autorun_component.h"
#include "savers/disk/writer/disk_space.h"
#include "testing/temp_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::shell::DiscEntry;
using platform::shell::DiscLocation;
using platform::shell::MediaState;

namespace {

const QString kDrive = QStringLiteral("/dev/sr0");
// locate maps this destination to drive "/dev/sr0" and folder "/REC".
const QString kDestination = kDrive + QStringLiteral("/REC");

// A drive "/dev/sr0" whose media and root listing the test sets.
class FakeDiscProbe : public DiscProbe {
public:
    std::optional<DiscLocation> locate(const QString& path) override
    {
        // A path is on the disc only when optical is set and the path starts with the drive; the
        // drive path itself maps to the root "/".
        if (!optical || !path.startsWith(kDrive)) return std::nullopt;
        const QString folder = path.mid(kDrive.size());
        return DiscLocation{{kDrive, false}, folder.isEmpty() ? QStringLiteral("/") : folder};
    }
    platform::shell::MediaProbe probeMedia(const platform::shell::OpticalDrive&) override
    {
        return {state, freeBytes, {}};
    }
    std::optional<std::vector<DiscEntry>> listFolder(const platform::shell::OpticalDrive&,
                                                     const QString& folder) override
    {
        // Each folder asked for is recorded so that tests can check that only the root was listed;
        // the same root answer comes back whatever folder is asked for.
        listed << folder;
        return root;
    }

    bool optical = true;
    MediaState state = MediaState::Appendable;
    std::uint64_t freeBytes = 0;
    // nullopt models a root that cannot be read; an empty vector is a readable, empty root.
    std::optional<std::vector<DiscEntry>> root = std::vector<DiscEntry>{};
    QStringList listed;
};

void writeFile(const QString& path, qsizetype size)
{
    // section(..., 0, -2) drops the last path segment, so parent folders such as "art/deep" exist
    // before the file is written.
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    // ASSERT_TRUE inside a void helper returns from the helper only; the calling test keeps
    // running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'a'));
}

class AutoRunComponentTest : public TempRegistryTest {
protected:
    // The installation's AutoRun folder: two files and a folder with a folder inside, 650 bytes in all.
    void install()
    {
        platform::RegistryKey key;
        // The installation value points at the temporary folder, where the AutoRun files below are
        // written.
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Velm\\2.0")),
                  ERROR_SUCCESS);
        ASSERT_EQ(key.setValue(QStringLiteral("LastInstallationDirectory"),
                               platform::RegistryValue::fromString(installation.path())),
                  ERROR_SUCCESS);
        writeFile(autoRun(QStringLiteral("autorun.inf")), 100);
        writeFile(autoRun(QStringLiteral("start.htm")), 200);
        // The "art" folder holds 300 + 50 = 350 bytes, the size the listing test expects for it.
        writeFile(autoRun(QStringLiteral("art/logo.bin")), 300);
        writeFile(autoRun(QStringLiteral("art/deep/mark.bin")), 50);
    }
    QString autoRun(const QString& name) const
    {
        return installation.filePath(QStringLiteral("AutoRun/") + name);
    }

    QTemporaryDir installation;
    FakeDiscProbe probe;
};

// 100 + 200 + 300 + 50 bytes, the sum of the four files install writes.
constexpr ULONGLONG kAutoRunBytes = 650;

} // namespace

TEST_F(AutoRunComponentTest, ListsTheAutoRunFolderWithSubFoldersAsTheirContentsSize)
{
    install();
    // Only the three top-level entries are listed, ordered by name; the folder "art" carries the
    // total size of its whole tree.
    CVYKAutoRunComponent component(kDestination, probe);
    ASSERT_EQ(component.files().size(), 3u);
    EXPECT_EQ(component.files()[0].name, QStringLiteral("art"));
    EXPECT_TRUE(component.files()[0].folder);
    EXPECT_EQ(component.files()[0].size, 350u);
    EXPECT_EQ(component.files()[1].name, QStringLiteral("autorun.inf"));
    EXPECT_EQ(component.files()[2].size, 200u);
}

TEST_F(AutoRunComponentTest, IsAutoRunTarget)
{
    install();
    // Name matching ignores case, so "AutoRun.INF" blocks the disc; a blank disc is a target even
    // though its root cannot be read; no case leaves an error behind.
    const struct {
        const char* what;
        bool optical;
        MediaState state;
        std::optional<std::vector<DiscEntry>> root;
        bool target;
    } cases[] = {
        {"not on an optical drive", false, MediaState::Appendable, std::vector<DiscEntry>{}, false},
        {"autorun.inf in the root, in another case", true, MediaState::Appendable,
         std::vector<DiscEntry>{{QStringLiteral("REC"), true, 0}, {QStringLiteral("AutoRun.INF"), false, 9}},
         false},
        {"drive not ready", true, MediaState::NotReady, std::vector<DiscEntry>{}, false},
        {"no disc", true, MediaState::None, std::vector<DiscEntry>{}, false},
        {"root cannot be read", true, MediaState::Appendable, std::nullopt, false},
        {"optical without autorun.inf", true, MediaState::Appendable,
         std::vector<DiscEntry>{{QStringLiteral("autorun.txt"), false, 9}}, true},
        {"blank disc", true, MediaState::Blank, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe.optical = c.optical;
        probe.state = c.state;
        probe.root = c.root;
        // A new component is built for each case because the probe's answers change between cases.
        CVYKAutoRunComponent component(kDestination, probe);
        EXPECT_EQ(component.IsAutoRunTarget(), c.target);
        EXPECT_EQ(component.GetError(), 0);
    }
}

TEST_F(AutoRunComponentTest, HasRoomForWantsMoreThanTheAudioTheFilesAndTheMargin)
{
    // Room needs free bytes strictly above audio + AutoRun files + margin: equal fails, one byte
    // more passes, and a drive that is not ready fails even with the largest count.
    constexpr ULONGLONG audio = 5'000'000;
    const struct {
        const char* what;
        bool installed;
        ULONGLONG freeBytes;
        MediaState state;
        bool room;
    } cases[] = {
        {"free equal to needed", true, audio + kAutoRunBytes + VYK_AUTORUN_MARGIN_BYTES,
         MediaState::Appendable, false},
        {"one byte more", true, audio + kAutoRunBytes + VYK_AUTORUN_MARGIN_BYTES + 1, MediaState::Appendable,
         true},
        {"empty list, one byte more than audio and margin", false, audio + VYK_AUTORUN_MARGIN_BYTES + 1,
         MediaState::Blank, true},
        {"empty list, equal to audio and margin", false, audio + VYK_AUTORUN_MARGIN_BYTES, MediaState::Blank,
         false},
        {"drive not ready", true, ~0ull, MediaState::NotReady, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own registry, so a case that skips install sees no installation value
        // left by an earlier one.
        TempRegistry fresh;
        if (c.installed) install();
        probe.freeBytes = c.freeBytes;
        probe.state = c.state;
        CVYKAutoRunComponent component(kDestination, probe);
        EXPECT_EQ(component.files().empty(), !c.installed);
        EXPECT_EQ(component.HasRoomFor(audio), c.room);
    }
}

TEST_F(AutoRunComponentTest, PathsForRootGivesEveryEntryOrNoneWhenANameIsTaken)
{
    install();
    {
        CVYKAutoRunComponent component(kDestination, probe);
        // The entries come back as source paths inside the installation, top-level only.
        const QStringList paths = component.PathsForRoot();
        EXPECT_EQ(component.GetError(), 0);
        EXPECT_EQ(paths, (QStringList{autoRun(QStringLiteral("art")), autoRun(QStringLiteral("autorun.inf")),
                                      autoRun(QStringLiteral("start.htm"))}));
        // Only the root is listed, never the destination folder "/REC".
        EXPECT_EQ(probe.listed, QStringList{QStringLiteral("/")});
    }
    {
        // "START.HTM" clashes with start.htm despite the case difference, so nothing is copied and
        // the error is set.
        probe.root =
            std::vector<DiscEntry>{{QStringLiteral("REC"), true, 0}, {QStringLiteral("START.HTM"), false, 1}};
        CVYKAutoRunComponent component(kDestination, probe);
        EXPECT_TRUE(component.PathsForRoot().isEmpty());
        EXPECT_EQ(component.GetError(), VYK_AUTORUN_CANNOT_COPY);
        // The next question clears it.
        probe.root = std::vector<DiscEntry>{};
        EXPECT_TRUE(component.IsAutoRunTarget());
        EXPECT_EQ(component.GetError(), 0);
    }
    {
        probe.root = std::vector<DiscEntry>{};
        // The nested file becomes write-only; the test checks only when it truly cannot be opened,
        // since some accounts still read it. One unreadable file anywhere in the tree empties the
        // whole list.
        QFile::setPermissions(autoRun(QStringLiteral("art/deep/mark.bin")), QFileDevice::WriteOwner);
        CVYKAutoRunComponent component(kDestination, probe);
        const bool readable = QFile(autoRun(QStringLiteral("art/deep/mark.bin"))).open(QIODevice::ReadOnly);
        if (!readable) {
            EXPECT_TRUE(component.PathsForRoot().isEmpty());
            EXPECT_EQ(component.GetError(), VYK_AUTORUN_CANNOT_COPY);
        }
    }
}

TEST_F(AutoRunComponentTest, AnEmptyListGoesWithNothing)
{
    // No installation value at all, then a value naming a folder without "AutoRun".
    for (const bool withValue : {false, true}) {
        SCOPED_TRACE(withValue);
        if (withValue) {
            platform::RegistryKey key;
            ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Velm\\2.0")),
                      ERROR_SUCCESS);
            ASSERT_EQ(key.setValue(QStringLiteral("LastInstallationDirectory"),
                                   platform::RegistryValue::fromString(installation.path())),
                      ERROR_SUCCESS);
        }
        // Without the value, or with a value naming a folder that has no AutoRun folder, the list
        // is empty and there is no error.
        CVYKAutoRunComponent component(kDestination, probe);
        EXPECT_TRUE(component.files().empty());
        EXPECT_TRUE(component.PathsForRoot().isEmpty());
        EXPECT_EQ(component.GetError(), 0);
    }
}

TEST_F(AutoRunComponentTest, GetDiskFreeBytes)
{
    ULONGLONG freeBytes = 1;
    ULONGLONG totalBytes = 1;
    // A missing out argument fails with VYK_DISK_SPACE_NO_ARGUMENT whether or not the path is on a
    // disc.
    EXPECT_EQ(CVYKAutoRunComponent::GetDiskFreeBytes(kDestination, nullptr, &totalBytes, probe),
              VYK_DISK_SPACE_NO_ARGUMENT);
    EXPECT_EQ(CVYKAutoRunComponent::GetDiskFreeBytes(kDestination, &freeBytes, nullptr, probe),
              VYK_DISK_SPACE_NO_ARGUMENT);
    EXPECT_EQ(CVYKAutoRunComponent::GetDiskFreeBytes(installation.path(), nullptr, nullptr, probe),
              VYK_DISK_SPACE_NO_ARGUMENT);

    probe.freeBytes = 700'000'000;
    EXPECT_EQ(CVYKAutoRunComponent::GetDiskFreeBytes(kDestination, &freeBytes, &totalBytes, probe), 0);
    EXPECT_EQ(freeBytes, 700'000'000u);
    // On a disc the test expects the total to equal the free bytes the probe reports.
    EXPECT_EQ(totalBytes, 700'000'000u);

    probe.state = MediaState::None;
    // With no media the query fails as not ready and resets the free count to 0.
    EXPECT_EQ(CVYKAutoRunComponent::GetDiskFreeBytes(kDestination, &freeBytes, &totalBytes, probe),
              ERROR_NOT_READY);
    EXPECT_EQ(freeBytes, 0u);

    // A folder that is not on a disc: its file system.
    EXPECT_EQ(CVYKAutoRunComponent::GetDiskFreeBytes(installation.path(), &freeBytes, &totalBytes, probe), 0);
    // The real file system's figures vary, so only their ordering is checked.
    EXPECT_GT(freeBytes, 0u);
    EXPECT_LE(freeBytes, totalBytes);
}
