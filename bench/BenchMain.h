// The shared entry of the benchmark programs. A measuring run by default; a
// smoke run (VORN_BENCH_SMOKE=1, as CI runs every program) gives each case
// one iteration over smaller data, only to show that it still works. Either
// way a case that reports an error (state.SkipWithError) fails the program.
#pragma once

#include "SideBySide.h"

#include <QtGlobal>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <string_view>
#include <vector>

namespace vorn::bench {

inline bool SmokeRun()
{
    static const bool smoke = qEnvironmentVariableIntValue("VORN_BENCH_SMOKE") != 0;
    return smoke;
}

// A size of the measuring run, or the smaller one of a smoke run.
template <class T> T Sized(T measuring, T smoke)
{
    return SmokeRun() ? smoke : measuring;
}

// Runs the registered cases through the reporter: 0 when every case ran, 1
// when one reported an error or an argument was not understood. A measuring
// run gives each case at least minTime seconds (0: the library's default)
// unless the command line says otherwise.
inline int RunBenchmarks(int argc, char **argv, TSideBySideReporter &reporter, double minTime = 0)
{
    // glibc adapts when it returns freed memory to the kernel to what the
    // process freed before, so a case's figure depended on the cases run
    // before it, and on a virtual machine each page faulted back in costs
    // microseconds. Fixed thresholds keep freed memory with the process, as
    // in a program that has run for a while: the figures measure the code,
    // for a case and its floor alike.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    std::vector<char *> arguments(argv, argv + argc);
    bool minTimeGiven = false;
    for (int i = 1; i < argc; ++i)
        minTimeGiven = minTimeGiven || std::string_view(argv[i]).starts_with("--benchmark_min_time");
    // One iteration each: the first run of a case always lasts longer than this.
    std::string minTimeArgument = "--benchmark_min_time=" + std::to_string(SmokeRun() ? 1e-9 : minTime);
    if (SmokeRun() || (minTime > 0 && !minTimeGiven))
        arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), minTimeArgument.data());
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Errors().empty() ? 0 : 1;
}

} // namespace vorn::bench
