// The search by name, reading, address or code on the national list: the time of single
// queries (99th percentile over a mix of narrow and broad ones), the time to build the index
// next to loading the list it is built from, and the index's peak memory against the list's
// size. Own executable, since it counts every allocation through the global operator new.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "HeapCount.h"
#include "NameQueries.h"
#include "ThreadCpu.h"
#include "data/office/TStringList.h"
#include "data/search/NameSearch.h"
#include "data/search/OfficeNames.h"
#include "platform/Files.h"

namespace {

struct National {
    National() {
        bytes =
            platform::ReadWholeFile(std::string(SORVINDA_NATIONAL_DATA_DIR) + "/JIGYOSYO-2020.CSV");
        list.LoadFromBytes(bytes);
        index = std::make_unique<OfficeNames>(list);
    }
    std::string bytes;
    TStringList list;
    std::unique_ptr<OfficeNames> index;
};

National& Shared() {
    static National national;
    return national;
}

using name_queries::kOneTerm;
using name_queries::kThreeTerms;

// Each query timed on its own, by the clock on the wall and by the processor time of this
// thread: on a shared machine the wall clock also counts the time others had the processor.
void RunQueries(benchmark::State& state, const std::vector<std::string>& queries) {
    const OfficeNames& index = *Shared().index;
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> worstCpu(queries.size());
    size_t next = 0;
    size_t hits = 0;
    for (auto _ : state) {
        const size_t which = next++ % queries.size();
        const double cpuStart = ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const std::vector<uint32_t> found = index.Find(ParseNameQuery(queries[which]));
        const auto stop = std::chrono::steady_clock::now();
        const double cpuMs = ThreadCpuMs() - cpuStart;
        benchmark::DoNotOptimize(found.data());
        hits += found.size();
        wall.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        cpu.push_back(cpuMs);
        worstCpu[which] = std::max(worstCpu[which], cpuMs);
    }
    const auto p = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
    };
    state.counters["p50_ms"] = p(wall, 0.50);
    state.counters["p99_ms"] = p(wall, 0.99);
    state.counters["cpu_p50_ms"] = p(cpu, 0.50);
    state.counters["cpu_p99_ms"] = p(cpu, 0.99);
    state.counters["cpu_p99_of_2ms"] = p(cpu, 0.99) / 2.0;
    state.counters["hits_per_query"] = double(hits) / double(wall.size());
    if (std::getenv("NAME_BENCH_EACH") != nullptr) {
        for (size_t i = 0; i < queries.size(); ++i) {
            std::fprintf(stderr, "%8.3f ms  %s\n", worstCpu[i], queries[i].c_str());
        }
    }
}

void BM_QueryOneTerm(benchmark::State& state) {
    RunQueries(state, kOneTerm);
}

void BM_QueryThreeTerms(benchmark::State& state) {
    RunQueries(state, kThreeTerms);
}

// What the index is built from: the list loaded from its bytes.
void BM_LoadListFloor(benchmark::State& state) {
    const std::string& bytes = Shared().bytes;
    for (auto _ : state) {
        TStringList list;
        list.LoadFromBytes(bytes);
        benchmark::DoNotOptimize(list.Count());
    }
}

void BM_IndexBuild(benchmark::State& state) {
    National& n = Shared();
    for (auto _ : state) {
        OfficeNames index(n.list);
        benchmark::DoNotOptimize(index.Size());
    }
    // Peak and kept memory of one build, the list copy it takes included, against the file.
    const size_t before = heapcount::Live();
    heapcount::ResetPeak();
    size_t kept = 0;
    {
        OfficeNames index(n.list);
        kept = heapcount::Live() - before;
    }
    const double source = double(n.bytes.size());
    state.counters["peak_per_source"] = double(heapcount::Peak() - before) / source;
    state.counters["kept_per_source"] = double(kept) / source;
    state.counters["offices"] = double(n.index->Size());
}

}  // namespace

BENCHMARK(BM_QueryOneTerm)->Unit(benchmark::kMillisecond)->Iterations(3600);
BENCHMARK(BM_QueryThreeTerms)->Unit(benchmark::kMillisecond)->Iterations(2400);
BENCHMARK(BM_LoadListFloor)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
