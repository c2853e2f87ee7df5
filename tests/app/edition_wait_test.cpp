// The wait for the version checker's verdict leaves the processor to others while it waits.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "edition/EditionCheck.h"
#include "platform/Application.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;

class CountingApplication final : public platform::TApplication {
  public:
    void ProcessMessages() override { ++pumps; }
    int pumps = 0;
};

double ProcessSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(EditionWait, AWaitingCheckerCostsLittleProcessorTime) {
    apptest::TempDir root;
    const std::string folder = root / "sorvinda_2";
    CountingApplication application;
    const struct {
        const char* name;
        bool answers;  // makes the marker at the end instead of ending without answer
        Verdict expected;
    } cases[] = {{"ends without answering", false, Verdict::carryOn},
                 {"announces an update", true, Verdict::updateComing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::MakeDirs(folder);
        application.pumps = 0;
        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = ProcessSeconds();
        const Verdict verdict = WaitForVerdict(folder, folder + "/update", [&] {
            if (std::chrono::steady_clock::now() - start < 1s) return true;
            if (c.answers) apptest::MakeDirs(folder + "/update");
            return false;
        });
        const double cpu = ProcessSeconds() - cpuBefore;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(verdict, c.expected);
        EXPECT_EQ(apptest::Exists(folder), c.answers);
        // A busy wait costs as much processor time as it waits.
        EXPECT_LT(cpu, wall / 4) << cpu << " s of processor time in " << wall << " s";
        // A busy wait also turns the loop as fast as it can, however little processor time
        // a loaded machine gives it; a paused one about every 5 ms, never over 10 ms.
        EXPECT_LT(application.pumps, 1000 * wall) << application.pumps << " turns";
        EXPECT_GE(application.pumps, 50);
        ::rmdir((folder + "/update").c_str());
        ::rmdir(folder.c_str());
    }
}

}  // namespace
