// Checking an address list against Japan Post's area list of March 2026 and the national office
// list: rows a second over a generated list of 100,000 addresses, and the heap the run takes
// for lists of 10,000 and 100,000 rows (it must not grow with the list). Own executable, since it
// counts every allocation through the global operator new.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AddressListMaker.h"
#include "HeapCount.h"
#include "data/address/AddressCheck.h"
#include "data/address/AddressCsv.h"
#include "data/address/AddressPlaces.h"
#include "data/address/AddressText.h"
#include "data/area/AreaCodec.h"
#include "data/area/AreaList.h"
#include "data/import/ListImport.h"
#include "data/office/TStringList.h"
#include "data/search/PlaceIndex.h"

namespace {

const std::string kData = SORVINDA_NATIONAL_DATA_DIR;

struct Lists {
    std::unique_ptr<PlaceIndex> index;
    std::unique_ptr<addresscheck::AddressPlacer> placer;
    std::vector<std::string> records;  // the stored form, for making addresses
    double placerSeconds = 0;
    std::string error;
};

const Lists& Loaded() {
    static const Lists lists = [] {
        Lists l;
        listimport::ListInput input;
        listimport::Refusal refusal;
        if (!listimport::ReadInput(kData + "/utf_ken_all-2026-03.zip", input, refusal)) {
            l.error = "no area list in " + kData;
            return l;
        }
        areacodec::Error error;
        if (!areacodec::Read(input.bytes, l.records, error)) {
            l.error = "the area list cannot be read";
            return l;
        }
        std::vector<std::string_view> views(l.records.begin(), l.records.end());
        auto areas = std::make_shared<AreaList>();
        areas->Assign(areacodec::WriteList(views));
        TStringList offices;
        offices.LoadFromFile(kData + "/JIGYOSYO-2020.CSV");
        l.index = std::make_unique<PlaceIndex>(std::move(offices), std::move(areas));
        const auto start = std::chrono::steady_clock::now();
        l.placer =
            std::make_unique<addresscheck::AddressPlacer>(addresscheck::MakePlacer(*l.index));
        l.placerSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return l;
    }();
    return lists;
}

std::string MakeList(const Lists& lists, size_t rows) {
    return address_list_maker::MakeList(lists.records, rows);
}

// Runs the check over the list; the output is counted, not kept.
size_t Check(const Lists& lists, const std::string& csv,
             std::array<size_t, addresscheck::kVerdicts>& verdicts) {
    size_t written = 0;
    address_list_maker::CheckMadeList(
        csv, [&](std::string_view bytes) { written += bytes.size(); },
        [&](const addresscsv::AddressRow& row) {
            const addresscheck::Result r = lists.placer->Check(row.address, row.code, row.name);
            ++verdicts[static_cast<size_t>(r.verdict)];
            return addresscheck::Columns(r);
        });
    return written;
}

// The lists and a generated list of as many rows as the benchmark's argument says.
struct Generated {
    const Lists* lists = nullptr;  // null once the benchmark is told why they were not loaded
    size_t rows = 0;
    std::string csv;
};

Generated Generate(benchmark::State& state) {
    const Lists& lists = Loaded();
    if (!lists.error.empty()) {
        state.SkipWithError(lists.error.c_str());
        return {};
    }
    const size_t rows = static_cast<size_t>(state.range(0));
    return {&lists, rows, MakeList(lists, rows)};
}

void BM_CheckList(benchmark::State& state) {
    const Generated generated = Generate(state);
    if (generated.lists == nullptr) return;
    const Lists& lists = *generated.lists;
    const size_t rows = generated.rows;
    const std::string& csv = generated.csv;
    std::array<size_t, addresscheck::kVerdicts> verdicts{};
    for (auto _ : state) {
        verdicts = {};
        benchmark::DoNotOptimize(Check(lists, csv, verdicts));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
    state.counters["rows_per_s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    // The goal: 100,000 rows a second.
    state.counters["rows_per_s_of_goal"] =
        benchmark::Counter(double(rows) / 100000.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["placer_build_s"] = lists.placerSeconds;
    for (int v = 0; v < addresscheck::kVerdicts; ++v) {
        state.counters[std::string("share_") + std::to_string(v)] =
            double(verdicts[v]) / double(rows);
    }
}
BENCHMARK(BM_CheckList)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The heap a run takes above what the lists already hold, for a list 10 times longer.
void BM_CheckListHeap(benchmark::State& state) {
    const Generated generated = Generate(state);
    if (generated.lists == nullptr) return;
    const Lists& lists = *generated.lists;
    const std::string& csv = generated.csv;
    std::array<size_t, addresscheck::kVerdicts> verdicts{};
    size_t peak = 0;
    for (auto _ : state) {
        const size_t before = heapcount::Live();
        heapcount::ResetPeak();
        Check(lists, csv, verdicts);
        peak = heapcount::Peak() - before;
    }
    state.counters["run_peak_kib"] = double(peak) / 1024.0;
    state.counters["list_kib"] = double(csv.size()) / 1024.0;
}
BENCHMARK(BM_CheckListHeap)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A hostile list streamed from a generator, never held: a header, one row whose cell is
// `cell` bytes long (or, with `unbalanced`, a quote opened and never closed before as many bytes
// of ordinary rows), then a row of its own.
addresscsv::Source HostileList(size_t cell, bool unbalanced) {
    const std::string head =
        unbalanced ? "住所\r\n\"東京都港区芝公園1,\r\n" : "住所\r\n東京都港区,";
    const std::string tail = "\r\n東京都港区芝公園2\r\n";
    const std::string filler = unbalanced ? "港区芝公園3,105-0011\r\n" : "x";
    const size_t total = head.size() + cell + tail.size();
    return [=, at = size_t{0}](char* buffer, size_t size) mutable {
        size_t n = 0;
        for (; n < size && at < total; ++n, ++at) {
            buffer[n] = at < head.size()          ? head[at]
                        : at < head.size() + cell ? filler[(at - head.size()) % filler.size()]
                                                  : tail[at - head.size() - cell];
        }
        return n;
    };
}

// The heap a 100 MB cell or a quote left open before 100 MB takes: it must not grow with them.
void BM_HostileListHeap(benchmark::State& state) {
    const size_t cell = static_cast<size_t>(state.range(0)) << 20;
    const bool unbalanced = state.range(1) != 0;
    size_t peak = 0;
    size_t written = 0;
    for (auto _ : state) {
        const size_t before = heapcount::Live();
        heapcount::ResetPeak();
        written = 0;
        addresscsv::CheckList(
            HostileList(cell, unbalanced), [&](std::string_view bytes) { written += bytes.size(); },
            addresscsv::Encoding::utf8, addresscsv::Columns{{1}, 0, 0, true},
            [](const addresscsv::AddressRow&) { return addresscheck::Columns({}); });
        peak = heapcount::Peak() - before;
    }
    state.counters["run_peak_kib"] = double(peak) / 1024.0;
    state.counters["cell_kib"] = double(cell) / 1024.0;
    state.counters["peak_of_cell"] = double(peak) / double(cell);
    state.counters["written_kib"] = double(written) / 1024.0;
}
BENCHMARK(BM_HostileListHeap)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
