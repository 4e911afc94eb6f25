// The sample conversion alone, against strtod and the nearest float, on the
// lines of a typical signal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "parse_number.h"

namespace {

std::vector<std::string> typical_lines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < 4096; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%.3f", ((i * 7919) % 2601 - 1300) / 1000.0);
        lines.emplace_back(line);
    }
    return lines;
}

void parse_sample_lines(benchmark::State& state)
{
    const std::vector<std::string> lines = typical_lines();
    for (auto _ : state) {
        for (const std::string& line : lines) {
            benchmark::DoNotOptimize(parse_sample(line));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}

void strtod_lines(benchmark::State& state)
{
    const std::vector<std::string> lines = typical_lines();
    for (auto _ : state) {
        for (const std::string& line : lines) {
            benchmark::DoNotOptimize(static_cast<float>(std::strtod(line.c_str(), nullptr)));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}

BENCHMARK(parse_sample_lines);
BENCHMARK(strtod_lines);

} // namespace

BENCHMARK_MAIN();
