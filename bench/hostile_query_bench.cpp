// Hostile query text: how long it takes to learn that Shift-JIS cannot hold a 1 MB term, by the
// general conversion with its round trip (what the tool did) and by the form that stops at the
// first character the code page lacks (what it does now). Compare the two in one run. Then many
// short terms over the national list: ten thousand times "あ" against "あ" once, as a ratio
// measured in one run, and a query line of 4 MiB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "data/office/TStringList.h"
#include "data/search/NameSearch.h"
#include "data/search/OfficeNames.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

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

const OfficeNames& National() {
    static const std::unique_ptr<OfficeNames> index = [] {
        TStringList list;
        list.LoadFromBytes(platform::ReadWholeFile(std::string(SORVINDA_NATIONAL_DATA_DIR) +
                                                   "/JIGYOSYO-2020.CSV"));
        return std::make_unique<OfficeNames>(std::move(list));
    }();
    return *index;
}

std::string Repeated(const std::string& term, std::size_t bytes) {
    std::string query;
    while (query.size() < bytes) query += term + " ";
    return query;
}

double SecondsToFind(const std::string& query, int times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) {
        benchmark::DoNotOptimize(National().Find(ParseNameQuery(query)));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same search typed once and ten thousand times over, timed in turn in one run: the ratio
// is the figure (at most 3).
void BM_TenThousandTermsAgainstOne(benchmark::State& state) {
    const std::string one = "あ";
    std::string many;
    for (int i = 0; i < 10000; ++i) many += "あ ";
    National();
    double oneSeconds = 0, manySeconds = 0;
    for (auto _ : state) {
        oneSeconds += SecondsToFind(one, 5);
        manySeconds += SecondsToFind(many, 5);
    }
    state.counters["one_ms"] = oneSeconds * 1e3 / (5.0 * double(state.iterations()));
    state.counters["many_ms"] = manySeconds * 1e3 / (5.0 * double(state.iterations()));
    state.counters["ratio"] = manySeconds / oneSeconds;
}

// A query line as long as a batch reads ahead: one short term over and over, and distinct short
// terms (every pair of two kana) that hold one another in no order.
void BM_FourMiBLineOfOneTerm(benchmark::State& state) {
    const std::string query = Repeated("あ", std::size_t{4} << 20);
    National();
    for (auto _ : state) benchmark::DoNotOptimize(National().Find(ParseNameQuery(query)));
}

void BM_FourMiBLineOfDistinctTerms(benchmark::State& state) {
    const auto kana = [](std::string& out, unsigned index) {
        const char32_t c = 0x3042 + index % 0x51;  // あ to ん
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    };
    std::string query;
    for (unsigned i = 0; query.size() < (std::size_t{4} << 20); ++i) {
        kana(query, i / (0x51 * 0x51));
        kana(query, i / 0x51);
        kana(query, i);
        query += ' ';
    }
    National();
    for (auto _ : state) benchmark::DoNotOptimize(National().Find(ParseNameQuery(query)));
}

}  // namespace

BENCHMARK(BM_TenThousandTermsAgainstOne)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FourMiBLineOfOneTerm)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FourMiBLineOfDistinctTerms)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LackingTermByFullConversion)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LackingTermByExactForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KanaTermByExactForm)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
