#include "frame/links/hyperlink_request.h"
#include "frame/links/request_credentials.h"
#include "shared/credentials/credential_key.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QByteArray kCredentialsKey(kDefaultLinkCredentialKey);
const QString kPlainPath = QStringLiteral("ftp://anna:s3cret@10.0.0.1/rec");

QString withCheckValue(const QString& body)
{
    return body + QStringLiteral("?Data=") + QString::number(CLinkCrc32().Compute(body), 16);
}

// Every byte as an escape.
QString escapedWhole(const QString& text, bool upperCase)
{
    QString escaped;
    for (const char byte : text.toUtf8())
        escaped += QStringLiteral("%%1").arg(uint(static_cast<unsigned char>(byte)), 2, 16, QLatin1Char('0'));
    return upperCase ? escaped.toUpper() : escaped;
}

QString replaced(QString text, const std::initializer_list<std::pair<const char*, const char*>>& changes)
{
    for (const auto& [from, to] : changes)
        text.replace(QLatin1String(from), QLatin1String(to));
    return text;
}

// The argument's bytes as the link reader would read them once they are masked: escapes decoded, quotes gone.
QString readBack(const QByteArray& masked)
{
    return QUrl::fromPercentEncoding(masked).remove(u'"');
}

// Every form of a link with a logon that the frame reads (the reader takes it, with the logon) keeps no trace
// of the enciphered logon once masked, however it is written; the rest of the link stays.
TEST(RequestCredentialsTest, EveryFormOfALinkTheReaderTakesLosesItsLogon)
{
    CHyperlinkRequest writer(kCredentialsKey);
    writer.SetLocation(QStringLiteral("Gate"));
    writer.SetDate(46000);
    writer.SetPath(kPlainPath);
    const QString link = writer.BuildHyperlink();
    const QString body = link.left(link.lastIndexOf(u'?'));
    const qsizetype from = link.indexOf(QStringLiteral("ftp://")) + 6;
    const QString logon = link.mid(from, link.indexOf(u'@', from) - from);
    ASSERT_GE(logon.size(), 16);

    struct Case {
        const char* what;
        QString text;
    };
    const Case cases[] = {
        {"as built", link},
        {"\"://\" and \"@\" escaped in the path", replaced(link, {{"ftp://", "ftp%3A%2F%2F"}, {"@", "%40"}})},
        {"reserved characters escaped, as a desktop hands it over",
         replaced(link, {{":", "%3A"}, {"/", "%2F"}, {"?", "%3F"}, {"=", "%3D"}, {"@", "%40"}})},
        {"every byte escaped", escapedWhole(link, false)},
        {"every byte escaped in capitals", escapedWhole(link, true)},
        {"quotes inside \"://\"", withCheckValue(replaced(body, {{"ftp://", "ftp:\"//\""}}))},
        {"the logon and \"@\" quoted", withCheckValue(replaced(body, {{"@", "\"@\""}}))},
        {"&quot; inside \"://\"", withCheckValue(replaced(body, {{"ftp://", "ftp:\"//\""}}))
                                      .replace(QStringLiteral("\""), QStringLiteral("&quot;"))},
        {"escaped quotes inside \"://\"",
         withCheckValue(replaced(body, {{"ftp://", "ftp:\"//\""}})).replace(u'"', QStringLiteral("%22"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString read = c.text;
        CHyperlinkRequest reader(kCredentialsKey);
        ASSERT_TRUE(reader.ParseHyperlink(read)) << c.text.toStdString();
        QString path;
        ASSERT_TRUE(reader.GetPath(&path));
        ASSERT_EQ(path, kPlainPath);

        QByteArray bytes = c.text.toUtf8();
        MaskRequestCredentials(bytes.data());
        EXPECT_EQ(bytes.size(), c.text.toUtf8().size());
        const QString shown = readBack(bytes);
        for (const QString& piece : {logon, logon.left(8), logon.right(8)}) {
            EXPECT_FALSE(shown.contains(piece)) << bytes.toStdString();
            EXPECT_FALSE(QString::fromUtf8(bytes).contains(piece)) << bytes.toStdString();
        }
        EXPECT_TRUE(shown.contains(QStringLiteral("location=Gate"))) << bytes.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("10.0.0.1/rec"))) << bytes.toStdString();
    }
    MaskRequestCredentials(nullptr);
}

// What holds no URL with user information in any form stays as it is.
TEST(RequestCredentialsTest, TextsWithoutALogonStayAsTheyAre)
{
    for (const char* text : {"/home/anna/day.vyk", "-platform", "vyk://?location=a%40b?Data=1",
                             "ftp%3A%2F%2Fhost%2Frec%40night", "100%", "%4", "&quot;", ""}) {
        QByteArray bytes(text);
        MaskRequestCredentials(bytes.data());
        EXPECT_EQ(bytes, QByteArray(text));
    }
}

} // namespace
