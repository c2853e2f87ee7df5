// The area list beside the offices, on Japan Post's files of March 2026 and the national office
// list: the search over both lists (99th percentile of single queries, and against a plain
// Python scan), the memory of its index against the two sources, reading ken_all.zip against a
// Python join, and `area` in a batch over every code against a Python dict. Own executable,
// since it counts every allocation through the global operator new.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "HeapCount.h"
#include "ThreadCpu.h"
#include "data/area/AreaCodec.h"
#include "data/area/AreaList.h"
#include "data/import/ListImport.h"
#include "data/office/TStringList.h"
#include "data/search/PlaceIndex.h"
#include "platform/Files.h"

namespace {

const std::string kData = SORVINDA_NATIONAL_DATA_DIR;

// Gives the list's bytes from the zip at `path`. A refusal prints its reason and ends the whole
// program with status 1, so no benchmark runs on without its data.
std::string ZipMember(const std::string& path) {
    listimport::ListInput input;
    listimport::Refusal refusal;
    if (!listimport::ReadInput(path, input, refusal)) {
        std::fprintf(stderr, "%s\n", listimport::DescribeEn(refusal).c_str());
        std::exit(1);
    }
    // A member of a local is not moved on return by itself; without std::move the whole list would
    // be copied, inside the time BM_ImportVsPython measures.
    return std::move(input.bytes);
}

std::string StoredForm(const std::string& bytes) {
    std::vector<std::string> records;
    areacodec::Error error;
    if (!areacodec::Read(bytes, records, error)) {
        std::fprintf(stderr, "%s\n", areacodec::DescribeEn(error).c_str());
        std::exit(1);
    }
    // The views point into `records`, which therefore has to stay alive and unchanged until
    // WriteList returns.
    return areacodec::WriteList(std::vector<std::string_view>(records.begin(), records.end()));
}

// A program folder holding both lists, for the tool and the Python references.
struct Lists {
    // The files are read and indexed before the folder is made, so a refused area list ends the
    // program with no folder left in /tmp.
    Lists() {
        officeBytes = platform::ReadWholeFile(kData + "/JIGYOSYO-2020.CSV");
        offices.LoadFromBytes(officeBytes);
        areaBytes = StoredForm(ZipMember(kData + "/utf_ken_all-2026-03.zip"));
        // The list is filled through a pointer to non-const first, since `areas` gives const
        // access to it from then on.
        auto list = std::make_shared<AreaList>();
        list->Assign(areaBytes);
        areas = list;
        index = std::make_unique<PlaceIndex>(offices, areas);
        // mkdtemp writes the unique name over the six X's in place, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/sorvinda-area-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        std::system(("mkdir -p '" + folder + "/data'").c_str());
        Write(folder + "/data/JIGYOSYO.CSV", officeBytes);
        // The area list goes in as the stored form, not as the zip's bytes, so the programs run on
        // this folder read the same text that the index here was built from.
        Write(folder + "/data/utf_ken_all.csv", areaBytes);
    }
    // Shared() holds this object as a static, so the folder is also removed when Seconds ends the
    // program through std::exit.
    ~Lists() { std::system(("rm -rf '" + folder + "'").c_str()); }
    static void Write(const std::string& path, const std::string& bytes) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string officeBytes;
    TStringList offices;
    std::string areaBytes;
    std::shared_ptr<const AreaList> areas;
    std::unique_ptr<PlaceIndex> index;
    std::string folder;
};

// Built on the first call and shared by the benchmarks after that. Callers fetch it before their
// timed loop, which keeps the loading out of the figures.
Lists& Shared() {
    static Lists lists;
    return lists;
}

// Narrow and broad: towns, readings as users type them, offices, codes.
const std::vector<std::string> kOneTerm = {
    "かまがや",   "芝公園", "しばこうえん", "霞が関",   "東京都千代田区", "〒105-0011",
    "100",        "1",      "丁目",         "ちょうめ", "銀行",           "あ",
    "大阪市北区", "ビル",   "札幌",         "ｶﾅｻﾞﾜ",    "株式会社",       "町",
};
const std::vector<std::string> kThreeTerms = {
    "東京都 港区 しば",     "北海道 札幌 にし", "大阪 ビル 階",       "かまがや 千葉 市",
    "京都 上京区 町",       "銀行 本店 100",    "ちょうめ 東 県",     "〒530 大阪 ビル",
    "神奈川 横浜 こうえん", "福岡 はかた 丁目", "株式会社 東京 支店", "あ い う",
};

// Sorts its own copy and picks one sample without interpolating: for 1800 samples and q = 0.99 it
// takes index 1782, which leaves 17 samples above it. The min keeps q = 1 inside the vector. `v`
// must not be empty.
double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// Times one query per iteration, going round the list in turn. With 18 queries and 1800 iterations
// a single query makes up 100 samples, over 5 percent, so one that is clearly slower than the rest
// decides the 99th percentile by itself.
void RunQueries(benchmark::State& state, const std::vector<std::string>& queries) {
    const PlaceIndex& index = *Shared().index;
    std::vector<double> wall, cpu;
    std::vector<double> worst(queries.size());
    size_t next = 0, hits = 0;
    for (auto _ : state) {
        const size_t which = next++ % queries.size();
        const std::string& query = queries[which];
        // The processor clock is read outside the wall clock's interval, so the wall time does not
        // include the cost of these reads. Parsing the query counts in both.
        const double cpuStart = ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const std::vector<uint32_t> found = index.Find(ParseNameQuery(query, true));
        const auto stop = std::chrono::steady_clock::now();
        cpu.push_back(ThreadCpuMs() - cpuStart);
        benchmark::DoNotOptimize(found.data());
        hits += found.size();
        wall.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        // Kept by processor time, so that a pause caused by other work on the machine does not
        // make a query look slow.
        worst[which] = std::max(worst[which], cpu.back());
    }
    if (std::getenv("AREA_BENCH_EACH") != nullptr) {
        for (size_t i = 0; i < queries.size(); ++i) {
            std::fprintf(stderr, "%8.3f ms  %s\n", worst[i], queries[i].c_str());
        }
    }
    state.counters["p50_ms"] = Percentile(wall, 0.50);
    state.counters["p99_ms"] = Percentile(wall, 0.99);
    state.counters["cpu_p99_ms"] = Percentile(cpu, 0.99);
    state.counters["hits_per_query"] = double(hits) / double(wall.size());
}

void BM_SearchOneTerm(benchmark::State& state) {
    RunQueries(state, kOneTerm);
}
void BM_SearchThreeTerms(benchmark::State& state) {
    RunQueries(state, kThreeTerms);
}

// Wall time of a shell command, with the start of the shell and of the program in it. A non-zero
// status ends the benchmark program, so a failed run cannot pass for a fast one.
double Seconds(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Slurp(const std::string& path) {
    return platform::ReadWholeFile(path);
}

// Each query's mean time here and in the Python scan, over both mixes; hit counts compared.
void BM_SearchVsPython(benchmark::State& state) {
    Lists& lists = Shared();
    std::vector<std::string> queries = kOneTerm;
    queries.insert(queries.end(), kThreeTerms.begin(), kThreeTerms.end());
    std::string input;
    // One query per line, in the order of `queries`; the answers are matched to `counts` by
    // position alone.
    for (const std::string& q : queries) input += q + "\n";
    Lists::Write(lists.folder + "/queries", input);
    double ours = 0, python = 0;
    size_t mismatches = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<size_t> counts;
        for (int round = 0; round < 20; ++round) {
            // Cleared in each round, so that after the last one there is exactly one count per
            // query.
            counts.clear();
            for (const std::string& q : queries) {
                counts.push_back(lists.index->Find(ParseNameQuery(q, true)).size());
            }
        }
        // Milliseconds per single query: 20 rounds of 30 queries make 600 searches to divide by.
        ours += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count() /
                (20.0 * double(queries.size()));
        // The time Seconds returns is dropped here; the comparison uses the milliseconds that the
        // script prints beside each hit count.
        Seconds("python3 " SORVINDA_SEARCH_REFERENCE " '" + lists.folder + "/data/JIGYOSYO.CSV' '" +
                lists.folder + "/data/utf_ken_all.csv' 3 < '" + lists.folder + "/queries' > '" +
                lists.folder + "/python.out'");
        std::istringstream lines(Slurp(lists.folder + "/python.out"));
        double sum = 0;
        size_t hitCount = 0, i = 0;
        double ms = 0;
        mismatches = 0;
        while (lines >> hitCount >> ms) {
            sum += ms;
            if (i < counts.size() && counts[i] != hitCount) ++mismatches;
            ++i;
        }
        python += sum / double(queries.size());
    }
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["python_ms"] = python / double(state.iterations());
    // Both sums cover the same iterations, so their ratio needs no division by the count.
    state.counters["times_faster"] = python / ours;
    state.counters["hit_count_mismatches"] = double(mismatches);
}

// The index of both lists, the lists' own copies included, against the two source files.
void BM_IndexMemory(benchmark::State& state) {
    Lists& lists = Shared();
    size_t kept = 0, peak = 0;
    for (auto _ : state) {
        // Taken after Shared() has loaded its own lists, so those are in `before` and drop out of
        // both differences.
        const size_t before = heapcount::Live();
        heapcount::ResetPeak();
        TStringList offices;
        offices.LoadFromBytes(lists.officeBytes);
        auto areas = std::make_shared<AreaList>();
        areas->Assign(lists.areaBytes);
        PlaceIndex index(std::move(offices), std::move(areas));
        // Read while `index` is still in scope, so it shows what a finished index holds. The peak
        // adds whatever was allocated and freed again while building, and so is at least as large.
        kept = heapcount::Live() - before;
        peak = heapcount::Peak() - before;
        benchmark::DoNotOptimize(index.Size());
    }
    // The area list counts at its stored size, not at the size of the zip it came from.
    const double sources = double(lists.officeBytes.size() + lists.areaBytes.size());
    state.counters["kept_per_sources"] = double(kept) / sources;
    state.counters["peak_per_sources"] = double(peak) / sources;
}

// ken_all.zip read, joined and written in the stored form, here and by the Python join.
void BM_ImportVsPython(benchmark::State& state) {
    // Not the zip that Shared() loads, and Shared() is not needed here: both sides start from this
    // file.
    const std::string zip = kData + "/ken_all-2026-03.zip";
    double ours = 0, python = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string stored = StoredForm(ZipMember(zip));
        benchmark::DoNotOptimize(stored.data());
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Python's time includes starting the interpreter, while our side runs inside this
        // process.
        python += Seconds("python3 " SORVINDA_JOIN_REFERENCE " '" + zip + "' > /dev/null");
    }
    state.counters["ours_s"] = ours / double(state.iterations());
    state.counters["python_s"] = python / double(state.iterations());
    state.counters["times_faster"] = python / ours;
}

// `area` for every code of the list in one batch, the tool against the Python dict; the answers
// must be the same.
void BM_AreaBatchVsPython(benchmark::State& state) {
    Lists& lists = Shared();
    std::vector<std::string> codes;
    std::unordered_set<std::string> known;
    for (size_t i = 0; i < lists.areas->Size(); ++i) {
        std::string code = lists.areas->CodeLine(i).substr(0, 7);
        // A code shared by several towns is taken once, at its first line. insert copies `code`
        // into the set, so moving it into `codes` afterwards is fine.
        if (known.insert(code).second) codes.push_back(std::move(code));
    }
    std::string input;  // every code once, in list order
    for (const std::string& code : codes) input += "area\t" + code + "\n";
    Lists::Write(lists.folder + "/codes", input);
    const std::string tool = std::string(SORVINDA_QUERY_TOOL) + " --data '" + lists.folder +
                             "' batch < '" + lists.folder + "/codes' > '" + lists.folder +
                             "/tool.out'";
    const std::string python = "python3 " SORVINDA_AREA_REFERENCE " '" + lists.folder + "' < '" +
                               lists.folder + "/codes' > '" + lists.folder + "/python.out'";
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        // Both times cover a whole process, from its start through loading the lists to writing
        // the answers.
        ours += Seconds(tool);
        theirs += Seconds(python);
    }
    // Compares the outputs of the last iteration byte for byte, outside the timed loop. A
    // difference marks the benchmark as failed with this message.
    if (Slurp(lists.folder + "/tool.out") != Slurp(lists.folder + "/python.out")) {
        state.SkipWithError("the tool and the Python dict answer differently");
    }
    state.counters["codes"] = double(codes.size());
    state.counters["tool_s"] = ours / double(state.iterations());
    state.counters["python_s"] = theirs / double(state.iterations());
    state.counters["times_faster"] = theirs / ours;
}

}  // namespace

// A whole multiple of the 18 queries, 100 runs each, so that they weigh the same in the
// percentiles. The 1200 below does this for 12 queries. Keep it so when the lists change.
BENCHMARK(BM_SearchOneTerm)->Unit(benchmark::kMillisecond)->Iterations(1800);
BENCHMARK(BM_SearchThreeTerms)->Unit(benchmark::kMillisecond)->Iterations(1200);
BENCHMARK(BM_SearchVsPython)->Unit(benchmark::kMillisecond)->Iterations(1);
// One pass is enough, as kept and peak are overwritten in each iteration and not averaged.
BENCHMARK(BM_IndexMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportVsPython)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AreaBatchVsPython)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
