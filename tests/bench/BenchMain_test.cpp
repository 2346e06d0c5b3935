/*
 * Registers one benchmark that reports an error and one that does not, then runs them in-process
 * under chosen command-line options, checking that the exit code is 1 after an error or an unknown
 * option and 0 otherwise.
 */
#include "BenchMain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorn::bench;

namespace {

void Failing(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
    state.SkipWithError("not every row was loaded");
}
BENCHMARK(Failing);

void Passing(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(Passing);

int RunProgram(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"bench", "--benchmark_min_time=0.001"});
    // The pointers refer to the strings' own buffers, so the arguments must be complete before
    // this loop.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    TSideBySideReporter reporter;
    return RunBenchmarks(int(argv.size()), argv.data(), reporter);
}

TEST(RunBenchmarks, ACaseThatReportsAnErrorFailsTheProgram)
{
    EXPECT_EQ(RunProgram({"--benchmark_filter=Passing"}), 0);
    EXPECT_EQ(RunProgram({"--benchmark_filter=Failing"}), 1);
    EXPECT_EQ(RunProgram({}), 1);
    EXPECT_EQ(RunProgram({"--benchmark_filter=Passing", "--no-such-option"}), 1);
}

} // namespace
