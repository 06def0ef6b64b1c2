/*
 * Reads the FTP library's two machine settings, each falling back to its built-in default when the
 * value is missing, empty or not text.
 */
#include "ftp/sites/ftp_settings.h"

#include "ftp/sites/password_form.h"
#include "platform/registry/registry_key.h"
#include "shared/registration/registry_names.h"

namespace {

QString fromNames(std::string_view name)
{
    // Copied with its explicit length, since a string_view need not end in a null character.
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The machine setting's text; empty when missing, empty or not text.
QString machineText(std::string_view name)
{
    platform::RegistryKey root;
    platform::RegistryValue value;
    if (root.open(HKEY_LOCAL_MACHINE, fromNames(RegNames::VelmSettingsRoot)) != ERROR_SUCCESS ||
        root.queryValue(fromNames(name), value) != ERROR_SUCCESS)
        return {};
    const auto text = value.toString();
    return text ? *text : QString();
}

} // namespace

QByteArray ReadFtpAccountKey()
{
    const QString key = machineText(RegNames::FtpAccountKey);
    // A set key goes through passwordBytes; only an unset or empty one uses the default.
    return key.isEmpty() ? QByteArray(kDefaultFtpAccountKey) : ftp::passwordBytes(key);
}

QString ReadAnonymousPassword()
{
    const QString password = machineText(RegNames::FtpAnonymousPassword);
    return password.isEmpty() ? QString::fromLatin1(kDefaultAnonymousPassword) : password;
}
