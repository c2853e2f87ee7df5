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

class SampleToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::mkdir((dir.path() + "/data").c_str(), 0755);
        testing_support::WriteFile(
            dir.path() + "/data/JIGYOSYO.CSV",
            testing_support::ReadFile(std::string(SORVINDA_SAMPLE_DIR) + "/data/JIGYOSYO.CSV"));
    }

    // `args` go through the shell as written; `input` is the tool's stdin.
    ToolRun Query(const std::string& args, const std::string& input = "") {
        const std::string in = dir.path() + "/stdin", err = dir.path() + "/stderr";
        testing_support::WriteFile(in, input);
        const std::string cmd = std::string(SORVINDA_QUERY_TOOL) + " --data '" + dir.path() + "' " +
                                args + " <'" + in + "' 2>'" + err + "'";
        ToolRun run{};
        FILE* p = ::popen(cmd.c_str(), "r");
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
        const int raw = ::pclose(p);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.err = testing_support::ReadFile(err);
        // Whatever happened, the program folder holds no prefecture files afterwards.
        EXPECT_FALSE(testing_support::Exists(dir.path() + "/data/prefectures")) << args;
        return run;
    }

    testing_support::TempDir dir;
};
