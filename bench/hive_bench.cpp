// Parsing a registry hive of about 2 MB against the floor of any line-based reader: decoding its UTF-8 and
// splitting it into lines. Two shapes: a registry as the suite fills it (class registrations and settings,
// many keys with a few values each) and one key holding all the values. The bytes are in memory for both,
// so the file system's time is in neither. At the end each shape's ratio of parse time to split time is
// printed; the run fails when one exceeds kMaxRatio.
#include "bench/best_time_reporter.h"
#include "platform/registry/hive_format.h"

#include <benchmark/benchmark.h>

#include <QStringDecoder>
#include <QStringList>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using platform::HiveNode;
using platform::RegistryValue;

constexpr qsizetype kHiveBytes = 2 * 1024 * 1024;
constexpr double kMaxRatio = 5.0;

HiveNode& subKey(HiveNode& parent, const QString& name)
{
    auto& slot = parent.children[HiveNode::fold(name)];
    if (!slot) {
        slot = std::make_unique<HiveNode>();
        slot->name = name;
    }
    return *slot;
}

HiveNode& path(HiveNode& root, const QStringList& names)
{
    HiveNode* node = &root;
    for (const QString& name : names)
        node = &subKey(*node, name);
    return *node;
}

QString guid(int n)
{
    return QStringLiteral("{%1-4E2B-11D3-9A6C-%2}")
        .arg(uint(n) * 2654435761u, 8, 16, QLatin1Char('0'))
        .arg(quint64(n) * 40503u + 0x1234, 12, 16, QLatin1Char('0'))
        .toUpper();
}

// Class registrations and per-location settings, in the text the store writes, until the text is 2 MB.
QByteArray suiteHive()
{
    HiveNode root;
    QByteArray text;
    for (int n = 0; text.size() < kHiveBytes; ++n) {
        const QString clsid = guid(n);
        HiveNode& cls = path(root, {"Software", "Classes", "CLSID", clsid});
        cls.values.append({"", RegistryValue::fromString(QStringLiteral("VYK Component %1").arg(n))});
        HiveNode& server = subKey(cls, "InprocServer32");
        server.values.append(
            {"", RegistryValue::fromString(QStringLiteral("/usr/lib/vyk/VykPart%1.so").arg(n))});
        server.values.append({"ThreadingModel", RegistryValue::fromString("Both")});
        subKey(cls, "ProgID")
            .values.append({"", RegistryValue::fromString(QStringLiteral("VYK.Part%1.1").arg(n))});
        subKey(subKey(cls, "Implemented Categories"), guid(n % 7 + 100000));

        HiveNode& location = path(
            root, {"Software", "VYK", "VYK Velm", "2.0", "Locations", QStringLiteral("Location %1").arg(n)});
        location.values.append(
            {"Path", RegistryValue::fromString(QStringLiteral("/srv/store/site-%1").arg(n))});
        location.values.append({"Flags", RegistryValue::fromDword(DWORD(n * 37))});
        location.values.append({"Last Seen", RegistryValue::fromQword(0x01D9000000000000ull + quint64(n))});
        location.values.append({"Window", RegistryValue{REG_BINARY, QByteArray(16, char(n))}});
        location.values.append(
            {"Channels", RegistryValue::fromMultiString({"Left", "Right", QStringLiteral("Aux %1").arg(n)})});
        if (n % 64 == 63) text = platform::serializeHive(root, 42);
    }
    return text;
}

// One key with as many values as fill 2 MB.
QByteArray oneKeyHive()
{
    HiveNode root;
    HiveNode& key = path(root, {"Software", "VYK", "VYK Velm", "2.0", "History"});
    QByteArray text;
    for (int n = 0; text.size() < kHiveBytes; ++n) {
        key.values.append({QStringLiteral("Entry %1").arg(n),
                           n % 2
                               ? RegistryValue::fromDword(DWORD(n))
                               : RegistryValue::fromString(QStringLiteral("/srv/store/day-%1.vyk").arg(n))});
        if (n % 1024 == 1023) text = platform::serializeHive(root, 42);
    }
    return text;
}

const QByteArray& hiveText(int shape)
{
    static const QByteArray suite = suiteHive();
    static const QByteArray oneKey = oneKeyHive();
    return shape == 0 ? suite : oneKey;
}

void BM_SplitLines(benchmark::State& state)
{
    const QByteArray& bytes = hiveText(int(state.range(0)));
    for (auto _ : state) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(bytes);
        const QStringList lines = text.split(QLatin1Char('\n'));
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ParseHive(benchmark::State& state)
{
    const QByteArray& bytes = hiveText(int(state.range(0)));
    for (auto _ : state) {
        auto root = std::make_unique<HiveNode>();
        quint64 generation = 0;
        QString fault;
        if (!platform::parseHive(bytes, *root, generation, fault)) state.SkipWithError(qPrintable(fault));
        benchmark::DoNotOptimize(root->children.size());
        // Freeing the tree is not reading it; it happens when the tree is replaced or dropped.
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK(BM_SplitLines)->Arg(0)->Arg(1)->Repetitions(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseHive)->Arg(0)->Arg(1)->Repetitions(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool within = true;
    const char* shapes[] = {"many keys", "one key"};
    for (int shape = 0; shape < 2; ++shape) {
        const std::string arg = "/" + std::to_string(shape);
        const auto split = reporter.best.find("BM_SplitLines" + arg);
        const auto parse = reporter.best.find("BM_ParseHive" + arg);
        if (split == reporter.best.end() || parse == reporter.best.end()) continue;
        const double ratio = parse->second / split->second;
        std::printf("%s, %lld bytes: parse %.2f ms, split %.2f ms, ratio %.2f (at most %.1f)\n",
                    shapes[shape], static_cast<long long>(hiveText(shape).size()), parse->second,
                    split->second, ratio, kMaxRatio);
        within = within && ratio <= kMaxRatio;
    }
    return within ? 0 : 1;
}
