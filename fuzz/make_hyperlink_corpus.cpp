// Writes the seed corpus of the link fuzz entry: links of every part (FTP credentials, times, Latin and
// non-Latin locations), the forms browsers and desktops hand over (a third slash, "&nbsp;", percent escapes)
// and the command lines the frame reads with the same parser.
// Usage: make_hyperlink_corpus <folder>
#include "frame/links/hyperlink_request.h"
#include "shared/credentials/credential_key.h"
#include "testing/day.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <cstdio>

namespace {

bool WriteSeed(const QDir& folder, const QString& name, const QString& text)
{
    QFile out(folder.filePath(name));
    const QByteArray bytes = text.toUtf8();
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size()) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hyperlink_corpus <folder>\n");
        return 2;
    }
    const QDir folder(QFile::decodeName(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) return 1;

    CHyperlinkRequest request{QByteArray(kDefaultLinkCredentialKey)};
    request.SetLocation(QStringLiteral("Room 1"));
    request.SetDate(Day(2002, 3, 5));
    const QString dayLink = request.BuildHyperlink();
    request.SetPath(QStringLiteral("ftp://usr:pass123@ftp.example.net/store"));
    request.SetStart(Day(1899, 12, 30, 10, 15, 30));
    request.SetEnd(Day(1899, 12, 30, 11, 0, 0));
    request.SetPosition(Day(1899, 12, 30, 10, 20, 5));
    const QString fullLink = request.BuildHyperlink();
    request.Reset();
    request.SetLocation(QString::fromUtf8("\xC5\x81\xC3\xB3\x64\xC5\xBA Z\xC3\xBCrich"));
    request.SetDate(Day(2003, 10, 15));
    const QString latinLink = request.BuildHyperlink();

    const QString percent = QString::fromLatin1(QUrl::toPercentEncoding(dayLink, "/?="));
    bool ok = WriteSeed(folder, QStringLiteral("day_link"), dayLink) &&
              WriteSeed(folder, QStringLiteral("full_link"), fullLink) &&
              WriteSeed(folder, QStringLiteral("non_latin_link"), latinLink) &&
              WriteSeed(folder, QStringLiteral("third_slash"), QStringLiteral("vyk:///") + dayLink.mid(6)) &&
              WriteSeed(folder, QStringLiteral("nbsp_entity"),
                        QString(dayLink).replace(QStringLiteral("Room 1"), QStringLiteral("Room&nbsp;1"))) &&
              WriteSeed(folder, QStringLiteral("percent_escaped"), percent) &&
              WriteSeed(folder, QStringLiteral("quoted_value"),
                        QStringLiteral("vyk://?location=&quot;a=b?c&quot;?date=05-Mar-2002?Data=0")) &&
              WriteSeed(folder, QStringLiteral("run_wizard"), QStringLiteral("?runwizard -embedding")) &&
              WriteSeed(folder, QStringLiteral("shortcut_path"),
                        QStringLiteral("\"/home/me/My Audio/a.vyk\" C:\\\\Audio\\\\ \\\"x")) &&
              WriteSeed(folder, QStringLiteral("no_check_value"), dayLink.left(dayLink.lastIndexOf(u'?')));
    return ok ? 0 : 1;
}
