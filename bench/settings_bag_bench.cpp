// A shortcut's load through the file bag against reading the file once as text (its bytes read, decoded from
// UTF-8 and split into lines: the floor of any line-based reader). The shortcut is the largest the bags read
// (a path just under the INI size limit) with the values a panel's load asks for, some of them missing; the
// load must cost at most 2x the floor (it read the file again for every value before).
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

namespace {

constexpr double kMaxRatio = 2.0;
const char* const kValues[] = {"Path",     "Location", "Date",  "RangeStart",
                               "RangeEnd", "Position", "Speed", "Stereo"};

QString shortcutPath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("day.vyk"));
        QByteArray text = "[Audio]\r\nPath=file:///srv/store/";
        text += QByteArray(platform::kMaxIniFileBytes - 200, 'p');
        text += "\r\nLocation=North Gate\r\nDate=45000\r\nRangeStart=36000000\r\nRangeEnd=39600000\r\n";
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) std::abort();
        return file;
    }();
    return path;
}

void BM_ReadFileOnce(benchmark::State& state)
{
    const QString path = shortcutPath();
    for (auto _ : state) {
        QByteArray bytes;
        if (platform::readFileWithin(path, bytes, platform::kMaxIniFileBytes) != ERROR_SUCCESS)
            state.SkipWithError("read");
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes);
        const QStringList lines = text.split(QLatin1Char('\n'));
        benchmark::DoNotOptimize(lines.size());
    }
}

void BM_LoadShortcut(benchmark::State& state)
{
    const QString path = shortcutPath();
    for (auto _ : state) {
        ComPtr<CFileBag> bag;
        if (FAILED(CFileBag::create(bag)) || bag->put_File(path) != S_OK) state.SkipWithError("bag");
        bag->put_SubSection(QStringLiteral("Audio"));
        for (const char* name : kValues) {
            Variant value;
            bag->Read(QString::fromLatin1(name), &value, nullptr);
            benchmark::DoNotOptimize(value.vt());
        }
    }
}

BENCHMARK(BM_ReadFileOnce)->Repetitions(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadShortcut)->Repetitions(10)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's best CPU time over its repetitions: other work on a shared machine only adds time.
class BestReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double time = run.GetAdjustedCPUTime();
            const auto it = best.find(run.run_name.function_name);
            if (it == best.end() || time < it->second) best[run.run_name.function_name] = time;
        }
    }
    std::map<std::string, double> best;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto read = reporter.best.find("BM_ReadFileOnce");
    const auto load = reporter.best.find("BM_LoadShortcut");
    if (read == reporter.best.end() || load == reporter.best.end()) return 1;
    const double ratio = load->second / read->second;
    std::printf("shortcut of %lld bytes, %zu values: load %.3f ms, reading it once %.3f ms, ratio %.2f (at "
                "most %.1f)\n",
                static_cast<long long>(QFile(shortcutPath()).size()), std::size(kValues), load->second,
                read->second, ratio, kMaxRatio);
    return ratio <= kMaxRatio ? 0 : 1;
}
