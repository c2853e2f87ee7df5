// Speed and memory of the postal data engine on the national list, each next to the I/O it
// cannot avoid, measured in the same run. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/ByteScan.h"
#include "data/NameList.h"
#include "data/PrefectureFile.h"
#include "data/SearchProgram.h"
#include "data/SourceRecords.h"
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
        for (const std::string_view name : ListItems(names)) {
            const std::string file =
                dir + "/data/prefectures/" + platform::Cp932ToUtf8(name) + ".dat";
            fileSizes.push_back(platform::ReadWholeFile(file).size());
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
    for (const CodeRange& range : l.program.Ranges()) {
        if (code < range.minimum || code > range.maximum) continue;
        files.push_back(l.program.BaseDir() + "/data/prefectures/" +
                        platform::Cp932ToUtf8(range.prefecture) + ".dat");
    }
    return files;
}

std::string TokyoFile() {
    return SharedProgram().program.BaseDir() + "/data/prefectures/東京都.dat";
}

// Gives the file another modification time, so that the next lookup must read it again.
void Touch(const std::string& path) {
    static long long second = 1000000000;
    const timespec times[2] = {{static_cast<time_t>(++second), 0},
                               {static_cast<time_t>(second), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A lookup that finds its file as it read it last time.
void BM_ListCitiesTokyo(benchmark::State& state) {
    Loaded& l = SharedProgram();
    for (auto _ : state) benchmark::DoNotOptimize(l.program.ListCities(kTokyo));
}

// Raw reads of the files a lookup read, each timed right after the lookup: the two are then
// measured in the same state of a shared machine, with the same buffers about. Reports the
// mean read and the ratio of the lookups to the reads.
class InterleavedFloor {
  public:
    explicit InterleavedFloor(std::vector<std::string> files) : files_(std::move(files)) {}
    // Times the reads after a lookup that took `work` seconds.
    void After(double work) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& file : files_) benchmark::DoNotOptimize(ReadRaw(file));
        work_ += work;
        floor_ += Seconds(start);
        ++rounds_;
    }
    void Report(benchmark::State& state) const {
        if (rounds_ == 0 || floor_ <= 0) return;
        state.counters["floor_us"] = floor_ * 1e6 / static_cast<double>(rounds_);
        state.counters["ratio"] = work_ / floor_;
    }

  private:
    std::vector<std::string> files_;
    double work_ = 0, floor_ = 0;
    long rounds_ = 0;
};

// A lookup whose file has changed since: read, cut into lines and fields, walked.
void BM_ListCitiesTokyoChanged(benchmark::State& state) {
    Loaded& l = SharedProgram();
    const std::string file = TokyoFile();
    InterleavedFloor floor({file});
    for (auto _ : state) {
        Touch(file);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(l.program.ListCities(kTokyo));
        const double work = Seconds(start);
        state.SetIterationTime(work);
        floor.After(work);
    }
    floor.Report(state);
}

void BM_TokyoReadFloor(benchmark::State& state) {
    const std::string file = TokyoFile();
    for (auto _ : state) benchmark::DoNotOptimize(ReadRaw(file));
}

const std::string kChiyoda = "\x90\xE7\x91\xE3\x93\x63\x8B\xE6";  // 千代田区

// The entries of 千代田区 from Tokyo's file, loaded and unchanged.
void BM_ListEntriesChiyoda(benchmark::State& state) {
    Loaded& l = SharedProgram();
    l.program.ListCities(kTokyo);
    state.counters["bytes"] = static_cast<double>(l.program.ListEntries(kChiyoda).size());
    for (auto _ : state) benchmark::DoNotOptimize(l.program.ListEntries(kChiyoda));
}

// The same on a file just read: the first lookup after a change.
void BM_ListEntriesChiyodaChanged(benchmark::State& state) {
    const std::string text = SharedProgram().program.PrefectureLines().Text();
    for (auto _ : state) {
        PrefectureFile file{std::string_view(text)};
        file.Cities();  // as ListCities leaves it
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(file.Entries(kChiyoda));
        state.SetIterationTime(Seconds(start));
    }
}

// The entry in the middle of Tokyo's file.
struct MiddleEntry {
    MiddleEntry() {
        Loaded& l = SharedProgram();
        l.program.ListCities(kTokyo);
        const TStringList lines = l.program.PrefectureLines();
        LineFields fields;
        fields.Reset(lines[static_cast<size_t>(lines.Count() / 2)]);
        code = fields[0];
        city = fields[1];
        entry = fields[2];
        text = ReadRaw(TokyoFile());
    }
    std::string code, city, entry, text;
};

MiddleEntry& Middle() {
    static MiddleEntry middle;
    return middle;
}

// FindPostalCode on the file as ListCities left it, asked for the first time: a walk over the
// lines of its city.
void BM_FindPostalCodeMiddleFirst(benchmark::State& state) {
    MiddleEntry& m = Middle();
    for (auto _ : state) {
        PrefectureFile file{std::string_view(m.text)};
        file.Cities();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(file.CodeOf(m.city, m.entry));
        state.SetIterationTime(Seconds(start));
    }
}

// Asked again and again, as a batch does.
void BM_FindPostalCodeMiddleRepeated(benchmark::State& state) {
    MiddleEntry& m = Middle();
    Loaded& l = SharedProgram();
    l.program.ListCities(kTokyo);
    if (l.program.FindPostalCode(m.city, m.entry) != m.code) state.SkipWithError("wrong code");
    for (auto _ : state) benchmark::DoNotOptimize(l.program.FindPostalCode(m.city, m.entry));
}

// One pass over the bytes of the file up to the matching line.
void BM_FindPostalCodeMiddlePassFloor(benchmark::State& state) {
    MiddleEntry& m = Middle();
    const std::string line = m.code + "," + m.city + "," + m.entry + "\r\n";
    for (auto _ : state) benchmark::DoNotOptimize(m.text.find(line));
}

void BM_FindByPostalCodeEightOffices(benchmark::State& state) {
    Loaded& l = SharedProgram();
    for (auto _ : state) benchmark::DoNotOptimize(l.program.FindByPostalCode(kEightOffices));
}

// Every candidate file changed since it was read.
void BM_FindByPostalCodeEightOfficesChanged(benchmark::State& state) {
    Loaded& l = SharedProgram();
    const std::vector<std::string> files = CandidateFiles(kEightOffices);
    InterleavedFloor floor(files);
    for (auto _ : state) {
        for (const std::string& file : files) Touch(file);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(l.program.FindByPostalCode(kEightOffices));
        const double work = Seconds(start);
        state.SetIterationTime(work);
        floor.After(work);
    }
    floor.Report(state);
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

// Whole processes ------------------------------------------------------------------------

struct Usage {
    double wall = 0;
    double cpu = 0;  // user and system time of the process
};

// Runs a command with stdin and stdout redirected, as a shell would, and waits for it.
Usage Run(const std::vector<std::string>& argv, const std::string& in, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    Usage usage;
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        struct rusage ru {};
        ::wait4(pid, &status, 0, &ru);
        usage.wall = Seconds(start);
        usage.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                    static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    }
    posix_spawn_file_actions_destroy(&actions);
    return usage;
}

struct Command {
    std::vector<std::string> argv;
    std::string in = "/dev/null";
    std::string out = "/dev/null";
};

// Runs a work and its floor alternately, each first every other time, so that both meet the
// same moments of a shared machine. The time is the work's; the counters give the floor's and
// the ratios of the sums (wall and processor time).
void Paired(benchmark::State& state, const Command& work, const Command& floor) {
    Usage w, f;
    bool workFirst = true;
    for (auto _ : state) {
        Usage a, b;
        if (workFirst) {
            a = Run(work.argv, work.in, work.out);
            b = Run(floor.argv, floor.in, floor.out);
        } else {
            b = Run(floor.argv, floor.in, floor.out);
            a = Run(work.argv, work.in, work.out);
        }
        workFirst = !workFirst;
        state.SetIterationTime(a.wall);
        w.wall += a.wall;
        w.cpu += a.cpu;
        f.wall += b.wall;
        f.cpu += b.cpu;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = f.wall / n * 1e3;
    state.counters["cpu_ms"] = w.cpu / n * 1e3;
    state.counters["floor_cpu_ms"] = f.cpu / n * 1e3;
    state.counters["ratio"] = w.wall / f.wall;
    state.counters["cpu_ratio"] = w.cpu / f.cpu;
}

const std::string kTool = SORVINDA_QUERY_TOOL;

void BM_PrepareVsCp(benchmark::State& state) {
    Fixture& f = Shared();
    Paired(state, {{kTool, "--data", f.dir, "prepare"}},
           {{"cp", f.dir + "/data/JIGYOSYO.CSV", f.dir + "/copy.csv"}});
}

// A list 16 times as long: each prefecture's records 16 times over, the copies with other codes.
struct LargeList {
    LargeList() {
        char pattern[] = "/tmp/sorvinda-bench16-XXXXXX";
        dir = ::mkdtemp(pattern);
        platform::CreateDirectory(dir + "/data");
        const std::string& source = Shared().source;
        std::vector<std::string_view> lines = ListItems(source);
        std::string out;
        out.reserve(source.size() * 16);
        for (size_t begin = 0; begin < lines.size();) {
            // The national list holds each prefecture in one run; its fields hold no comma.
            const auto prefecture = [&](size_t i) {
                size_t p = 0;
                for (int c = 0; c < 3; ++c) p = lines[i].find(',', p) + 1;
                return lines[i].substr(p, lines[i].find(',', p) - p);
            };
            size_t end = begin;
            while (end < lines.size() && prefecture(end) == prefecture(begin)) ++end;
            for (long copy = 0; copy < 16; ++copy) {
                for (size_t i = begin; i < end; ++i) {
                    std::string line(lines[i]);
                    size_t p = 0;
                    for (int c = 0; c < 7; ++c) p = line.find(',', p) + 1;
                    const long code = std::strtol(line.c_str() + p + 1, nullptr, 10);
                    char digits[16];
                    std::snprintf(digits, sizeof digits, "%07ld",
                                  (code + copy * 1000003) % 10000000);
                    line.replace(p + 1, 7, digits);
                    out.append(line).append("\r\n");
                }
            }
            begin = end;
        }
        platform::WriteWholeFile(dir + "/data/JIGYOSYO.CSV", out);
        bytes = out.size();
    }
    ~LargeList() { platform::RemoveTree(dir); }
    std::string dir;
    size_t bytes = 0;
};

LargeList& Large() {
    static LargeList large;
    return large;
}

void BM_Prepare16VsCp(benchmark::State& state) {
    LargeList& l = Large();
    Paired(state, {{kTool, "--data", l.dir, "prepare"}},
           {{"cp", l.dir + "/data/JIGYOSYO.CSV", l.dir + "/copy.csv"}});
    state.counters["list_MB"] = static_cast<double>(l.bytes) / 1e6;
}

// Every query the national list allows, and the reference's answers to them.
struct Queries {
    Queries() {
        Fixture& f = Shared();
        SourceRecords records;
        std::set<std::vector<std::string>> seen;
        std::vector<std::vector<std::string>> byKind[4];
        bytescan::ForEachLine(f.source, [&](std::string_view line) {
            records.Take(line);
            const SourceRecord& r = records.Record();
            const std::vector<std::vector<std::string>> asked = {
                {"code", std::string(r.code)},
                {"cities", std::string(r.prefecture)},
                {"entries", std::string(r.prefecture), std::string(r.city)},
                {"find", std::string(r.prefecture), std::string(r.city), std::string(r.entry)}};
            for (size_t k = 0; k < asked.size(); ++k) {
                if (seen.insert(asked[k]).second) byKind[k].push_back(asked[k]);
            }
            return true;
        });
        std::string text;
        for (const auto& kind : byKind) {
            for (const auto& q : kind) {
                for (size_t i = 0; i < q.size(); ++i) {
                    text.append(i == 0 ? q[i] : "\t" + platform::Cp932ToUtf8(q[i]));
                }
                text.push_back('\n');
                ++count;
            }
        }
        file = f.dir + "/queries.tsv";
        platform::WriteWholeFile(file, text);
        Run({kTool, "--data", f.dir, "batch"}, file, f.dir + "/tool.out");
        Run({"python3", kReference, f.dir}, file, f.dir + "/reference.out");
        const std::string tool = platform::ReadWholeFile(f.dir + "/tool.out");
        same = !tool.empty() && tool == platform::ReadWholeFile(f.dir + "/reference.out");
    }
    static constexpr const char* kReference = SORVINDA_BATCH_REFERENCE;
    std::string file;
    size_t count = 0;
    bool same = false;
};

void BM_BatchVsPython(benchmark::State& state) {
    Fixture& f = Shared();
    static Queries queries;
    if (!queries.same) {
        state.SkipWithError("the query tool and the reference answer differently");
        return;
    }
    Paired(state, {{kTool, "--data", f.dir, "batch"}, queries.file, f.dir + "/tool.out"},
           {{"python3", Queries::kReference, f.dir}, queries.file, f.dir + "/reference.out"});
    state.counters["queries"] = static_cast<double>(queries.count);
}

template <typename Setup>
void InProcess(benchmark::internal::Benchmark* b, Setup setup) {
    setup(b->Repetitions(5)->ReportAggregatesOnly(true));
}

const auto kMs = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
const auto kUs = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); };
// Each iteration prepares more than it times: a fixed count keeps the run short.
const auto kUsManual = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);
};
const auto kProcesses = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Repetitions(3);
};

#define IN_PROCESS(name, setup) BENCHMARK(name)->Apply([](auto* b) { InProcess(b, setup); })

IN_PROCESS(BM_Startup, kMs);
IN_PROCESS(BM_StartupIoFloor, kMs);
IN_PROCESS(BM_ListCitiesTokyo, kUs);
IN_PROCESS(BM_ListCitiesTokyoChanged, kUsManual);
IN_PROCESS(BM_TokyoReadFloor, kUs);
IN_PROCESS(BM_ListEntriesChiyoda, kUs);
IN_PROCESS(BM_ListEntriesChiyodaChanged, kUsManual);
IN_PROCESS(BM_FindPostalCodeMiddleFirst, kUsManual);
IN_PROCESS(BM_FindPostalCodeMiddleRepeated, kUs);
IN_PROCESS(BM_FindPostalCodeMiddlePassFloor, kUs);
IN_PROCESS(BM_FindByPostalCodeEightOffices, kUs);
IN_PROCESS(BM_FindByPostalCodeEightOfficesChanged, kUsManual);
IN_PROCESS(BM_FindByPostalCodeEightOfficesReadFloor, kUs);
IN_PROCESS(BM_FindByPostalCodeInNoRange, kUs);
BENCHMARK(BM_PrepareVsCp)->Apply(kProcesses);
BENCHMARK(BM_Prepare16VsCp)->Apply(kProcesses);
BENCHMARK(BM_BatchVsPython)->Apply(kProcesses);

// Collects the time per iteration and the counters of each benchmark for the ratios.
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
                const std::string name = r.run_name.function_name;
                seconds[name] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
                for (const auto& [key, counter] : r.counters) counters[name][key] = counter.value;
            }
        }
    }
    std::map<std::string, double> seconds;
    std::map<std::string, std::map<std::string, double>> counters;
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

    std::printf("\n%-42s %12s %12s %8s %s\n", "work", "work", "floor", "ratio", "goal");
    const auto ratio = [&](const char* work, const char* floor, const char* goal) {
        const auto w = reporter.seconds.find(work), f = reporter.seconds.find(floor);
        if (w == reporter.seconds.end() || f == reporter.seconds.end()) return;
        std::printf("%-42s %9.1f us %9.1f us %8.2f %s\n", work, w->second * 1e6, f->second * 1e6,
                    w->second / f->second, goal);
    };
    ratio("BM_Startup", "BM_StartupIoFloor", "(in-process build next to its file I/O)");
    ratio("BM_ListCitiesTokyo", "BM_TokyoReadFloor", "<= 2 x raw read");
    ratio("BM_ListCitiesTokyoChanged", "BM_TokyoReadFloor", "<= 2 x raw read");
    ratio("BM_ListEntriesChiyoda", "BM_TokyoReadFloor", "<= 2 x raw read");
    ratio("BM_ListEntriesChiyodaChanged", "BM_TokyoReadFloor", "<= 2 x raw read");
    ratio("BM_FindPostalCodeMiddleFirst", "BM_FindPostalCodeMiddlePassFloor", "<= 3 x pass");
    ratio("BM_FindPostalCodeMiddleRepeated", "BM_FindPostalCodeMiddlePassFloor", "<= 3 x pass");
    ratio("BM_FindByPostalCodeEightOffices", "BM_FindByPostalCodeEightOfficesReadFloor",
          "<= 2 x raw reads");
    ratio("BM_FindByPostalCodeEightOfficesChanged", "BM_FindByPostalCodeEightOfficesReadFloor",
          "<= 2 x raw reads");
    // The lookups after a change against raw reads timed in the same rounds: the median of the
    // repetitions' ratios.
    const auto interleaved = [&](const char* work, const char* goal) {
        const auto c = reporter.counters.find(work);
        if (c == reporter.counters.end() || c->second.count("ratio") == 0) return;
        std::printf("%-42s %9.1f us %9.1f us %8.2f %s (raw reads interleaved)\n", work,
                    reporter.seconds[work] * 1e6, c->second["floor_us"], c->second["ratio"], goal);
    };
    interleaved("BM_ListCitiesTokyoChanged", "<= 2 x raw read");
    interleaved("BM_FindByPostalCodeEightOfficesChanged", "<= 2 x raw reads");

    const auto paired = [&](const char* name, const char* floor, const char* goal, bool faster) {
        const auto c = reporter.counters.find(name);
        if (c == reporter.counters.end()) return;
        auto& k = c->second;
        const double work = reporter.seconds[name];
        std::printf("%-42s %9.1f ms %9.1f ms %8.2f %s (%s; processor time %.1f / %.1f ms)\n", name,
                    work * 1e3, k["floor_ms"], faster ? 1.0 / k["ratio"] : k["ratio"], goal, floor,
                    k["cpu_ms"], k["floor_cpu_ms"]);
    };
    paired("BM_PrepareVsCp", "cp of the list", "<= 1.6", false);
    paired("BM_Prepare16VsCp", "cp of the 16x list", "<= 2.5", false);
    paired("BM_BatchVsPython", "python over dicts", ">= 3 times faster", true);

    // Memory of the start-up work as a whole process, above the same process doing nothing.
    const Fixture& f = Shared();
    const long baseline = PeakKiB(kTool + " --help");
    const long peak = PeakKiB(kTool + " --data " + f.dir + " prepare");
    const double sourceKiB = static_cast<double>(f.source.size()) / 1024.0;
    std::printf("%-42s peak %ld KiB, baseline %ld KiB, source %.0f KiB: ratio %.2f <= 2\n",
                "sorvinda-query prepare", peak, baseline, sourceKiB,
                static_cast<double>(peak - baseline) / sourceKiB);
    benchmark::Shutdown();
    return 0;
}
