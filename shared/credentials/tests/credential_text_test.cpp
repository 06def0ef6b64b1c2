#include "shared/credentials/credential_text.h"

#include <QByteArray>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

struct MaskCase {
    const char* text;
    const char* masked;
};

// Links carry their path's credentials enciphered; plain paths carry them as written; what is no URL, or a
// URL without user information, stays as it is. The logon runs up to the last "@" before the first "/", as
// the FTP path reader takes it, whatever it holds; each becomes the one fixed mask.
const MaskCase kMaskCases[] = {
    {"vyk://?location=Gate?path=ftp://0a1b2c3d4e5f6071@host/rec?Data=1f",
     "vyk://?location=Gate?path=ftp://xxxxxxxx@host/rec?Data=1f"},
    {"ftp://anna:s3cret@10.0.0.1:2121/rec", "ftp://xxxxxxxx@10.0.0.1:2121/rec"},
    {"ftp://anna:p@ss@host", "ftp://xxxxxxxx@host"},
    {"ftp://anna:s3cret@host\\rec", "ftp://xxxxxxxx@host\\rec"},
    {"ftp://anna:pa?ss@host/rec", "ftp://xxxxxxxx@host/rec"},
    {"ftp://an#na:pa#ss@host/rec", "ftp://xxxxxxxx@host/rec"},
    {"ftp://anna:pa\\\"ss@host/rec", "ftp://xxxxxxxx@host/rec"},
    {"ftp://anna:very-long-password-1@host/rec", "ftp://xxxxxxxx@host/rec"},
    {"a ftp://u:p@h/x b FTP://v:q@i?x", "a ftp://xxxxxxxx@h/x b FTP://xxxxxxxx@i?x"},
    {"ftp://host/rec@night", "ftp://host/rec@night"},             // an "@" past the host is no credential
    {"vyk://?location=a@b?Data=1", "vyk://?location=a@b?Data=1"}, // a link's keys are no logon
    {"ftp://@host/rec", "ftp://@host/rec"},
    {"/home/anna/rec@gate.vyk", "/home/anna/rec@gate.vyk"},
    {"://", "://"},
    {"", ""},
};

// In place, a text keeps its bytes: what the mask frees becomes NULs, and a text that would grow is cut.
TEST(CredentialTextTest, TheUserInformationOfEveryUrlIsMaskedInPlace)
{
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(c.text);
        QByteArray bytes(c.text);
        MaskCredentials(bytes.data());
        EXPECT_EQ(bytes.size(), qsizetype(std::strlen(c.text)));
        EXPECT_EQ(std::string(bytes.constData()), std::string(c.masked).substr(0, std::strlen(c.text)));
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
