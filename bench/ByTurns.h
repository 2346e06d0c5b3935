// A case and its floor timed by turns in one loop, so that both meet the
// machine as it is at that moment: on a shared machine the load changes
// between two separately run cases more than the cases differ. The counters
// give the medians of each side ("<case>_ms", "floor_ms") and of the ratio of
// each pair ("ratio").
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace vorn::bench {

template <class TCase, class TFloor>
void RunByTurns(benchmark::State &state, const std::string &caseName, TCase &&runCase, TFloor &&runFloor)
{
    std::vector<double> cases, floors, ratios;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        runCase();
        const auto middle = std::chrono::steady_clock::now();
        runFloor();
        const auto end = std::chrono::steady_clock::now();
        cases.push_back(std::chrono::duration<double, std::milli>(middle - begin).count());
        floors.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
        ratios.push_back(cases.back() / floors.back());
    }
    const auto median = [](std::vector<double> &values) {
        if (values.empty())
            return 0.0;
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    state.counters[caseName + "_ms"] = median(cases);
    state.counters["floor_ms"] = median(floors);
    state.counters["ratio"] = median(ratios);
}

} // namespace vorn::bench
