#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/SafeReplace.h"
#include "test_support.h"

using testing_support::Exists;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

using platform::ReplaceStep;

// The steps of a replacement whose previous file takes a second name.
const std::vector<ReplaceStep> kSteps = {
    ReplaceStep::makeFolder, ReplaceStep::createTemp, ReplaceStep::write,     ReplaceStep::sync,
    ReplaceStep::linkBackup, ReplaceStep::rename,     ReplaceStep::keepBackup};

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(SafeReplaceTest, ReplacesKeepsTheLastPreviousFileAndLeavesNothingElse) {
    TempDir dir;
    const std::string list = dir / "JIGYOSYO.CSV";
    WriteFile(list, "first\r\n");
    std::vector<ReplaceStep> seen;
    std::string error;
    platform::ReplaceReport report;
    ASSERT_TRUE(platform::ReplaceFile(
        list, "second\r\n", error,
        [&](ReplaceStep step) {
            seen.push_back(step);
            return 0;
        },
        &report))
        << error;
    EXPECT_EQ(seen, kSteps);
    EXPECT_TRUE(report.backupMade);
    EXPECT_EQ(ReadFile(list), "second\r\n");
    EXPECT_EQ(ReadFile(list + ".bak"), "first\r\n");

    ASSERT_TRUE(platform::ReplaceFile(list, "third\r\n", error)) << error;
    EXPECT_EQ(ReadFile(list), "third\r\n");
    EXPECT_EQ(ReadFile(list + ".bak"), "second\r\n");
    EXPECT_EQ(Sorted(ListDir(dir.path())),
              (std::vector<std::string>{"JIGYOSYO.CSV", "JIGYOSYO.CSV.bak"}));
}

TEST(SafeReplaceTest, WithoutAPreviousFileMakesTheFolderAndKeepsNoBackup) {
    TempDir dir;
    const std::string list = dir / "share/sorvinda/JIGYOSYO.CSV";
    std::string error;
    platform::ReplaceReport report;
    ASSERT_TRUE(platform::ReplaceFile(list, "only\r\n", error, {}, &report)) << error;
    EXPECT_EQ(ReadFile(list), "only\r\n");
    EXPECT_FALSE(report.backupMade);
    EXPECT_TRUE(report.noBackup.empty()) << report.noBackup;
    EXPECT_EQ(ListDir(dir / "share/sorvinda"), std::vector<std::string>{"JIGYOSYO.CSV"});
    // Nobody else's to read: there was no file whose mode to keep.
    EXPECT_EQ(ModeOf(list), 0600u);
}

TEST(SafeReplaceTest, AFailureAtAnyStepKeepsTheFileAndTheOlderBackup) {
    // Up to the new file being in place nothing else changes; after it, only the backup is
    // missed, and the older one stays.
    const struct {
        ReplaceStep failing;
        bool replaced;
        const char* backup;  // what .bak holds afterwards
    } cases[] = {
        {ReplaceStep::makeFolder, false, "older\r\n"},
        {ReplaceStep::createTemp, false, "older\r\n"},
        {ReplaceStep::write, false, "older\r\n"},
        {ReplaceStep::sync, false, "older\r\n"},
        {ReplaceStep::rename, false, "older\r\n"},
        {ReplaceStep::keepBackup, true, "older\r\n"},
        // No second name can be made: the backup is a copy.
        {ReplaceStep::linkBackup, true, "current,\x82\xa0\r\nsecond line\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ReplaceStepName(c.failing));
        TempDir dir;
        const std::string list = dir / "JIGYOSYO.CSV";
        const std::string current = "current,\x82\xa0\r\nsecond line\r\n";
        WriteFile(list, current);
        WriteFile(list + ".bak", "older\r\n");
        std::string error;
        platform::ReplaceReport report;
        const bool replaced = platform::ReplaceFile(
            list, "new\r\n", error, [&](ReplaceStep step) { return step == c.failing ? EIO : 0; },
            &report);
        EXPECT_EQ(replaced, c.replaced) << error;
        EXPECT_EQ(ReadFile(list), c.replaced ? "new\r\n" : current);
        EXPECT_EQ(ReadFile(list + ".bak"), c.backup);
        if (!c.replaced) {
            EXPECT_NE(error.find(platform::ReplaceStepName(c.failing)), std::string::npos) << error;
        }
        EXPECT_EQ(report.backupMade, c.failing == ReplaceStep::linkBackup);
        EXPECT_EQ(report.noBackup.empty(), c.failing != ReplaceStep::keepBackup) << report.noBackup;
        // No half-written file and no staged copy stay behind.
        EXPECT_EQ(Sorted(ListDir(dir.path())),
                  (std::vector<std::string>{"JIGYOSYO.CSV", "JIGYOSYO.CSV.bak"}));
    }
}

TEST(SafeReplaceTest, TheBackupNeverFollowsALinkAndIsNeverWiderThanTheFileItKeeps) {
    // A list that is a link to someone's secret, with no second name to be had: the copy would
    // have to read through the link, so there is no backup.
    TempDir dir;
    const std::string secret = dir / "secret";
    WriteFile(secret, "SECRET\r\n");
    ::chmod(secret.c_str(), 0600);
    ::mkdir((dir / "data").c_str(), 0755);
    const std::string list = dir / "data/JIGYOSYO.CSV";
    ASSERT_EQ(::symlink(secret.c_str(), list.c_str()), 0);
    std::string error;
    platform::ReplaceReport report;
    const auto noLinks = [](ReplaceStep step) {
        return step == ReplaceStep::linkBackup ? EMLINK : 0;
    };
    ASSERT_TRUE(platform::ReplaceFile(list, "new\r\n", error, noLinks, &report)) << error;
    EXPECT_FALSE(report.backupMade);
    EXPECT_FALSE(report.noBackup.empty());
    EXPECT_FALSE(Exists(list + ".bak"));
    EXPECT_FALSE(IsLink(list));
    EXPECT_EQ(ReadFile(list), "new\r\n");
    EXPECT_EQ(ModeOf(list), 0600u);
    EXPECT_EQ(ReadFile(secret), "SECRET\r\n");
    EXPECT_EQ(Sorted(ListDir(dir / "data")), std::vector<std::string>{"JIGYOSYO.CSV"});

    // A regular list keeps its mode in the new file and in a copied backup: read-only stays
    // read-only, private stays private.
    for (const mode_t mode : {0444u, 0640u, 0600u}) {
        SCOPED_TRACE(mode);
        const std::string own = dir / "own.csv";
        ::unlink((own + ".bak").c_str());
        ::unlink(own.c_str());
        WriteFile(own, "old\r\n");
        ::chmod(own.c_str(), mode);
        ASSERT_TRUE(platform::ReplaceFile(own, "new\r\n", error, noLinks, &report)) << error;
        EXPECT_TRUE(report.backupMade);
        EXPECT_EQ(ReadFile(own + ".bak"), "old\r\n");
        EXPECT_EQ(ModeOf(own + ".bak"), mode);
        EXPECT_EQ(ModeOf(own), mode);
        EXPECT_EQ(ReadFile(own), "new\r\n");
    }
}

TEST(SafeReplaceTest, LeftoversOfDeadRunsGoAndThoseOfLiveOnesStay) {
    TempDir dir;
    const std::string list = dir / "JIGYOSYO.CSV";
    WriteFile(list, "current\r\n");
    // A backup that already is another name of the list.
    ASSERT_EQ(::link(list.c_str(), (list + ".bak").c_str()), 0);
    // What a killed run left, and what a live one holds.
    WriteFile(dir / ".JIGYOSYO.CSV.a1b2c3", "half a list");
    WriteFile(dir / ".JIGYOSYO.CSV.bak.123", "staged");
    WriteFile(dir / ".JIGYOSYO.CSV.live01", "being written");
    const int live = ::open((dir / ".JIGYOSYO.CSV.live01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_SH), 0);
    WriteFile(dir / ".other.CSV.a1b2c3", "not ours");
    EXPECT_TRUE(platform::ReplacementUnderWay(list));

    std::string error;
    platform::ReplaceReport report;
    ASSERT_TRUE(platform::ReplaceFile(list, "new\r\n", error, {}, &report)) << error;
    EXPECT_TRUE(report.backupMade);
    EXPECT_EQ(ReadFile(list + ".bak"), "current\r\n");
    EXPECT_EQ(Sorted(ListDir(dir.path())),
              (std::vector<std::string>{".JIGYOSYO.CSV.live01", ".other.CSV.a1b2c3", "JIGYOSYO.CSV",
                                        "JIGYOSYO.CSV.bak"}));
    ::close(live);
    EXPECT_FALSE(platform::ReplacementUnderWay(list));
}

TEST(SafeReplaceTest, RealFailuresAreReportedAndChangeNothing) {
    TempDir dir;
    // A file where the folder should be.
    WriteFile(dir / "data", "not a folder");
    std::string error;
    EXPECT_FALSE(platform::ReplaceFile(dir / "data/JIGYOSYO.CSV", "x\r\n", error));
    EXPECT_NE(error.find(platform::ReplaceStepName(ReplaceStep::makeFolder)), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "data"), "not a folder");

    // A folder where the list should be: it cannot be replaced.
    TempDir other;
    ASSERT_TRUE(platform::ReplaceFile(other / "JIGYOSYO.CSV/inner", "inner\r\n", error)) << error;
    EXPECT_FALSE(platform::ReplaceFile(other / "JIGYOSYO.CSV", "x\r\n", error));
    EXPECT_EQ(ReadFile(other / "JIGYOSYO.CSV/inner"), "inner\r\n");
    EXPECT_EQ(ListDir(other.path()), std::vector<std::string>{"JIGYOSYO.CSV"});
}

// --- a result written piece by piece -----------------------------------------------------

// Writes `bytes` to `path` through an OutputFile; its Open error, or 0 once committed.
int WriteOutput(const std::string& path, const std::string& bytes, mode_t widest = 0644) {
    platform::OutputFile out;
    if (const int e = out.Open(path, widest)) return e;
    EXPECT_TRUE(out.Write(bytes));
    return out.Commit();
}

TEST(OutputFileTest, TakesTheModeOfWhatItReplacesNeverWiderThanItIsAllowed) {
    TempDir dir;
    const mode_t umask = ::umask(022);
    const struct {
        const char* why;
        int previous;  // -1: no file
        mode_t widest;
        mode_t mode;
    } cases[] = {
        {"a new file: the widest less the umask", -1, 0666, 0644},
        {"a new file from a private list", -1, 0600, 0600},
        {"a private file replaced stays private", 0600, 0644, 0600},
        {"a shared file from a private list becomes private", 0644, 0600, 0600},
        {"a group file from a group list", 0660, 0640, 0640},
    };
    for (const auto& c : cases) {
        const std::string out = dir / "out.csv";
        ::unlink(out.c_str());
        if (c.previous >= 0) {
            WriteFile(out, "older");
            ::chmod(out.c_str(), static_cast<mode_t>(c.previous));
        }
        EXPECT_EQ(WriteOutput(out, "result", c.widest), 0) << c.why;
        EXPECT_EQ(ReadFile(out), "result") << c.why;
        EXPECT_EQ(ModeOf(out), c.mode) << c.why;
        EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"out.csv"}) << c.why;
    }
    ::umask(umask);
}

TEST(OutputFileTest, ATemporaryOfItsOwnThatGoesUnlessCommitted) {
    TempDir dir;
    const std::string out = dir / "out.csv";
    WriteFile(out, "older");
    // What a name guessed in advance could do: nothing, the temporary is never one of these.
    WriteFile(dir / "victim", "private");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (out + ".part").c_str()), 0);
    {
        platform::OutputFile file;
        ASSERT_EQ(file.Open(out, 0600), 0);
        const std::string temp = file.TemporaryPath();
        EXPECT_EQ(temp.rfind(dir / ".out.csv.", 0), 0u) << temp;
        EXPECT_FALSE(IsLink(temp));
        // Locked while it lives: no other run takes it for a leftover.
        EXPECT_TRUE(platform::ReplacementUnderWay(out));
        EXPECT_TRUE(file.Write(std::string(100000, 'x')));
        EXPECT_TRUE(Exists(temp));
    }
    EXPECT_EQ(ReadFile(out), "older");
    EXPECT_EQ(ReadFile(dir / "victim"), "private");
    EXPECT_EQ(Sorted(ListDir(dir.path())),
              (std::vector<std::string>{"out.csv", "out.csv.part", "victim"}));
}

TEST(OutputFileTest, LeftoversOfDeadRunsGoAndThoseOfLiveOnesStay) {
    TempDir dir;
    const std::string out = dir / "out.csv";
    WriteFile(dir / ".out.csv.dead01", "half a result");
    WriteFile(dir / ".out.csv.live01", "being written");
    const int live = ::open((dir / ".out.csv.live01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_SH), 0);
    EXPECT_EQ(WriteOutput(out, "result"), 0);
    EXPECT_EQ(Sorted(ListDir(dir.path())),
              (std::vector<std::string>{".out.csv.live01", "out.csv"}));
    ::close(live);
}

TEST(OutputFileTest, DevicesAndFifosAreWrittenToOtherKindsRefused) {
    TempDir dir;
    // A device: written to as it is, never replaced.
    struct stat before {};
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    EXPECT_EQ(WriteOutput("/dev/null", "result"), 0);
    struct stat after {};
    ASSERT_EQ(::stat("/dev/null", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(platform::InspectOutput("/dev/null"), platform::OutputPlace::stream);

    // A FIFO with a reader gets the bytes; one nobody reads is refused, not waited on.
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(WriteOutput(fifo, "result"), ENXIO);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteOutput(fifo, "result"), 0);
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 6);
    EXPECT_EQ(std::string(got), "result");
    ::close(reader);
    EXPECT_EQ(platform::InspectOutput(fifo), platform::OutputPlace::stream);

    // A link to a device is followed; a link to nothing is replaced as a new file.
    ASSERT_EQ(::symlink("/dev/null", (dir / "to-null").c_str()), 0);
    EXPECT_EQ(platform::InspectOutput(dir / "to-null"), platform::OutputPlace::stream);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    EXPECT_EQ(platform::InspectOutput(dir / "dangling"), platform::OutputPlace::none);

    std::string why;
    EXPECT_EQ(platform::InspectOutput(dir.path(), &why), platform::OutputPlace::refused);
    EXPECT_EQ(why, "it is a folder");
    EXPECT_EQ(WriteOutput(dir.path(), "result"), EISDIR);
    EXPECT_EQ(platform::InspectOutput(dir / "missing"), platform::OutputPlace::none);
    WriteFile(dir / "file", "older");
    EXPECT_EQ(platform::InspectOutput(dir / "file"), platform::OutputPlace::file);
}

}  // namespace
