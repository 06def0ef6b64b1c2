// A shortcut's load through the file bag against reading the file once as text (its bytes read, decoded from
// UTF-8 and split into lines: the floor of any line-based reader), with the values a panel's load asks for,
// some of them missing. Three shortcuts: one of a realistic size, the largest the bags read (a path just
// under the INI size limit), and one with a 10 MB line, which the bag refuses by its size without reading it:
// that refusal is set against reading the whole file once. Each load must cost at most 2x its file's floor (a
// load read the file again for every value before, and read a file of any size).
#include "bench/best_time_reporter.h"
#include "platform/base/win_error.h"
#include "platform/registry/file_io.h"
#include "platform/registry/file_limits.h"
#include "platform/registry/ini_file.h"
#include "settings/file_bag.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kMaxRatio = 2.0;
const char* const kValues[] = {"Path",     "Location", "Date",  "RangeStart",
                               "RangeEnd", "Position", "Speed", "Stereo"};

enum Shortcut { Realistic, AtLimit, TenMegabyteLine, ShortcutCount };
const char* const kShortcutNames[] = {"realistic", "at the size limit", "10 MB line (refused)"};

QByteArray shortcutText(int kind)
{
    QByteArray path = "file:///srv/store/court1";
    if (kind == AtLimit) path += QByteArray(platform::kMaxIniFileBytes - 200, 'p');
    if (kind == TenMegabyteLine) path += QByteArray(10 * 1000 * 1000, 'p');
    return "[Audio]\r\nPath=" + path +
           "\r\nLocation=North Gate\r\nDate=45000\r\nRangeStart=36000000\r\nRangeEnd=39600000\r\n"
           "Title=Hearing of the morning, second part\r\n";
}

QString shortcutPath(int kind)
{
    static QTemporaryDir folder;
    static const std::vector<QString> paths = [] {
        std::vector<QString> made;
        for (int k = 0; k < ShortcutCount; ++k) {
            const QString file = folder.filePath(QStringLiteral("day%1.vyk").arg(k));
            const QByteArray text = shortcutText(k);
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) std::abort();
            made.push_back(file);
        }
        return made;
    }();
    return paths[std::size_t(kind)];
}

void BM_ReadFileOnce(benchmark::State& state)
{
    const QString path = shortcutPath(int(state.range(0)));
    const qint64 size = QFile(path).size();
    for (auto _ : state) {
        QByteArray bytes;
        if (platform::readFileWithin(path, bytes, size) != ERROR_SUCCESS) state.SkipWithError("read");
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes);
        const QStringList lines = text.split(QLatin1Char('\n'));
        benchmark::DoNotOptimize(lines.size());
    }
}

void BM_LoadShortcut(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QString path = shortcutPath(kind);
    for (auto _ : state) {
        ComPtr<CFileBag> bag;
        if (FAILED(CFileBag::create(bag))) state.SkipWithError("bag");
        // The file too large is refused here; the reads that follow find no file.
        if ((bag->put_File(path) == S_OK) != (kind != TenMegabyteLine)) state.SkipWithError("put_File");
        bag->put_SubSection(QStringLiteral("Audio"));
        for (const char* name : kValues) {
            Variant value;
            bag->Read(QString::fromLatin1(name), &value, nullptr);
            benchmark::DoNotOptimize(value.vt());
        }
    }
}

BENCHMARK(BM_ReadFileOnce)->DenseRange(0, ShortcutCount - 1)->Repetitions(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadShortcut)->DenseRange(0, ShortcutCount - 1)->Repetitions(10)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool within = true;
    for (int k = 0; k < ShortcutCount; ++k) {
        const auto read = reporter.best.find("BM_ReadFileOnce/" + std::to_string(k));
        const auto load = reporter.best.find("BM_LoadShortcut/" + std::to_string(k));
        if (read == reporter.best.end() || load == reporter.best.end()) return 1;
        const double ratio = load->second / read->second;
        std::printf(
            "shortcut %s, %lld bytes, %zu values: load %.1f us, reading it once %.1f us, ratio %.2f (at "
            "most %.1f)\n",
            kShortcutNames[k], static_cast<long long>(QFile(shortcutPath(k)).size()), std::size(kValues),
            load->second, read->second, ratio, kMaxRatio);
        within = within && ratio <= kMaxRatio;
    }
    return within ? 0 : 1;
}
