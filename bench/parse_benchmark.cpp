// The sample conversion alone, on the lines of a typical signal: one line at
// a time against strtod and the nearest float, and a block of lines with each
// kernel this processor supports.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "parse_number.h"
#include "sample_kernels.h"

namespace {

std::vector<std::string> typical_lines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < 4096; ++i) {
        char line[16];
        static_cast<void>(std::snprintf(line, sizeof line, "%.3f", ((i * 7919) % 2601 - 1300) / 1000.0));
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

// A block of the signal file, about 1 MiB, as the reader hands it over.
void append_samples_block(benchmark::State& state, Sample_kernel kernel)
{
    std::string block;
    while (block.size() < (std::size_t{1} << 20U)) {
        for (const std::string& line : typical_lines()) {
            block += line + '\n';
        }
    }
    std::vector<float> signal;
    for (auto _ : state) {
        signal.clear();
        append_samples(block, signal, kernel);
        benchmark::DoNotOptimize(signal.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(signal.size()));
}

BENCHMARK(parse_sample_lines);
BENCHMARK(strtod_lines);

const bool registered = [] {
    for (const Sample_kernel kernel : supported_kernels()) {
        benchmark::RegisterBenchmark((std::string("append_samples_block/") + kernel.name).c_str(),
                                     append_samples_block, kernel);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
