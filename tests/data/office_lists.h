#pragma once

// The small office list the import tests share, a program folder whose list the query tool
// replaces, and another process holding that list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/System.h"
#include "sample_tool.h"
#include "test_support.h"

namespace office_lists {

// Offices in the national order: three prefectures, five cities.
inline const std::string kA = testfiles::Office("01101", "北の銀行　本店", "北海道", "札幌市中央区",
                                                "北一条西", "１－１", "0608601");
inline const std::string kB =
    testfiles::Office("01101", "北の商事", "北海道", "札幌市中央区", "大通西", "２－２", "0608602");
inline const std::string kC =
    testfiles::Office("01202", "函館港湾", "北海道", "函館市", "海岸町", "３", "0408603");
inline const std::string kD =
    testfiles::Office("13101", "見本銀行", "東京都", "千代田区", "大手町", "１", "1008604");
inline const std::string kE =
    testfiles::Office("13103", "港の会社", "東京都", "港区", "芝", "５", "1058605");
inline const std::string kF =
    testfiles::Office("27205", "見本鉄道", "大阪府", "吹田市", "江坂町", "１", "5648790");

// Writes `bytes` as the file `name` in `d` and gives its path.
inline std::string Csv(const testing_support::TempDir& d, const std::string& name,
                       const std::string& bytes) {
    testing_support::WriteFile(d / name, bytes);
    return d / name;
}

class ListFolderTest : public ::testing::Test {
  protected:
    void WriteList(const std::vector<std::string>& records) const {
        ::mkdir((dir / "data").c_str(), 0755);
        testing_support::WriteFile(List(), testfiles::ListBytes(records));
    }
    std::string List() const { return dir / "data/JIGYOSYO.CSV"; }
    // The query tool on this folder.
    ToolRun Tool(const std::string& args) const {
        return RunTool(dir.path(), args, "/dev/null", dir / "stderr");
    }
    // What the data folder holds, sorted.
    std::vector<std::string> DataFiles() const {
        std::vector<std::string> names = testing_support::ListDir(dir / "data");
        std::sort(names.begin(), names.end());
        return names;
    }

    testing_support::TempDir dir;
};

// Holds a folder's lock as a running window does, and a replacement's temporary (when one is
// named) as another import does, in a child until Release.
struct Holder {
    pid_t child = -1;
    int release = -1;
};

inline Holder HoldFolder(const std::string& folder, const std::string& temporary) {
    int ready[2], release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const platform::FolderLock lock(folder);
        int temp = -1;
        if (!temporary.empty()) {
            temp = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ::flock(temp, LOCK_SH);
        }
        const char owned = lock.Owned() ? 'y' : 'n';
        (void)!::write(ready[1], &owned, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        if (temp >= 0) ::unlink(temporary.c_str());
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char owned = 0;
    EXPECT_EQ(::read(ready[0], &owned, 1), 1);
    EXPECT_EQ(owned, 'y');
    ::close(ready[0]);
    return {child, release[1]};
}

inline void Release(Holder& h) {
    ::close(h.release);
    int status = 0;
    ::waitpid(h.child, &status, 0);
}

}  // namespace office_lists
