#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "data/area/AreaCodec.h"
#include "data/import/ListImport.h"

// What a new area list or a month's changes do to the stored one.
namespace areacodec {

struct Summary {
    std::size_t before = 0;
    std::size_t after = 0;
    std::size_t added = 0;
    std::size_t removed = 0;
    std::vector<std::string> prefectures;  // touched, UTF-8, in list order
    std::vector<std::size_t> notInList;    // lines of removed records the list did not hold
    bool reordered = false;                // the same records, in another order
};

Summary Compare(const std::vector<std::string_view>& before,
                const std::vector<std::string_view>& after);

// A month's changes, each file read by Read with its records' first lines. Removes each removed
// record (one matching record each), then puts each added one after the last record whose local
// government code is not greater, as the office list's changes go. The result's views point
// into `list` and `added`. Refuses an added record the
// list already holds, or one given twice, naming its line.
bool ApplyChanges(const std::vector<std::string_view>& list, const std::vector<std::string>& added,
                  const std::vector<std::size_t>& addedLines,
                  const std::vector<std::string>& removed,
                  const std::vector<std::size_t>& removedLines,
                  std::vector<std::string_view>& result, Summary& summary, Error& error);

// A checked new list in the stored form, and what it changes.
struct Plan {
    std::string list;
    Summary summary;
    bool unchanged = false;  // the new list is the stored one byte for byte: nothing to write
};

// A whole new list (either form) in place of `current` (the stored list's bytes; empty when
// there is none).
bool PlanImport(std::string_view input, std::string_view current, Plan& plan, Error& error);
// A month's changes (either form each) applied to the stored list. `error.file` tells which
// input (0 added, 1 removed) a refusal is about.
bool PlanUpdate(std::string_view added, std::string_view removed, std::string_view current,
                Plan& plan, Error& error, int& refusedInput);

// What a change file says it holds by its name: ADD_YYMM or utf_add_YYMM, DEL_YYMM or
// utf_del_YYMM, any case.
listimport::ChangeKind ChangeKindOf(const std::string& name);
// Whether a name is one Japan Post gives the area list's files: a change file's, or KEN_ALL
// (utf_ken_all), any case.
bool IsAreaFileName(const std::string& name);

}  // namespace areacodec
