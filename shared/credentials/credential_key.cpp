#include "shared/credentials/credential_key.h"

#include "platform/registry/registry_key.h"
#include "shared/credentials/link_bytes.h"
#include "shared/registration/registry_names.h"

namespace {

QString FromNames(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

} // namespace

QByteArray ReadLinkCredentialKey()
{
    platform::RegistryKey root;
    platform::RegistryValue value;
    if (root.open(HKEY_LOCAL_MACHINE, FromNames(RegNames::VelmSettingsRoot)) == ERROR_SUCCESS &&
        root.queryValue(FromNames(RegNames::LinkCredentialKey), value) == ERROR_SUCCESS) {
        const auto text = value.toString();
        if (text && !text->isEmpty()) return LinkTextBytes(*text);
    }
    return QByteArray(kDefaultLinkCredentialKey);
}
