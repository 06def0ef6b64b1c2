#include "shared/credentials/credential_cipher.h"

#include "platform/registry/registry_key.h"
#include "shared/cipher/blowfish.h"
#include "shared/credentials/credential_key.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kKey(kDefaultLinkCredentialKey);

TEST(CredentialCipherTest, TextsComeBackAndNeverStandInPlain)
{
    const QString texts[] = {
        u"pass123"_qs, u"eight ch"_qs, u"a:b@c/d"_qs, u"Z\u00fcrich"_qs, u"\u0141\u00f3d\u017a"_qs, u""_qs};
    const CCredentialCipher cipher(kKey);
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString stored = cipher.EncipherText(text);
        EXPECT_EQ(stored.size() % 16, 0);
        EXPECT_EQ(stored, stored.toLower());
        if (!text.isEmpty()) {
            EXPECT_FALSE(stored.contains(text));
        }
        EXPECT_EQ(cipher.DecipherText(stored), text);
    }
    // The string form of the cipher with the key, digit for digit, as links carry credentials.
    EXPECT_EQ(cipher.EncipherText(u"usr:pass123"_qs).toLatin1(),
              CBlowfish(kKey).EncryptString("usr:pass123").toHex());
    EXPECT_EQ(cipher.EncipherPath(u"ftp://usr:pass123@host/a"_qs),
              u"ftp://"_qs + cipher.EncipherText(u"usr:pass123"_qs) + u"@host/a"_qs);
}

TEST(CredentialCipherTest, StoredTextsThatAreNoWholeBlocksAreRefused)
{
    const CCredentialCipher cipher(kKey);
    const QString good = cipher.EncipherText(u"secret"_qs);
    const QString refused[] = {good.left(15), good + u"00"_qs, good.left(15) + u"g"_qs, u" "_qs + good.mid(1),
                               u"pass123"_qs};
    for (const QString& text : refused)
        EXPECT_FALSE(cipher.DecipherText(text)) << text.toStdString();
    EXPECT_EQ(cipher.DecipherText(good.toUpper()), u"secret"_qs);
    EXPECT_EQ(cipher.DecipherText(QString()), QString());
}

TEST(CredentialCipherTest, PathsWithoutCredentialsStayAsTheyAre)
{
    const CCredentialCipher cipher(kKey);
    const QString paths[] = {u"ftp://host/dir"_qs, u"user@host"_qs, u"@ftp://host"_qs, u"ftp://@host/d"_qs};
    for (const QString& path : paths) {
        EXPECT_EQ(cipher.EncipherPath(path), path) << path.toStdString();
        EXPECT_EQ(cipher.DecipherPath(path), path) << path.toStdString();
    }
    const QString path = u"ftp://usr:p@ss@host/d"_qs;
    EXPECT_EQ(cipher.DecipherPath(cipher.EncipherPath(path)), path);
}

// A link made by hand carries its credentials in plain: they are read as written, not deciphered into bytes
// no logon has (the FTP object refused those before it reached the server). Cipher text is still read in
// either case.
TEST(CredentialCipherTest, CredentialsWrittenInPlainAreTakenAsWritten)
{
    const CCredentialCipher cipher(kKey);
    for (const QString& path : {u"ftp://alice@127.0.0.1:2121/rec"_qs, u"ftp://alice:S3cret-pw@host/rec"_qs,
                                u"ftp://anna:pw@host/d"_qs})
        EXPECT_EQ(cipher.DecipherPath(path), path) << path.toStdString();
    const QString path = u"ftp://alice@host/rec"_qs;
    const QString carried = cipher.EncipherPath(path);
    const qsizetype at = carried.indexOf(u'@');
    ASSERT_NE(carried, path);
    EXPECT_EQ(
        cipher.DecipherPath(carried.left(at).toUpper().replace(u"FTP://"_qs, u"ftp://"_qs) + carried.mid(at)),
        path);
}

TEST(CredentialCipherTest, TheMachineKeyEnciphersWhatAnotherKeyCannotRead)
{
    TempRegistry registry;
    platform::RegistryKey key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, u"Software\\VYK\\VYK Velm\\2.0"_qs), ERROR_SUCCESS);
    ASSERT_EQ(key.setValue(u"LinkCredentialKey"_qs, platform::RegistryValue::fromString(u"Site key 2026"_qs)),
              ERROR_SUCCESS);
    const CCredentialCipher machine;
    const QString stored = machine.EncipherText(u"pass123"_qs);
    EXPECT_EQ(stored, CCredentialCipher(QByteArray("Site key 2026")).EncipherText(u"pass123"_qs));
    EXPECT_NE(CCredentialCipher(kKey).DecipherText(stored), u"pass123"_qs);
    EXPECT_EQ(CCredentialCipher().DecipherText(stored), u"pass123"_qs);
}

} // namespace
