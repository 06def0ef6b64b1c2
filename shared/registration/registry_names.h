// The names under which the suite keeps its settings (registry key paths, sub-key names, value names) and the
// scheme prefixes of audio paths. Every component builds its key paths from these, so that all of them agree
// on one settings tree below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
//
// The constants are NUL-terminated narrow strings fixed at compile time (joined keys included), so they exist
// before any code of the module runs and are never changed. Registry key paths keep "\" as separator: they
// are names in the registry, not file paths.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <string_view>

namespace regnames_detail {
// A key path joined at compile time from its parts with the separator between them.
template <const std::string_view&... Parts> struct Joined {
    static constexpr std::size_t length = (Parts.size() + ...) + sizeof...(Parts) - 1;
    static constexpr std::array<char, length + 1> text = [] {
        std::array<char, length + 1> out{};
        std::size_t at = 0;
        bool first = true;
        for (std::string_view part : {Parts...}) {
            if (!first) out[at++] = '\\';
            first = false;
            for (char c : part)
                out[at++] = c;
        }
        return out;
    }();
    static constexpr std::string_view value{text.data(), length};
};
} // namespace regnames_detail

namespace RegNames {

inline constexpr std::string_view Separator = "\\";

// Key paths, relative to HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER.
inline constexpr std::string_view VelmRoot = "Software\\VYK\\VYK Velm\\2.0";
inline constexpr std::string_view VelmSettingsRoot = VelmRoot;
inline constexpr std::string_view Velm13Root = "Software\\VYK\\VYK Velm\\1.3";

// Sub-key names, one per component or part.
inline constexpr std::string_view PlayerPanel = "PlayerPanel";
inline constexpr std::string_view RecorderPanel = "RecorderPanel";
inline constexpr std::string_view Recorder = "Recorder";
inline constexpr std::string_view WavePlayer = "WavePlayer";
inline constexpr std::string_view Archiver = "Archiver";
inline constexpr std::string_view AutoRun = "AutoRun";
inline constexpr std::string_view Monitor = "Monitor";
inline constexpr std::string_view OpenFromDisk = "OpenFromDisk";
inline constexpr std::string_view OpenFromWeb = "OpenFromWeb";
inline constexpr std::string_view OpenFromFTP = "OpenFromFTP";
inline constexpr std::string_view AudioManager = "AudioManager";
inline constexpr std::string_view AudioSaver = "AudioSaver";
inline constexpr std::string_view SaveToWeb = "SaveToWeb";
inline constexpr std::string_view SaveToDisk = "SaveToDisk";
inline constexpr std::string_view SaveToTape = "SaveToTape";
inline constexpr std::string_view SaveToFormat = "SaveToFormat";
inline constexpr std::string_view Controller = "Controller";
inline constexpr std::string_view FtpAccounts = "FTP Accounts";

// Value names.
inline constexpr std::string_view Products = "Products";
inline constexpr std::string_view DefaultLocationPath = "Default location path";
inline constexpr std::string_view DefaultLocationName = "Default location name";
inline constexpr std::string_view WizardSuccessful = "WizardSuccessful";
// Below the settings root of HKEY_LOCAL_MACHINE only: the key that enciphers the credentials in links.
inline constexpr std::string_view LinkCredentialKey = "LinkCredentialKey";
// Below the settings root of HKEY_LOCAL_MACHINE only: the key that enciphers stored FTP passwords.
inline constexpr std::string_view FtpAccountKey = "FtpAccountKey";
// Below the settings root of HKEY_LOCAL_MACHINE: the password of anonymous FTP logons (an e-mail address).
inline constexpr std::string_view FtpAnonymousPassword = "FtpAnonymousPassword";
// Beside the path of an FTP day in a shortcut: the path's password, enciphered with the link credential key.
inline constexpr std::string_view Password = "Password";
// Of a stored FTP account or site: its password in the stored form.
inline constexpr std::string_view LogonPassword = "LogonPassword";
// The values that hold a credential or a key to one (any case): a file holding one is its owner's alone.
inline constexpr std::array<std::string_view, 4> CredentialValues = {Password, LogonPassword,
                                                                     LinkCredentialKey, FtpAccountKey};
inline constexpr std::string_view LastInstallationDirectory = "LastInstallationDirectory";
inline constexpr std::string_view VykWebSite = "VYK Web Site";
inline constexpr std::string_view SaveLocation = "SaveLocation";
inline constexpr std::string_view OpenLocation = "OpenLocation";
inline constexpr std::string_view SortOrder = "Sort Order";
inline constexpr std::string_view SaveToExtension = "SaveToExtension";
inline constexpr std::string_view SaveCopyAsLocation = "SaveCopyAsLocation";
inline constexpr std::string_view RecentlyUsedLocation = "RecentlyUsedLocation";
inline constexpr std::string_view SpeakerColumn = "SpeakerColumn";
inline constexpr std::string_view NoteColumn = "NoteColumn";
inline constexpr std::string_view LocaleID = "LocaleID";
inline constexpr std::string_view TimeStampOffset = "TimeStampOffset";
inline constexpr std::string_view Column2Title = "Column2Title";
inline constexpr std::string_view Column3Title = "Column3Title";
inline constexpr std::string_view NetworkUser = "NetworkUser";
inline constexpr std::string_view NetworkAccess = "NetworkAccess";
inline constexpr std::string_view NetworkDomain = "NetworkDomain";
inline constexpr std::string_view NovellTree = "NovellTree";
inline constexpr std::string_view NovellContext = "NovellContext";
inline constexpr std::string_view NovellServer = "NovellServer";
inline constexpr std::string_view NovellLogon = "NovellLogon";
inline constexpr std::string_view NetworkDomainSeperator = "NetworkDomainSeperator";

// Joined key paths below the settings root.
inline constexpr std::string_view RecorderKey =
    regnames_detail::Joined<VelmRoot, RecorderPanel, Recorder>::value;
inline constexpr std::string_view RecorderSettingsKey = RecorderKey;
inline constexpr std::string_view RecorderWizardKey = RecorderKey;
inline constexpr std::string_view ArchiverKey =
    regnames_detail::Joined<VelmRoot, RecorderPanel, Archiver>::value;
inline constexpr std::string_view ArchiverSettingsKey = ArchiverKey;
inline constexpr std::string_view FtpAccountsKey = regnames_detail::Joined<VelmRoot, FtpAccounts>::value;
inline constexpr std::string_view AudioManagerKey =
    regnames_detail::Joined<VelmRoot, PlayerPanel, AudioManager>::value;

} // namespace RegNames

// Scheme prefixes of audio paths.
namespace UrlPrefix {
inline constexpr std::string_view File = "file://";
inline constexpr std::string_view Ftp = "ftp://";
inline constexpr std::string_view Http = "http://";
inline constexpr std::string_view Tape = "tape://";
inline constexpr std::string_view Trans = "trans://";
} // namespace UrlPrefix

// Joins registry key parts with the separator, leaving out empty parts, so that no key ends with a separator.
QString JoinRegistryKey(std::initializer_list<std::string_view> parts);

// Whether an audio path starts with a scheme prefix: its first characters compared with the prefix as
// written.
bool HasUrlPrefix(std::string_view path, std::string_view prefix);
bool HasUrlPrefix(const QString& path, std::string_view prefix);
