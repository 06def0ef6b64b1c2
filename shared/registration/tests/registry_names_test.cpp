/*
 * Checks three things. The name constants must hold their exact text and be NUL-terminated,
 * joining at run time must give the same key paths as the compile-time joins, and the prefix test
 * must look only at the start of a path.
 */
#include "shared/registration/registry_names.h"

#include <gtest/gtest.h>

namespace {

TEST(RegistryNamesTest, NamesReadByTheComponentsAreExact)
{
    // Each case pairs a constant with the text it must equal character for character.
    const struct {
        std::string_view name;
        const char* text;
    } cases[] = {
        {RegNames::Separator, "\\"},
        {RegNames::VelmRoot, "Software\\VYK\\VYK Velm\\2.0"},
        {RegNames::Velm13Root, "Software\\VYK\\VYK Velm\\1.3"},
        {RegNames::PlayerPanel, "PlayerPanel"},
        {RegNames::RecorderPanel, "RecorderPanel"},
        {RegNames::Recorder, "Recorder"},
        {RegNames::WavePlayer, "WavePlayer"},
        {RegNames::OpenFromWeb, "OpenFromWeb"},
        {RegNames::OpenFromFTP, "OpenFromFTP"},
        {RegNames::AudioManager, "AudioManager"},
        {RegNames::AudioSaver, "AudioSaver"},
        {RegNames::Products, "Products"},
        {RegNames::DefaultLocationPath, "Default location path"},
        {RegNames::WizardSuccessful, "WizardSuccessful"},
        {RegNames::LastInstallationDirectory, "LastInstallationDirectory"},
        {RegNames::VykWebSite, "VYK Web Site"},
        {RegNames::SortOrder, "Sort Order"},
        {RegNames::NetworkDomainSeperator, "NetworkDomainSeperator"},
        {RegNames::RecorderKey, "Software\\VYK\\VYK Velm\\2.0\\RecorderPanel\\Recorder"},
        {RegNames::ArchiverKey, "Software\\VYK\\VYK Velm\\2.0\\RecorderPanel\\Archiver"},
        {RegNames::FtpAccountsKey, "Software\\VYK\\VYK Velm\\2.0\\FTP Accounts"},
        {RegNames::AudioManagerKey, "Software\\VYK\\VYK Velm\\2.0\\PlayerPanel\\AudioManager"},
        {UrlPrefix::File, "file://"},
        {UrlPrefix::Ftp, "ftp://"},
        {UrlPrefix::Http, "http://"},
        {UrlPrefix::Tape, "tape://"},
        {UrlPrefix::Trans, "trans://"},
    };
    for (const auto& c : cases) {
        // A string_view compared with a C string compares contents, so both the length and every
        // character must match.
        EXPECT_EQ(c.name, c.text);
        // Every constant can be passed on as a C string.
        EXPECT_EQ(c.name.data()[c.name.size()], '\0') << c.text;
    }
}

TEST(RegistryNamesTest, KeysBuiltFromPartsMatchTheJoinedConstants)
{
    // QLatin1String built from data() alone finds its end at the constant's terminating NUL, which
    // the first test proves is there.
    EXPECT_EQ(JoinRegistryKey({RegNames::VelmRoot, RegNames::RecorderPanel, RegNames::Recorder}),
              QLatin1String(RegNames::RecorderKey.data()));
    // Empty parts, a trailing one included, are dropped, so no doubled or trailing separator
    // appears.
    EXPECT_EQ(JoinRegistryKey({RegNames::VelmRoot, "", RegNames::WavePlayer, ""}),
              QStringLiteral("Software\\VYK\\VYK Velm\\2.0\\WavePlayer"));
    // The compile-time joins must meet the same two rules of no trailing separator and no doubled
    // one.
    for (std::string_view key : {RegNames::RecorderKey, RegNames::ArchiverKey, RegNames::FtpAccountsKey}) {
        EXPECT_FALSE(key.ends_with('\\')) << key;
        EXPECT_EQ(key.find("\\\\"), std::string_view::npos) << key;
    }
}

TEST(RegistryNamesTest, PrefixTestComparesTheFirstCharacters)
{
    const struct {
        const char* path;
        std::string_view prefix;
        bool has;
    } cases[] = {
        {"file:///srv/store/a.wav", UrlPrefix::File, true},
        {"ftp://host/a", UrlPrefix::Ftp, true},
        {"ftp:/host", UrlPrefix::Ftp, false},
        {"/srv/file://x", UrlPrefix::File, false},
        {"", UrlPrefix::File, false},
        {"tape://1", UrlPrefix::Tape, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasUrlPrefix(std::string_view(c.path), c.prefix), c.has) << c.path;
        EXPECT_EQ(HasUrlPrefix(QString::fromLatin1(c.path), c.prefix), c.has) << c.path;
    }
}

} // namespace
