// The console's report for the Google Benchmark programs, keeping each benchmark's best CPU time per
// iteration over its repetitions: the machine may be shared, and other work only ever adds time.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class BestTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            const double time = run.GetAdjustedCPUTime();
            const auto it = best.find(name);
            if (it == best.end() || time < it->second) best[name] = time;
        }
    }
    // By "function/args".
    std::map<std::string, double> best;
};

} // namespace bench
