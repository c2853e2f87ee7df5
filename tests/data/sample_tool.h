#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "test_support.h"

// The query tool run through the shell on a copy of the bundled sample list.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Puts a copy of the bundled sample list in `programFolder`/data.
inline void CopySampleList(const std::string& programFolder) {
    ::mkdir((programFolder + "/data").c_str(), 0755);
    testing_support::WriteFile(
        programFolder + "/data/JIGYOSYO.CSV",
        testing_support::ReadFile(std::string(SORVINDA_SAMPLE_DIR) + "/data/JIGYOSYO.CSV"));
}

// Runs the query tool on `programFolder` through the shell: `args` as written, stdin from
// `in`; its stderr goes through the file `err`.
inline ToolRun RunTool(const std::string& programFolder, const std::string& args,
                       const std::string& in, const std::string& err) {
    const std::string cmd = std::string(SORVINDA_QUERY_TOOL) + " --data '" + programFolder + "' " +
                            args + " <'" + in + "' 2>'" + err + "'";
    ToolRun run{};
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
    const int raw = ::pclose(p);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = testing_support::ReadFile(err);
    return run;
}

class SampleToolTest : public ::testing::Test {
  protected:
    void SetUp() override { CopySampleList(dir.path()); }

    // `args` go through the shell as written; `input` is the tool's stdin.
    ToolRun Query(const std::string& args, const std::string& input = "") {
        const std::string in = dir.path() + "/stdin", err = dir.path() + "/stderr";
        testing_support::WriteFile(in, input);
        const ToolRun run = RunTool(dir.path(), args, in, err);
        // Whatever happened, the program folder holds no prefecture files afterwards.
        EXPECT_FALSE(testing_support::Exists(dir.path() + "/data/prefectures")) << args;
        return run;
    }

    testing_support::TempDir dir;
};
