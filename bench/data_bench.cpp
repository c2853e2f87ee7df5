// Speed and memory of the postal data engine on the national list, each next to the I/O it
// cannot avoid, measured in the same run. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/CommaText.h"
#include "data/SearchProgram.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

namespace {

std::string NationalList() {
    return std::string(SORVINDA_NATIONAL_DATA_DIR) + "/JIGYOSYO-2020.CSV";
}

// A program folder holding a copy of the national list, and the application object.
struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/sorvinda-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        platform::CreateDirectory(dir + "/data");
        source = platform::ReadWholeFile(NationalList());
        platform::WriteWholeFile(dir + "/data/JIGYOSYO.CSV", source);
        app.SetTitle("Sorvinda");
        app.SetExeName(dir + "/Sorvinda");
        // Sizes of the files a build writes, for the floor to write the same bytes.
        SearchProgram program(nullptr);
        names = program.BuildPrefectureFiles();
        for (size_t i = 0, start = 0; i < names.size(); ++i) {
            if (names[i] != '\n') continue;
            const std::string file = dir + "/data/prefectures/" +
                                     platform::Cp932ToUtf8(names.substr(start, i - start)) + ".dat";
            fileSizes.push_back(platform::ReadWholeFile(file).size());
            start = i + 1;
        }
    }
    ~Fixture() { platform::RemoveTree(dir); }

    platform::TApplication app;
    std::string dir;
    std::string source;
    std::string names;
    std::vector<size_t> fileSizes;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

std::string ReadRaw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t used = 0;
    while (used < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    return bytes;
}

void BM_Startup(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        SearchProgram program(nullptr);
        benchmark::DoNotOptimize(program.BuildPrefectureFiles());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.source.size()));
}

// Read the source, write the same bytes into one new file per prefecture, remove them again.
void BM_StartupIoFloor(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string folder = f.dir + "/floor";
    std::string block(f.source.size(), 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadRaw(f.dir + "/data/JIGYOSYO.CSV"));
        ::mkdir(folder.c_str(), 0755);
        for (size_t i = 0; i < f.fileSizes.size(); ++i) {
            const std::string path = folder + "/" + std::to_string(i) + ".dat";
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            benchmark::DoNotOptimize(::write(fd, block.data(), f.fileSizes[i]));
            ::close(fd);
        }
        platform::RemoveTree(folder);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.source.size()));
}

struct Loaded {
    Loaded() : program(nullptr) { program.BuildPrefectureFiles(); }
    SearchProgram program;
};

Loaded& SharedProgram() {
    Shared();
    static Loaded loaded;
    return loaded;
}

const std::string kTokyo = "\x93\x8C\x8B\x9E\x93\x73";  // 東京都
const std::string kEightOffices = "0368560";
const std::string kInNoRange = "0000000";

// The files a code search has to read: those whose range holds the code.
std::vector<std::string> CandidateFiles(const std::string& code) {
    Loaded& l = SharedProgram();
    std::vector<std::string> files;
    LineFields fields;
    for (int i = 0; i < l.program.RangeIndex().Count(); ++i) {
        fields.Reset(l.program.RangeIndex().Strings(i));
        if (code < fields[0] || code > fields[1]) continue;
        files.push_back(l.program.BaseDir() + "/data/prefectures/" +
                        platform::Cp932ToUtf8(fields[2]) + ".dat");
    }
    return files;
}

void BM_ListCitiesTokyo(benchmark::State& state) {
    Loaded& l = SharedProgram();
    for (auto _ : state) benchmark::DoNotOptimize(l.program.ListCities(kTokyo));
}

void BM_ListCitiesTokyoReadFloor(benchmark::State& state) {
    Loaded& l = SharedProgram();
    const std::string file = l.program.BaseDir() + "/data/prefectures/東京都.dat";
    for (auto _ : state) benchmark::DoNotOptimize(ReadRaw(file));
}

// Reading the same file as lines: the read plus finding every line break.
void BM_ListCitiesTokyoLineFloor(benchmark::State& state) {
    Loaded& l = SharedProgram();
    const std::string file = l.program.BaseDir() + "/data/prefectures/東京都.dat";
    TStringList lines;
    for (auto _ : state) {
        lines.LoadFromFile(file);
        benchmark::DoNotOptimize(lines.Count());
    }
}

void BM_FindByPostalCodeEightOffices(benchmark::State& state) {
    Loaded& l = SharedProgram();
    for (auto _ : state) benchmark::DoNotOptimize(l.program.FindByPostalCode(kEightOffices));
}

void BM_FindByPostalCodeEightOfficesReadFloor(benchmark::State& state) {
    const std::vector<std::string> files = CandidateFiles(kEightOffices);
    state.counters["files"] = static_cast<double>(files.size());
    for (auto _ : state) {
        for (const std::string& file : files) benchmark::DoNotOptimize(ReadRaw(file));
    }
}

void BM_FindByPostalCodeInNoRange(benchmark::State& state) {
    Loaded& l = SharedProgram();
    state.counters["files"] = static_cast<double>(CandidateFiles(kInNoRange).size());
    for (auto _ : state) benchmark::DoNotOptimize(l.program.FindByPostalCode(kInNoRange));
}

BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StartupIoFloor)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ListCitiesTokyo)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ListCitiesTokyoReadFloor)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ListCitiesTokyoLineFloor)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FindByPostalCodeEightOffices)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FindByPostalCodeEightOfficesReadFloor)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FindByPostalCodeInNoRange)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Collects the time per iteration of each benchmark for the ratios.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // The median of the repetitions: the machine is shared, and one slow repetition
        // should not decide a ratio.
        for (const Run& r : runs) {
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if ((single || median) && !r.error_occurred) {
                seconds[r.run_name.function_name] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            }
        }
    }
    std::map<std::string, double> seconds;
};

// Peak resident memory of a command, in KiB, as GNU time reports it. (The rusage of a child
// spawned from this process would include the parent's pages it started with.)
long PeakKiB(const std::string& command) {
    const std::string report = "/tmp/sorvinda-bench-peak.txt";
    const std::string line =
        "/usr/bin/time -f %M -o " + report + " " + command + " >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0) return -1;
    long kib = -1;
    if (FILE* f = std::fopen(report.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &kib) != 1) kib = -1;
        std::fclose(f);
    }
    std::remove(report.c_str());
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto ratio = [&](const char* work, const char* floor) {
        const auto w = reporter.seconds.find(work), f = reporter.seconds.find(floor);
        if (w == reporter.seconds.end() || f == reporter.seconds.end()) return;
        std::printf("%-36s %10.1f us  floor %10.1f us  ratio %.2f (limit 2.00)\n", work,
                    w->second * 1e6, f->second * 1e6, w->second / f->second);
    };
    std::printf("\n");
    ratio("BM_Startup", "BM_StartupIoFloor");
    ratio("BM_ListCitiesTokyo", "BM_ListCitiesTokyoReadFloor");
    ratio("BM_FindByPostalCodeEightOffices", "BM_FindByPostalCodeEightOfficesReadFloor");
    std::printf("(reading Tokyo's file as lines alone takes %.2f of its raw read)\n",
                reporter.seconds["BM_ListCitiesTokyoLineFloor"] /
                    reporter.seconds["BM_ListCitiesTokyoReadFloor"]);
    if (const auto n = reporter.seconds.find("BM_FindByPostalCodeInNoRange");
        n != reporter.seconds.end()) {
        std::printf("%-36s %10.1f us  (reads no file)\n", "BM_FindByPostalCodeInNoRange",
                    n->second * 1e6);
    }

    // Memory of the start-up work as a whole process, above the same process doing nothing.
    const std::string tool = SORVINDA_QUERY_TOOL;
    const Fixture& f = Shared();
    const long baseline = PeakKiB(tool + " --help");
    const long peak = PeakKiB(tool + " --data " + f.dir + " prepare");
    const double sourceKiB = static_cast<double>(f.source.size()) / 1024.0;
    std::printf("%-36s peak %ld KiB, baseline %ld KiB, source %.0f KiB: ratio %.2f (limit 3.00)\n",
                "sorvinda-query prepare", peak, baseline, sourceKiB,
                static_cast<double>(peak - baseline) / sourceKiB);
    benchmark::Shutdown();
    return 0;
}
