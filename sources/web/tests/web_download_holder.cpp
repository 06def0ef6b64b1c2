// A holder of a web source's download folder, for the tests of what a killed process leaves: opens the day
// of an "ftp://" path (argument 1) for a location (2) and a day (3, a DATE) with the download directory (4),
// waits until every byte of it has arrived, prints "READY" and the source's folder on a line and then waits
// until it is killed (at most a minute). The components come from the registry the test points at.
#include "platform/com/com_ptr.h"
#include "sources/web/open_from_web.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) return 2;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ComPtr<COpenFromWeb> web;
    if (FAILED(COpenFromWeb::create(web))) return 3;
    web->Core().Downloader().SetDownloadDirectory(QString::fromLocal8Bit(argv[4]));
    if (FAILED(web->put_Path(QString::fromLocal8Bit(argv[1]))) ||
        FAILED(web->put_Location(QString::fromLocal8Bit(argv[2]))) ||
        FAILED(web->put_Date(QString::fromLocal8Bit(argv[3]).toDouble())) || FAILED(web->OpenAudio()))
        return 4;
    QDeadlineTimer deadline(60000);
    SHORT all = 0;
    while (SUCCEEDED(web->get_RangeAvailable(&all)) && !all && !deadline.hasExpired())
        QThread::msleep(10);
    if (!all) return 5;
    std::printf("READY %s\n", qPrintable(web->Core().Downloader().GetDownloadFolder()));
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}
