// Whole runs of the query tool on the national office list and Japan Post's area list of March
// 2026, the index of both lists saved beside them: a one-shot `search` (two terms, and an
// address), an `area` lookup and a `check` of 10 rows against a one-shot `code` lookup run beside
// them, turn about, so that the machine's load weighs on each alike; the saved index against the
// two sources; an `import` of a whole area list (the index made again with it) against the Python
// join.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/area/AreaCodec.h"
#include "data/import/ListImport.h"

namespace {

const std::string kData = SORVINDA_NATIONAL_DATA_DIR;
const std::string kTool = SORVINDA_QUERY_TOOL;

void Write(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

double FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? double(st.st_size) : 0;
}

double Seconds(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A program folder holding both lists, with the index saved by a first search.
struct Folder {
    Folder() {
        char pattern[] = "/tmp/sorvinda-one-shot-bench-XXXXXX";
        path = ::mkdtemp(pattern);
        std::system(("mkdir -p '" + path + "/data' && cp '" + kData + "/JIGYOSYO-2020.CSV' '" +
                     path + "/data/JIGYOSYO.CSV'")
                        .c_str());
        listimport::ListInput input;
        listimport::Refusal refusal;
        if (!listimport::ReadInput(kData + "/utf_ken_all-2026-03.zip", input, refusal)) {
            error = "no national lists in " + kData;
            return;
        }
        std::vector<std::string> records;
        areacodec::Error e;
        areacodec::Read(input.bytes, records, e);
        Write(path + "/data/utf_ken_all.csv",
              areacodec::WriteList(std::vector<std::string_view>(records.begin(), records.end())));
        Write(path + "/ten.csv",
              "住所,郵便番号\n東京都千代田区大手町２丁目３－４,1008791\n"
              "北海道札幌市中央区北一条西２丁目,0600001\n京都府京都市中京区烏丸通御池下る虎屋町,\n"
              "大阪府大阪市北区梅田１丁目,5300001\n福岡県福岡市博多区博多駅前２丁目,8120011\n"
              "宮城県仙台市青葉区一番町１丁目,9800811\n愛知県名古屋市中区栄３丁目,4600008\n"
              "広島県広島市中区基町,7300011\n沖縄県那覇市泉崎１丁目,9000021\n"
              "静岡県浜松市中区伝馬町,4300942\n");
        Seconds(Tool("search 東京 銀行"));
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string Tool(const std::string& args) const {
        return kTool + " --data '" + path + "' " + args + " > /dev/null 2>&1";
    }
    std::string path;
    std::string error;
};

Folder& Shared() {
    static Folder folder;
    return folder;
}

void BM_OneShotAgainstCode(benchmark::State& state) {
    const Folder& folder = Shared();
    if (!folder.error.empty()) {
        state.SkipWithError(folder.error.c_str());
        return;
    }
    const std::string code = folder.Tool("code 1008791");
    const std::string search = folder.Tool("search 東京 銀行");
    const std::string address = folder.Tool("search 東京都港区芝公園4丁目");
    const std::string area = folder.Tool("area 1050011");
    const std::string check =
        folder.Tool("check '" + folder.path + "/ten.csv' --address 1 --code 2 --header");
    std::vector<double> codes, searches, addresses, areas, checks;
    for (auto _ : state) {
        codes.push_back(Seconds(code));
        searches.push_back(Seconds(search));
        addresses.push_back(Seconds(address));
        areas.push_back(Seconds(area));
        checks.push_back(Seconds(check));
    }
    const double c = Median(codes);
    state.counters["code_ms"] = c * 1e3;
    state.counters["search_ms"] = Median(searches) * 1e3;
    state.counters["check10_ms"] = Median(checks) * 1e3;
    state.counters["search_per_code"] = Median(searches) / c;
    state.counters["address_per_code"] = Median(addresses) / c;
    state.counters["area_per_code"] = Median(areas) / c;
    state.counters["check10_per_code"] = Median(checks) / c;
    const std::string data = folder.path + "/data/";
    state.counters["index_per_sources"] =
        FileSize(data + "places.idx") /
        (FileSize(data + "JIGYOSYO.CSV") + FileSize(data + "utf_ken_all.csv"));
}

// A whole area list imported by the tool, which makes the saved index again, against the Python
// join alone; the list changes every time (February's, then March's).
void BM_ImportProcessAgainstPython(benchmark::State& state) {
    const Folder& folder = Shared();
    if (!folder.error.empty()) {
        state.SkipWithError(folder.error.c_str());
        return;
    }
    double ours = 0, python = 0;
    int turn = 0;
    for (auto _ : state) {
        const std::string zip =
            kData + (turn++ % 2 == 0 ? "/ken_all-2026-02.zip" : "/ken_all-2026-03.zip");
        ours += Seconds(folder.Tool("import '" + zip + "' --yes"));
        python += Seconds("python3 " SORVINDA_JOIN_REFERENCE " '" + zip + "' > /dev/null");
    }
    state.counters["import_s"] = ours / double(state.iterations());
    state.counters["python_s"] = python / double(state.iterations());
    state.counters["times_faster"] = python / ours;
}

}  // namespace

BENCHMARK(BM_OneShotAgainstCode)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();
BENCHMARK(BM_ImportProcessAgainstPython)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

BENCHMARK_MAIN();
