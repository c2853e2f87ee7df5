// Hostile query text: how long it takes to learn that Shift-JIS cannot hold a 1 MB term, by the
// general conversion with its round trip (what the tool did) and by the form that stops at the
// first character the code page lacks (what it does now). Compare the two in one run.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/CodePage.h"

namespace {

std::string Term(const char* character) {
    std::string term;
    while (term.size() < (std::size_t{1} << 20)) term += character;
    return term;
}

void BM_LackingTermByFullConversion(benchmark::State& state) {
    const std::string term = Term("한");
    for (auto _ : state) {
        const std::string ansi = platform::Utf8ToCp932(term);
        benchmark::DoNotOptimize(platform::Cp932ToUtf8(ansi) == term);
    }
}

void BM_LackingTermByExactForm(benchmark::State& state) {
    const std::string term = Term("한");
    for (auto _ : state) benchmark::DoNotOptimize(platform::Utf8ToCp932Exact(term));
}

// A term the code page holds is converted whole either way.
void BM_KanaTermByExactForm(benchmark::State& state) {
    const std::string term = Term("ア");
    for (auto _ : state) benchmark::DoNotOptimize(platform::Utf8ToCp932Exact(term));
}

}  // namespace

BENCHMARK(BM_LackingTermByFullConversion)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LackingTermByExactForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KanaTermByExactForm)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
