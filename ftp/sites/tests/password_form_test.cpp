// The stored form of FTP passwords: the original platform's form (cipher bytes read as Windows-1252) for
// every password whose cipher bytes hold no zero byte, the escape form for those that do, and every password
// back equal; the account key from the machine setting.
#include "ftp/sites/ftp_settings.h"
#include "ftp/sites/ftp_user.h"
#include "ftp/sites/password_form.h"
#include "ftp/sites/tests/ftp_test_bag.h"
#include "platform/locale/windows_1252.h"
#include "platform/registry/registry_key.h"
#include "shared/registration/registry_names.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const CBlowfish& defaultCipher()
{
    static const CBlowfish cipher{QByteArray(kDefaultFtpAccountKey)};
    return cipher;
}

// A password whose cipher bytes under the default key fit `holds`, found by search.
QString passwordWhoseCipher(const std::function<bool(const QByteArray&)>& holds)
{
    for (int n = 0;; ++n) {
        const QString candidate = QStringLiteral("pw%1").arg(n);
        if (holds(defaultCipher().EncryptString(candidate.toLatin1()))) return candidate;
    }
}

QString zeroBytePassword()
{
    return passwordWhoseCipher([](const QByteArray& c) { return c.contains('\0'); });
}

// The texts an INI file would not give back whole: a line break, a blank at an end, quotes around it.
QString lineBreakPassword()
{
    return passwordWhoseCipher([](const QByteArray& c) { return !c.contains('\0') && c.contains('\n'); });
}

QString blankEndPassword()
{
    return passwordWhoseCipher([](const QByteArray& c) { return !c.contains('\0') && c.endsWith(' '); });
}

TEST(FtpPasswordForm, EveryPasswordComesBackAndOnlyZeroBytesEscape)
{
    EXPECT_EQ(QByteArray(kDefaultFtpAccountKey).size(), 13);
    const QString zero = zeroBytePassword();
    struct Case {
        const char* what;
        QString password;
    };
    const Case cases[] = {
        {"empty", QString()},
        {"one", QStringLiteral("a")},
        {"seven", QStringLiteral("1234567")},
        {"eight", QStringLiteral("12345678")},
        {"nine", QStringLiteral("123456789")},
        {"sixteen", QStringLiteral("0123456789abcdef")},
        {"e acute", QString::fromUtf8("\xC3\xA9")},
        {"euro", QString::fromUtf8("\xE2\x82\xAC")},
        {"outside Windows-1252", QString::fromUtf8("\xE4\xB8\xAD")},
        {"Windows-1252 bytes that are valid UTF-8", QString::fromUtf8("\xC3\x83\xC2\xA9")},
        {"zero byte in the cipher", zero},
        {"line break in the cipher", lineBreakPassword()},
        {"blank at the cipher's end", blankEndPassword()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString stored = ftp::storedPasswordForm(defaultCipher(), c.password);
        const QByteArray bytes = ftp::passwordBytes(c.password);
        const QByteArray cipher = defaultCipher().EncryptString(bytes);
        const QString plainForm = platform::fromWindows1252(cipher);
        const bool quoted = plainForm.size() >= 2 && plainForm.front() == plainForm.back() &&
                            (plainForm.front() == '"' || plainForm.front() == '\'');
        if (cipher.contains('\0') || plainForm.contains('\n') || plainForm.contains('\r') ||
            plainForm != plainForm.trimmed() || quoted) {
            EXPECT_EQ(stored, QChar(ftp::kEscapedFormMarker) + QString::fromLatin1(cipher.toHex()));
        } else {
            EXPECT_EQ(stored, plainForm); // the original platform's form
        }
        if (!c.password.isEmpty()) {
            EXPECT_NE(stored, c.password);
        }
        EXPECT_EQ(ftp::passwordFromStoredForm(defaultCipher(), stored), c.password);
    }
    EXPECT_TRUE(ftp::storedPasswordForm(defaultCipher(), zero).startsWith(QChar(ftp::kEscapedFormMarker)));
    // No Windows-1252 byte reads as the marker, so no stored form of the original platform begins with it.
    EXPECT_FALSE(platform::toWindows1252(QString(QChar(ftp::kEscapedFormMarker))));
}

TEST(FtpPasswordForm, EscapeFormsWithBadDigitsAreRefused)
{
    const QString marker{QChar(ftp::kEscapedFormMarker)};
    for (const QString& stored :
         {marker + "abc", marker + "zz", marker + QString::fromUtf8("\xD9\xA1\xD9\xA2")})
        EXPECT_FALSE(ftp::passwordFromStoredForm(defaultCipher(), stored)) << stored.toStdString();
}

TEST(FtpPasswordForm, AnAccountKeepsItsPasswordThroughABagAndRefusedFormsLeaveIt)
{
    ComPtr<SectionedBag> bag;
    ASSERT_EQ(SectionedBag::create(bag), S_OK);
    ComPtr<CFTPUser> saved;
    ASSERT_EQ(CFTPUser::create(saved, QByteArray(kDefaultFtpAccountKey)), S_OK);
    saved->put_LogonName(QStringLiteral("bob"));
    saved->put_LogonPassword(zeroBytePassword());
    saved->put_Account(QStringLiteral("acct"));
    ASSERT_EQ(saved->Save(bag.get(), TRUE, TRUE), S_OK);
    EXPECT_NE(bag->values["|LogonPassword"].bstrVal(), zeroBytePassword());

    ComPtr<CFTPUser> loaded;
    ASSERT_EQ(CFTPUser::create(loaded, QByteArray(kDefaultFtpAccountKey)), S_OK);
    ASSERT_EQ(loaded->Load(bag.get(), nullptr), S_OK);
    QString text;
    loaded->get_LogonPassword(&text);
    EXPECT_EQ(text, zeroBytePassword());
    loaded->get_Account(&text);
    EXPECT_EQ(text, "acct");

    bag->values["|LogonPassword"] = Variant(QString(QChar(ftp::kEscapedFormMarker)) + "x");
    bag->values["|LogonName"] = Variant(LONG(7)); // not text: left as it was
    ASSERT_EQ(loaded->Load(bag.get(), nullptr), S_OK);
    loaded->get_LogonPassword(&text);
    EXPECT_EQ(text, zeroBytePassword());
    loaded->get_LogonName(&text);
    EXPECT_EQ(text, "bob");
}

TEST(FtpPasswordForm, TheAccountKeyIsAMachineSetting)
{
    TempRegistry registry;
    EXPECT_EQ(ReadFtpAccountKey(), QByteArray(kDefaultFtpAccountKey));
    EXPECT_EQ(ReadAnonymousPassword(), QString::fromLatin1(kDefaultAnonymousPassword));
    platform::RegistryKey root;
    ASSERT_EQ(
        root.create(HKEY_LOCAL_MACHINE, QString::fromLatin1(RegNames::VelmSettingsRoot.data(),
                                                            qsizetype(RegNames::VelmSettingsRoot.size()))),
        ERROR_SUCCESS);
    ASSERT_EQ(root.setValue(QStringLiteral("FtpAccountKey"),
                            platform::RegistryValue::fromString(QString::fromUtf8("Schl\xC3\xBCssel"))),
              ERROR_SUCCESS);
    ASSERT_EQ(root.setValue(QStringLiteral("FtpAnonymousPassword"),
                            platform::RegistryValue::fromString(QStringLiteral("guest@example.org"))),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadFtpAccountKey(), QByteArray("Schl\xFCssel"));
    EXPECT_EQ(ReadAnonymousPassword(), "guest@example.org");

    // An account made now enciphers with that key.
    ComPtr<CFTPUser> account;
    ASSERT_EQ(CFTPUser::create(account), S_OK);
    account->put_LogonPassword(QStringLiteral("secret"));
    ComPtr<SectionedBag> bag;
    ASSERT_EQ(SectionedBag::create(bag), S_OK);
    ASSERT_EQ(account->Save(bag.get(), TRUE, TRUE), S_OK);
    EXPECT_EQ(bag->values["|LogonPassword"].bstrVal(),
              ftp::storedPasswordForm(CBlowfish(QByteArray("Schl\xFCssel")), QStringLiteral("secret")));
}

} // namespace
