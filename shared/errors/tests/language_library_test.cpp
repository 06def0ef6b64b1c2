/*
 * Tests the language-library loaders and the version-record reader against small libraries built
 * in the same folder as the test program. Each fixture test starts ModuleResources from
 * kOwnStrings. The English texts therefore show the module's own table, and the German ones show a
 * loaded library. The loader tests check that a library is accepted only when its SpecialBuild
 * text fits the host's record, and that Unload or destruction puts the own texts back. The version
 * tests read the records placed by VYK_VERSION_RESOURCE in the program and the libraries, and
 * check how pictures format the four numbers.
 */
#include "shared/errors/language_library.h"
#include "shared/errors/shared_strings.h"
#include "shared/errors/version_resource.h"

#include <gtest/gtest.h>

// The test program is the host of the test language libraries built beside it.
VYK_VERSION_RESOURCE(2, 0, 3, 17, "SpecialBuild\0VYK Velm test build\0FileDescription\0Shared tests\0")

namespace {

// Id 24577 is also in the test language, so its text shows which table is read; 5000 is not, so it
// shows whether a loaded library still falls back to this table.
const VykStringEntry kOwnStrings[] = {{24577, "No audio specified."}, {5000, "Own text"}};

// Builds the path of a file in the running program's folder, where the test libraries are
// expected; GetModulePath fills the folder through its out parameter.
QString besideHost(const char* library)
{
    QString folder;
    CLanguageDll::GetModulePath(&folder);
    return folder + QLatin1Char('/') + QLatin1String(library);
}

// Reaches the library path that Load would set, to compare two files directly.
struct ProbeLanguageDll : CAtlLanguageDll {
    using CAtlLanguageDll::CAtlLanguageDll;
    // Lets a test point IsSameSpecialBuild at any file, even a missing one, without going through
    // Load's lookup.
    void setLibraryPath(const QString& path) { m_libraryPath = path; }
};

class LanguageLibraryTest : public ::testing::Test {
protected:
    // The resources start from the module's own table, so the expected English texts below come
    // from kOwnStrings.
    void SetUp() override { resources.Init(kOwnStrings); }
    ModuleResources resources;
};

TEST_F(LanguageLibraryTest, HostPathIsTheRunningProgramAndItsFolder)
{
    QString folder;
    // The returned path is the program's full file; the folder has no trailing slash, since folder
    // + "/name" must equal it.
    const QString path = CLanguageDll::GetModulePath(&folder);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/shared_errors_tests")));
    EXPECT_EQ(folder + QStringLiteral("/shared_errors_tests"), path);
}

TEST_F(LanguageLibraryTest, SpecialBuildDecidesWhetherALibraryFits)
{
    const QString host = CLanguageDll::GetModulePath();
    // The host record's build text is "VYK Velm test build". A match ignores letter case. Two
    // records without build text fit each other, but two files without any record do not. An empty
    // host path or a missing library never fits.
    const struct {
        const char* name;
        QString host;
        QString library;
        bool same;
    } cases[] = {
        {"equal apart from letter case", host, besideHost("Language-VykLangMatch.so"), true},
        {"another build", host, besideHost("Language-VykLangOther.so"), false},
        {"library record without build text", host, besideHost("Language-VykLangNoBuild.so"), false},
        {"both records without build text", besideHost("Language-VykLangNoBuild.so"),
         besideHost("Language-VykLangNoBuild.so"), true},
        {"library without record", host, besideHost("Language-VykLangNoVersion.so"), false},
        {"neither has a record", besideHost("Language-VykLangNoVersion.so"),
         besideHost("Language-VykLangNoVersion.so"), false},
        {"no host path", QString(), besideHost("Language-VykLangMatch.so"), false},
        {"library file missing", host, besideHost("Language-VykLangMissing.so"), false},
    };
    for (const auto& c : cases) {
        // A fresh loader per case, so no path or loaded state carries over between cases.
        ProbeLanguageDll dll(resources);
        dll.setLibraryPath(c.library);
        EXPECT_EQ(dll.IsSameSpecialBuild(c.host), c.same) << c.name;
    }
}

TEST_F(LanguageLibraryTest, MatchingLibraryReplacesOnlyTheResourceInstanceInAComponent)
{
    CAtlLanguageDll dll(resources);
    // The match library is found by name in the host's folder and accepted, so its German text
    // becomes the instance text for 24577.
    ASSERT_TRUE(dll.Load(LanguageLibraryName(QStringLiteral("VykLangMatch"))));
    EXPECT_EQ(resources.InstanceString(24577), QStringLiteral("Kein Audio angegeben."));
    // The library has no such string, and the instance is the library alone.
    EXPECT_EQ(resources.InstanceString(5000), QString());
    // The framework's loader keeps reading the module's own table.
    EXPECT_EQ(resources.FrameworkString(IDS_ERROR_FAIL), QStringLiteral("Function failed."));

    // A refused library leaves the library loaded before it in place.
    EXPECT_FALSE(dll.Load(LanguageLibraryName(QStringLiteral("VykLangOther"))));
    EXPECT_EQ(resources.InstanceString(24577), QStringLiteral("Kein Audio angegeben."));

    // Unload returns 0 here and restores the own table, so 5000 is found again.
    EXPECT_EQ(dll.Unload(), 0);
    EXPECT_EQ(resources.InstanceString(24577), QStringLiteral("No audio specified."));
    EXPECT_EQ(resources.InstanceString(5000), QStringLiteral("Own text"));
}

TEST_F(LanguageLibraryTest, LibraryOfAnotherBuildOrWithoutRecordIsIgnored)
{
    // Each of these either fails the build check, has no record or has no file, and the instance
    // table stays the module's own.
    for (const char* module : {"VykLangOther", "VykLangNoBuild", "VykLangNoVersion", "VykLangMissing"}) {
        CAtlLanguageDll dll(resources);
        EXPECT_FALSE(dll.Load(LanguageLibraryName(QLatin1String(module)))) << module;
        EXPECT_EQ(resources.InstanceString(24577), QStringLiteral("No audio specified.")) << module;
    }
}

TEST_F(LanguageLibraryTest, DestroyingTheLoaderPutsTheModuleTextsBack)
{
    {
        CAtlLanguageDll dll(resources);
        ASSERT_TRUE(dll.Load(LanguageLibraryName(QStringLiteral("VykLangMatch"))));
    }
    // Leaving the scope destroys the loader, and that alone restores the module's own texts.
    EXPECT_EQ(resources.InstanceString(24577), QStringLiteral("No audio specified."));
}

TEST_F(LanguageLibraryTest, FrameworkFlavourTranslatesFrameworkStringsAndRestoresThemOnUnload)
{
    // Unlike CAtlLanguageDll above, this loader also replaces the framework table, and Unload
    // restores both tables.
    CMfcLanguageDll dll(resources);
    ASSERT_TRUE(dll.Load(LanguageLibraryName(QStringLiteral("VykLangMatch"))));
    EXPECT_EQ(resources.FrameworkString(IDS_ERROR_FAIL), QStringLiteral("Funktion fehlgeschlagen."));
    EXPECT_EQ(resources.InstanceString(24577), QStringLiteral("Kein Audio angegeben."));
    dll.Unload();
    EXPECT_EQ(resources.FrameworkString(IDS_ERROR_FAIL), QStringLiteral("Function failed."));
    EXPECT_EQ(resources.InstanceString(24577), QStringLiteral("No audio specified."));
}

TEST_F(LanguageLibraryTest, InstanceStringsAreCutToTheirBuffer)
{
    const QByteArray longText(600, 'a');
    const VykStringEntry entries[] = {{42, longText.constData()}};
    resources.Init(entries);
    // With a buffer size the text is cut to size minus one characters, leaving room for a
    // terminator: 600 with 512 gives 511, and with 1024 all 600 fit. FrameworkString takes no size
    // and is not cut.
    EXPECT_EQ(resources.InstanceString(42, 512).size(), 511);
    EXPECT_EQ(resources.InstanceString(42, 1024).size(), 600);
    EXPECT_EQ(resources.FrameworkString(42).size(), 600);
}

TEST(VersionInfoTest, FormatsTheFileVersionOfAModule)
{
    CVersionInfo info(reinterpret_cast<const void*>(&besideHost));
    EXPECT_EQ(info.FormatFileVersion(QStringLiteral("%d.%d.%d.%d")), QStringLiteral("2.0.3.17"));
    EXPECT_EQ(info.FormatFileVersion(QStringLiteral("%d.%02d.%02d")), QStringLiteral("2.00.03"));

    CVersionInfo library(besideHost("Language-VykLangOther.so"));
    EXPECT_EQ(library.FormatFileVersion(QStringLiteral("%d.%d.%d.%d")), QStringLiteral("2.0.3.17"));
}

TEST(VersionInfoTest, MissingRecordGivesAnEmptyText)
{
    // A library without a record, a missing file, a file that is not ELF and an empty name all
    // fail Load and give an empty text.
    for (const QString& file : {besideHost("Language-VykLangNoVersion.so"), besideHost("no-such-file"),
                                QStringLiteral("/proc/self/status"), QString()}) {
        CVersionInfo info(file);
        EXPECT_FALSE(info.Load()) << file.toStdString();
        EXPECT_EQ(info.FormatFileVersion(QStringLiteral("%d.%d.%d.%d")), QString()) << file.toStdString();
    }
    EXPECT_EQ(CVersionInfo(nullptr).FileName(), QString());
}

TEST(VersionInfoTest, AssignmentTakesTheFileNameAndReadsAgain)
{
    CVersionInfo info(besideHost("Language-VykLangNoVersion.so"));
    CVersionInfo other(besideHost("Language-VykLangMatch.so"));
    EXPECT_FALSE(info.Load());
    // The assignment takes the other file name, and the record is read again on the next Load, so
    // the earlier failure does not stick.
    info = other;
    EXPECT_EQ(info.FormatFileVersion(QStringLiteral("%d.%d.%d.%d")), QStringLiteral("2.0.3.17"));
}

TEST(VersionInfoTest, PictureTakesOnlyIntegerConversions)
{
    const struct {
        const char* picture;
        const char* text;
    } cases[] = {
        {"%d.%d.%d.%d", "2.0.3.17"},      {"%d.%02d.%02d", "2.00.03"}, {"v%u-%x", "v2-0"},
        {"%3d|%-3d|", "  2|0  |"},        {"100%% %d", "100% 2"},      {"%s %d %n", "%s 2 %n"},
        {"%d.%d.%d.%d.%d", "2.0.3.17.0"}, {"end %", "end %"},
    };
    // "%s" and "%n" are written as they stand and take no number, so the %d in that case gets the
    // first number, 2. A fifth conversion past the four numbers prints 0, and a lone "%" at the
    // end is kept.
    for (const auto& c : cases)
        EXPECT_EQ(FormatVersionPicture(QLatin1String(c.picture), {2, 0, 3, 17}), QLatin1String(c.text))
            << c.picture;
}

} // namespace
