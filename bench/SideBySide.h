// A console reporter that, once every benchmark has run, sets each case's
// rate beside its floor's and the goal, so one run shows whether the code
// keeps to its budget on this machine. It also keeps the cases that reported
// an error, so that the program can fail on them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vorn::bench {

class TSideBySideReporter : public benchmark::ConsoleReporter {
public:
    // A case measured against a floor: the goal is the largest floor rate /
    // case rate allowed (0: a comparison without a goal).
    void AddRatio(std::string label, std::string name, std::string floor, double goal)
    {
        FRows.push_back({std::move(label), std::move(name), std::move(floor), {}, goal});
    }
    // A counter of a case against the largest value allowed.
    void AddCounter(std::string label, std::string name, std::string counter, double goal)
    {
        FRows.push_back({std::move(label), std::move(name), {}, std::move(counter), goal});
    }

    // With repetitions (--benchmark_repetitions, best interleaved on a shared
    // machine: --benchmark_enable_random_interleaving=true) the medians count.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred) {
                FErrors.push_back(run.benchmark_name() + ": " + run.error_message);
                continue;
            }
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const bool first = run.run_type == Run::RT_Iteration;
            std::map<std::string, double> &values = FValues[run.run_name.str()];
            for (const auto &[name, counter] : run.counters)
                if (!first || !values.count(name))
                    values[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The cases that reported an error, with the error.
    const std::vector<std::string> &Errors() const { return FErrors; }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const std::string &error : FErrors)
            std::fprintf(stderr, "ERROR %s\n", error.c_str());
        if (FRows.empty())
            return;
        std::printf("\n%-28s %12s %12s %8s %6s\n", "case", "code MB/s", "floor MB/s", "ratio", "goal");
        for (const TRow &row : FRows) {
            const double value = Value(row.Name, row.Floor.empty() ? row.Counter : "bytes_per_second");
            if (value < 0)
                continue;
            if (row.Floor.empty()) {
                std::printf("%-28s %12s %12s %8.2f %6.2f %s\n", row.Label.c_str(), "", "", value, row.Goal,
                            value <= row.Goal ? "met" : "MISSED");
                continue;
            }
            const double floor = Value(row.Floor, "bytes_per_second");
            if (floor < 0)
                continue;
            const double ratio = floor / value;
            if (row.Goal <= 0) // a comparison, not a budget
                std::printf("%-28s %12.1f %12.1f %8.2f %6s\n", row.Label.c_str(), value / 1e6, floor / 1e6,
                            ratio, "-");
            else
                std::printf("%-28s %12.1f %12.1f %8.3g %6.3g %s\n", row.Label.c_str(), value / 1e6,
                            floor / 1e6, ratio, row.Goal, ratio <= row.Goal ? "met" : "MISSED");
        }
    }

private:
    struct TRow {
        std::string Label, Name, Floor, Counter;
        double Goal;
    };

    double Value(const std::string &name, const std::string &counter) const
    {
        const auto run = FValues.find(name);
        if (run == FValues.end())
            return -1;
        const auto value = run->second.find(counter);
        return value == run->second.end() ? -1 : value->second;
    }

    std::vector<TRow> FRows;
    std::vector<std::string> FErrors;
    std::map<std::string, std::map<std::string, double>> FValues;
};

} // namespace vorn::bench
