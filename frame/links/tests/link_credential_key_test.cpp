#include "frame/links/hyperlink_request.h"
#include "platform/registry/registry_key.h"
#include "shared/credentials/credential_key.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kSettingsRoot = u"Software\\VYK\\VYK Velm\\2.0"_qs;
const QString kValueName = u"LinkCredentialKey"_qs;

void WriteSetting(DWORD hive, const platform::RegistryValue& value)
{
    platform::RegistryKey key;
    ASSERT_EQ(key.create(hive, kSettingsRoot), ERROR_SUCCESS);
    ASSERT_EQ(key.setValue(kValueName, value), ERROR_SUCCESS);
}

QString CarriedPath(CHyperlinkRequest& request)
{
    return request.EncipherPathCredentials(u"ftp://usr:pass123@host/a"_qs);
}

struct KeyCase {
    const char* name;
    std::optional<DWORD> hive;
    platform::RegistryValue value;
    QByteArray expected;
};

TEST(LinkCredentialKeyTest, KeyIsTheMachineSettingElseTheDefault)
{
    const KeyCase cases[] = {
        {"no setting", std::nullopt, {}, QByteArray(kDefaultLinkCredentialKey)},
        {"the machine's text", HKEY_LOCAL_MACHINE, platform::RegistryValue::fromString(u"Site key 2026"_qs),
         QByteArray("Site key 2026")},
        {"the machine's text in Windows-1252", HKEY_LOCAL_MACHINE,
         platform::RegistryValue::fromString(u"Schl\u00fcssel"_qs), QByteArray("Schl\xfcssel")},
        {"the user's text is never read", HKEY_CURRENT_USER,
         platform::RegistryValue::fromString(u"User key"_qs), QByteArray(kDefaultLinkCredentialKey)},
        {"an empty machine text", HKEY_LOCAL_MACHINE, platform::RegistryValue::fromString(u""_qs),
         QByteArray(kDefaultLinkCredentialKey)},
        {"a machine value that is no text", HKEY_LOCAL_MACHINE, platform::RegistryValue::fromDword(7),
         QByteArray(kDefaultLinkCredentialKey)},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempRegistry registry;
        if (c.hive) WriteSetting(*c.hive, c.value);
        EXPECT_EQ(ReadLinkCredentialKey(), c.expected);
        CHyperlinkRequest fromMachine;
        CHyperlinkRequest withExpected(c.expected);
        EXPECT_EQ(CarriedPath(fromMachine), CarriedPath(withExpected));
    }
}

TEST(LinkCredentialKeyTest, LinksOfAnotherKeyCheckButDoNotGiveTheCredentials)
{
    TempRegistry registry;
    WriteSetting(HKEY_LOCAL_MACHINE, platform::RegistryValue::fromString(u"Site key 2026"_qs));
    CHyperlinkRequest site;
    site.SetLocation(u"Room 1"_qs);
    site.SetPath(u"ftp://usr:pass123@host/a"_qs);
    QString link = site.BuildHyperlink();

    CHyperlinkRequest sameSite;
    QString text = link;
    ASSERT_TRUE(sameSite.ParseHyperlink(text));
    QString path;
    EXPECT_TRUE(sameSite.GetPath(&path));
    EXPECT_EQ(path, u"ftp://usr:pass123@host/a"_qs);

    CHyperlinkRequest defaultKey{QByteArray(kDefaultLinkCredentialKey)};
    text = link;
    ASSERT_TRUE(defaultKey.ParseHyperlink(text));
    EXPECT_TRUE(defaultKey.GetPath(&path));
    EXPECT_NE(path, u"ftp://usr:pass123@host/a"_qs);
    EXPECT_TRUE(path.endsWith(u"@host/a"_qs));
}

} // namespace
