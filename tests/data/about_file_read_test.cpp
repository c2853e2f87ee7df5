// Reading the about file never waits on what is not a regular file and reads a bounded part.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "data/import/AboutFile.h"
#include "test_support.h"

using testing_support::Sjis;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Runs `read` in a child process given a few seconds; true when it returned true in time.
bool ReadsInTime(const std::function<bool()>& read) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(5);
        ::_exit(read() ? 0 : 1);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

bool IsFallback(const about_file::AboutText& text) {
    return text.version == about_file::kUnknownVersion &&
           text.comments == about_file::kUnknownComments;
}

TEST(AboutFileRead, OnlyARegularFileIsReadAndOnlyItsStart) {
    TempDir dir;
    const std::string lines = Sjis("版 1\r\n郵便番号簿\r\n");
    WriteFile(dir / "real.dat", lines);
    ::symlink((dir / "real.dat").c_str(), (dir / "link.dat").c_str());
    ::symlink("/dev/zero", (dir / "zero.dat").c_str());
    ASSERT_EQ(::mkfifo((dir / "fifo.dat").c_str(), 0644), 0);
    // Lines beyond the part read are not looked for.
    WriteFile(dir / "late.dat", std::string(about_file::kMaxFileBytes, '\n') + lines);
    {
        // A huge file of NUL bytes: one long empty line that never ends.
        const int fd = ::open((dir / "huge.dat").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 36), 0);
        ::close(fd);
    }
    const struct {
        const char* file;
        bool found;
    } cases[] = {
        {"real.dat", true},  {"link.dat", true},  {"zero.dat", false},
        {"fifo.dat", false}, {"late.dat", false}, {"huge.dat", false},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.file;
        const bool found = c.found;
        EXPECT_TRUE(ReadsInTime([&] {
            const about_file::AboutText text = about_file::Read(path);
            return found ? text.version == "版 1" && text.comments == "郵便番号簿"
                         : IsFallback(text);
        })) << c.file;
    }
    EXPECT_TRUE(ReadsInTime([] { return IsFallback(about_file::Read("/dev/zero")); }));
}

}  // namespace
