#include "shared/credentials/credential_text.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

struct MaskCase {
    const char* text;
    const char* masked;
};

// Links carry their path's credentials enciphered; plain paths carry them as written; what is no URL, or a
// URL without user information, stays as it is.
const MaskCase kMaskCases[] = {
    {"vyk://?location=Gate?path=ftp://0a1b2c3d4e5f6071@host/rec?Data=1f",
     "vyk://?location=Gate?path=ftp://xxxxxxxxxxxxxxxx@host/rec?Data=1f"},
    {"ftp://anna:s3cret@10.0.0.1:2121/rec", "ftp://xxxxxxxxxxx@10.0.0.1:2121/rec"},
    {"ftp://anna:p@ss@host", "ftp://xxxxxxxxx@host"},               // up to the last "@" of the host part
    {"ftp://anna:s3cret@host\\rec", "ftp://xxxxxxxxxxx@host\\rec"}, // a backslash counts as a slash
    {"a ftp://u:p@h/x b FTP://v:q@i?x", "a ftp://xxx@h/x b FTP://xxx@i?x"},
    {"ftp://host/rec@night", "ftp://host/rec@night"}, // an "@" past the host is no credential
    {"vyk://?location=a@b?Data=1", "vyk://?location=a@b?Data=1"},
    {"ftp://@host/rec", "ftp://@host/rec"},
    {"/home/anna/rec@gate.vyk", "/home/anna/rec@gate.vyk"},
    {"://", "://"},
    {"", ""},
};

TEST(CredentialTextTest, TheUserInformationOfEveryUrlIsMaskedInPlace)
{
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(c.text);
        QByteArray bytes(c.text);
        MaskCredentials(bytes.data());
        EXPECT_EQ(bytes.toStdString(), c.masked);
        EXPECT_EQ(WithoutCredentials(QString::fromLatin1(c.text)).toStdString(), c.masked);
    }
    MaskCredentials(nullptr);
}

TEST(CredentialTextTest, CredentialsAreTheNamedValuesAndUrlsWithUserInformation)
{
    struct Case {
        const char* name;
        const char* value;
        bool holds;
    };
    const Case cases[] = {
        {"Password", "0a1b2c3d4e5f6071", true},
        {"password", "", true},
        {"LogonPassword", "x", true},
        {"FtpAccountKey", "k", true},
        {"Path", "ftp://anna@host/rec", true},
        {"Path", "ftp://host/rec", false},
        {"Path", "file:///home/anna/rec", false},
        {"Location", "Gate", false},
        {"PasswordHint", "none", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HoldsCredential(QString::fromLatin1(c.name), QString::fromLatin1(c.value)), c.holds)
            << c.name << " " << c.value;
}

} // namespace
