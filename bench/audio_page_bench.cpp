// The audio page base over two large folders, against a readdir of the same folder with a stat of every
// entry in the same run (warm cache, taken in turn): a store folder of 100 000 store files of 1 KB each (with
// 300 shortcuts and 200 other files) and a folder of 100 000 sub-folders.
//
//   store:   selecting the folder until the store tree is filled by location, every location's days listed,
//            and the page painted once;
//   folders: expanding the folder until its sub-folders are listed, sorted and painted.
//
//     cmake --preset release && cmake --build --preset release --target audio_page_bench &&
//     VYK_BENCH_STORE_ROOT=/work/benchdata build/release/bin/audio_page_bench
//
// The window is shown and the event loop run once before timing: offscreen, a window is exposed only then,
// and before that repaint paints nothing.
//
// The folders are made once under VYK_BENCH_STORE_ROOT (else beside the build) and kept; their names carry
// kVersion. Target: each case's median at most 3 x the median readdir and stat of its folder. Exits 1 when a
// case misses it.
#include "bench/bench_support.h"
#include "browser/page/audio_page.h"
#include "platform/com/apartment.h"
#include "platform/com/com_object.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

const QString kVersion = QStringLiteral("v2");
constexpr int kEntries = 100000;
constexpr int kShortcuts = 300;
constexpr int kOtherFiles = 200;
constexpr int kLocations = 50;
constexpr int kDays = 20; // each location's days; 100 files a day
constexpr int kRuns = 7;
constexpr double kLimit = 3.0;

class BenchPage final : public platform::ComObject<BenchPage, CAudioPage> {
public:
    BenchPage() { setAudioPage(AudioPageTemplate(), QStringLiteral("Disk")); }
};

QString benchRoot()
{
    const QByteArray root = qgetenv("VYK_BENCH_STORE_ROOT");
    return QDir(root.isEmpty() ? QStringLiteral(VYK_BENCH_PAGE_CACHE) : QString::fromLocal8Bit(root))
        .filePath(QStringLiteral("audio_page_") + kVersion);
}

// A file of 1 KB: a store folder's files hold audio, and a stat of such a file is what the page pays.
bool touch(const QString& path)
{
    static const QByteArray content(1024, 'a');
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

// "Court 07_2026-12-03_01DD...": a start on day d of December 2026, file f of that day a minute apart.
QString storeName(int location, int day, int file, const char* extension)
{
    const unsigned long long dayTicks = 864000000000ULL;
    const unsigned long long december = 0x01DD6A0000000000ULL;
    const unsigned long long start = december + dayTicks * unsigned(day) + 600000000ULL * unsigned(file);
    return QStringLiteral("Court %1_2026-12-%2_%3.%4")
        .arg(location, 2, 10, QLatin1Char('0'))
        .arg(day + 1, 2, 10, QLatin1Char('0'))
        .arg(QString::number(start, 16).toUpper().rightJustified(16, QLatin1Char('0')))
        .arg(QLatin1String(extension));
}

// Makes the two folders once; a marker file says they are whole.
bool makeFolders(const QString& root)
{
    const QString marker = QDir(root).filePath(QStringLiteral("complete"));
    if (QFile::exists(marker)) return true;
    std::printf("making the folders under %s ...\n", qPrintable(root));
    const QString store = QDir(root).filePath(QStringLiteral("store"));
    const QString folders = QDir(root).filePath(QStringLiteral("folders"));
    if (!QDir().mkpath(store) || !QDir().mkpath(folders)) return false;
    const int perDay = kEntries / (kLocations * kDays);
    for (int location = 0; location < kLocations; ++location)
        for (int day = 0; day < kDays; ++day)
            for (int file = 0; file < perDay; ++file)
                if (!touch(store + QLatin1Char('/') + storeName(location, day, file, "wav"))) return false;
    for (int i = 0; i < kShortcuts; ++i)
        if (!touch(store + QLatin1Char('/') + storeName(i % kLocations, i % kDays, 1000 + i, "vyk")))
            return false;
    for (int i = 0; i < kOtherFiles; ++i)
        if (!touch(store + QStringLiteral("/notes %1.txt").arg(i))) return false;
    for (int i = 0; i < kEntries; ++i)
        QDir().mkdir(folders + QStringLiteral("/Folder %1").arg(i));
    return touch(marker);
}

// What any listing of the folder does at least: every entry's name, and a stat of it for its kind and size.
double readdirMs(const QString& folder)
{
    const auto start = Clock::now();
    DIR* directory = ::opendir(QFile::encodeName(folder).constData());
    std::size_t names = 0;
    while (const dirent* entry = ::readdir(directory)) {
        struct stat info {};
        names += ::fstatat(::dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
    }
    ::closedir(directory);
    const double ms = msSince(start);
    return names > 0 ? ms : 0;
}

struct Figures {
    double baseline;
    double page;
};

// Selecting the store folder from its parent until its tree is filled and painted.
Figures measureStore(const QString& root)
{
    const QString store = QDir(root).filePath(QStringLiteral("store"));
    ComPtr<BenchPage> page;
    BenchPage::create(page);
    page->SetDefaultFolder(root);
    QWidget frame;
    frame.resize(700, 420);
    const QRect rect(5, 5, 680, 400);
    page->Activate(&frame, &rect, TRUE);
    page->Show(1);
    frame.show();
    QCoreApplication::processEvents(); // the window is exposed: repaint paints
    std::vector<double> baseline, times;
    readdirMs(store);
    for (int run = 0; run < kRuns; ++run) {
        baseline.push_back(readdirMs(store));
        page->SelectFolder({}, root);
        const auto start = Clock::now();
        page->SelectFolder({}, store);
        frame.repaint();
        times.push_back(msSince(start));
        if (page->StoreTree()->topLevelItemCount() != kLocations) std::printf("store tree incomplete\n");
    }
    page->Deactivate();
    return {median(baseline), median(times)};
}

// Expanding the folder of sub-folders, listed afresh each run (a new widget each time).
Figures measureFolders(const QString& root)
{
    const QString folders = QDir(root).filePath(QStringLiteral("folders"));
    ComPtr<BenchPage> page;
    BenchPage::create(page);
    page->SetDefaultFolder(folders);
    std::vector<double> baseline, times;
    readdirMs(folders);
    for (int run = 0; run < kRuns; ++run) {
        QWidget frame;
        frame.resize(700, 420);
        const QRect rect(5, 5, 680, 400);
        page->Activate(&frame, &rect, TRUE);
        page->Show(1);
        frame.show();                      // selects the folder, unexpanded
        QCoreApplication::processEvents(); // the window is exposed: repaint paints
        baseline.push_back(readdirMs(folders));
        QTreeView* tree = page->FolderTree();
        const QModelIndex item = tree->currentIndex();
        const auto start = Clock::now();
        tree->expand(item);
        frame.repaint();
        times.push_back(msSince(start));
        if (page->FolderModel()->rowCount(item) != kEntries) std::printf("folder tree incomplete\n");
        page->Deactivate();
    }
    return {median(baseline), median(times)};
}

bool report(const char* what, const Figures& figures)
{
    const double ratio = figures.page / figures.baseline;
    std::printf("%-60s %8.1f ms   readdir+stat %6.1f ms   %5.2f x %s\n", what, figures.page, figures.baseline,
                ratio, ratio <= kLimit ? "(within 3 x)" : "(OVER 3 x)");
    return ratio <= kLimit;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    const QString root = benchRoot();
    if (!makeFolders(root)) {
        std::fprintf(stderr, "cannot make the folders under %s\n", qPrintable(root));
        return 1;
    }
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("medians of %d runs, warm cache, load %.1f %.1f %.1f\n", kRuns, load[0], load[1], load[2]);
    bool within = report("store folder: selected, tree by location, painted", measureStore(root));
    within = report("100 000 sub-folders: expanded, listed, sorted, painted", measureFolders(root)) && within;
    CoUninitialize();
    return within ? 0 : 1;
}
