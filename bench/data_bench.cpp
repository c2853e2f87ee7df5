// Speed and memory of the postal data engine on the national list: every lookup as a person
// meets it, and whole processes next to what they are measured against in the same run. Prints
// the figures and their goals at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ThreadCpu.h"
#include "data/office/ByteScan.h"
#include "data/office/NameList.h"
#include "data/office/SearchProgram.h"
#include "data/office/SourceRecords.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "ui/ExceptionDialog.h"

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
    }
    ~Fixture() { platform::RemoveTree(dir); }

    platform::TApplication app;
    ExceptionDialog dialog;
    std::string dir;
    std::string source;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

struct Loaded {
    Loaded() : program(Shared().dialog, nullptr) { program.BuildPrefectureFiles(); }
    SearchProgram program;
};

Loaded& SharedProgram() {
    Shared();
    static Loaded loaded;
    return loaded;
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

// The lookups a person can make on the national list: the cities of every prefecture, the
// entries of every city, and the code of every 7th entry and the offices of every 7th code (a
// stride keeps a run short; the list's order spreads them over every prefecture).
struct Lookup {
    enum Kind { cities, entries, find, offices } kind;
    AnsiString prefecture, city, entry, code;
};

std::vector<Lookup> EveryLookup() {
    const Fixture& f = Shared();
    std::vector<Lookup> lookups;
    std::set<AnsiString> prefectures;
    std::set<std::pair<AnsiString, AnsiString>> cities;
    SourceRecords records;
    size_t n = 0;
    bytescan::ForEachLine(f.source, [&](std::string_view line) {
        records.Take(line);
        const SourceRecord& r = records.Record();
        const AnsiString prefecture(r.prefecture), city(r.city);
        if (prefectures.insert(prefecture).second) {
            lookups.push_back({Lookup::cities, prefecture, {}, {}, {}});
        }
        if (cities.insert({prefecture, city}).second) {
            lookups.push_back({Lookup::entries, prefecture, city, {}, {}});
        }
        if (n % 7 == 0) lookups.push_back({Lookup::find, prefecture, city, r.Entry(), {}});
        if (n % 7 == 3) lookups.push_back({Lookup::offices, {}, {}, {}, AnsiString(r.code)});
        ++n;
        return true;
    });
    return lookups;
}

std::string FileOf(const AnsiString& prefecture) {
    return SharedProgram().program.Places().workFolder + "/" +
           *SearchProgram::PrefectureFileName(prefecture);
}

// Every lookup once, timed alone. With `changed`, the files it reads were changed just before:
// ListCities and FindByPostalCode read them again; ListEntries and FindPostalCode come right
// after the ListCities that read the file again, as in the window. Reports the 99th
// percentile and the slowest, over all and by kind, in microseconds.
void EveryLookupTimed(benchmark::State& state, bool changed) {
    Loaded& l = SharedProgram();
    static const std::vector<Lookup> lookups = EveryLookup();
    std::vector<double> all, cpu;
    std::vector<double> byKind[4];
    for (auto _ : state) {
        all.clear();
        cpu.clear();
        for (auto& k : byKind) k.clear();
        for (const Lookup& q : lookups) {
            if (q.kind == Lookup::offices) {
                if (changed) {
                    for (const CodeRange& range : l.program.Ranges()) {
                        if (q.code >= range.minimum && q.code <= range.maximum) {
                            Touch(FileOf(range.prefecture));
                        }
                    }
                }
            } else {
                if (changed) Touch(FileOf(q.prefecture));
                if (q.kind != Lookup::cities) l.program.ListCities(q.prefecture);
            }
            const double cpuStart = ThreadCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            switch (q.kind) {
                case Lookup::cities:
                    benchmark::DoNotOptimize(l.program.ListCities(q.prefecture));
                    break;
                case Lookup::entries:
                    benchmark::DoNotOptimize(l.program.ListEntries(q.city));
                    break;
                case Lookup::find:
                    benchmark::DoNotOptimize(l.program.FindPostalCode(q.city, q.entry));
                    break;
                case Lookup::offices:
                    benchmark::DoNotOptimize(l.program.FindByPostalCode(q.code));
                    break;
            }
            const double took = Seconds(start);
            cpu.push_back(ThreadCpuSeconds() - cpuStart);
            all.push_back(took);
            byKind[q.kind].push_back(took);
        }
    }
    const auto percentile = [](std::vector<double> v, double p) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))] *
               1e6;
    };
    state.counters["lookups"] = static_cast<double>(all.size());
    state.counters["p99_us"] = percentile(all, 0.99);
    state.counters["max_us"] = percentile(all, 1.0);
    state.counters["cpu_p99_us"] = percentile(cpu, 0.99);
    const char* names[] = {"cities_p99_us", "entries_p99_us", "find_p99_us", "code_p99_us"};
    for (int k = 0; k < 4; ++k) state.counters[names[k]] = percentile(byKind[k], 0.99);
}

void BM_EveryLookupFileChanged(benchmark::State& state) {
    EveryLookupTimed(state, true);
}

void BM_EveryLookupFileUnchanged(benchmark::State& state) {
    EveryLookupTimed(state, false);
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
                {"find", std::string(r.prefecture), std::string(r.city), r.Entry()}};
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

const auto kProcesses = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Repetitions(3);
};

BENCHMARK(BM_EveryLookupFileChanged)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EveryLookupFileUnchanged)->Unit(benchmark::kMillisecond)->Iterations(1);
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

    std::printf("\n");
    const auto lookups = [&](const char* name, double goal) {
        const auto c = reporter.counters.find(name);
        if (c == reporter.counters.end()) return;
        auto& k = c->second;
        std::printf(
            "%-42s p99 %7.1f us (max %.1f; cities %.1f, entries %.1f, find %.1f, code %.1f; "
            "processor time p99 %.1f) over %.0f lookups, goal p99 <= %.0f us\n",
            name, k["p99_us"], k["max_us"], k["cities_p99_us"], k["entries_p99_us"],
            k["find_p99_us"], k["code_p99_us"], k["cpu_p99_us"], k["lookups"], goal);
    };
    lookups("BM_EveryLookupFileChanged", 1000);
    lookups("BM_EveryLookupFileUnchanged", 200);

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
    paired("BM_Prepare16VsCp", "cp of the 16x list", "(for the growth below)", false);
    paired("BM_BatchVsPython", "python over dicts", ">= 3 times faster", true);
    // Growth: the cost per megabyte of the list at 16 times against at 1 time.
    const auto one = reporter.counters.find("BM_PrepareVsCp");
    const auto sixteen = reporter.counters.find("BM_Prepare16VsCp");
    if (one != reporter.counters.end() && sixteen != reporter.counters.end()) {
        const double perMb1 = reporter.seconds["BM_PrepareVsCp"] /
                              (static_cast<double>(Shared().source.size()) / 1e6);
        const double perMb16 = reporter.seconds["BM_Prepare16VsCp"] / sixteen->second["list_MB"];
        std::printf("%-42s %9.2f ms/MB %9.2f ms/MB %8.2f <= 1.3 (16 times against 1 time)\n",
                    "prepare per MB of the list", perMb16 * 1e3, perMb1 * 1e3, perMb16 / perMb1);
    }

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
