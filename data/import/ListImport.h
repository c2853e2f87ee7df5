#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Bringing in a new national list, or a month's added and removed records, checked whole before
// anything on disk changes.
namespace listimport {

// The largest list read into memory, zip member or plain file.
inline constexpr std::size_t kMaxListBytes = std::size_t{64} << 20;

enum class Problem {
    none,
    unreadable,  // detail: the system's text
    notRegularFile,
    corruptZip,  // detail: the zip library's text
    noCsvMember,
    severalCsvMembers,  // detail: the member names
    tooLarge,           // detail: the size in bytes
    declaredTooLarge,   // a zip whose directory gives a member 4 GB or more
    byteOrderMark,
    badShiftJis,
    tooFewFields,  // detail: the number of fields
    badCode,       // detail: the code field (UTF-8)
    emptyPrefecture,
    badPrefectureName,  // detail: the prefecture field (UTF-8)
    emptyList,
    fieldTooLong,     // detail: the limit in bytes
    duplicateRecord,  // an added record already in the list or earlier in its file
    wrongOrder,       // detail: the file given as added; `file` the one given as removed
    sameBytes,        // a month's two files alike: detail the second, `file` the first
    bothAdded,        // both named as added records: detail the second, `file` the first
    bothRemoved,      // both named as removed records: detail the second, `file` the first
    areaList,         // the area list's own reasons: detail in English, detailJa in Japanese
};

// Why an input was refused; `line` (from 1) names the first bad line, 0 for the whole input.
struct Refusal {
    Problem problem = Problem::none;
    std::string file;  // the input, with the member after "!" for a zip
    std::size_t line = 0;
    std::string detail;
    std::string detailJa;  // areaList only
};

// The refusal in words: Japanese for the window, English for the query tool.
std::string DescribeJa(const Refusal& refusal);
std::string DescribeEn(const Refusal& refusal);

// An input read into memory: a zip's one CSV member, or a plain file.
struct ListInput {
    std::string path;  // as given
    std::string name;  // the member's own name for a zip, else the file's, without folders
    std::string bytes;
};

// The input as a message names it: with its zip member after "!" when there is one.
std::string Named(const ListInput& input);

// Whether the bytes hold anything but line breaks (after a UTF-8 byte-order mark): a record,
// good or bad.
bool HoldsRecords(std::string_view bytes);

// A zip is told by its name ending in ".zip" (any case) or by its first bytes. Refuses a zip
// with no member ending in ".csv" (any case) or several, anything over `limit` bytes, and
// anything but a regular file (never waiting on a FIFO).
bool ReadInput(const std::string& path, ListInput& input, Refusal& refusal,
               std::size_t limit = kMaxListBytes);
// A list as it lies in its folder, read as plain bytes whatever they start with; with
// `followLinks` false a symbolic link in its place is refused as no regular file.
bool ReadListFile(const std::string& path, bool followLinks, ListInput& input, Refusal& refusal,
                  std::size_t limit = kMaxListBytes);

// Splits bytes into records (CR, LF and CR LF end one) and checks each as loading the list
// would, and more: valid Shift-JIS, at least 8 fields by the comma-text rule, none longer than
// loading takes, a code of seven ASCII digits, a prefecture whose file name (as the working
// folder makes it) fits in a folder. The views point into `bytes`. Empty input passes; a
// whole list must not.
bool CheckRecords(std::string_view bytes, std::vector<std::string_view>& records, Refusal& refusal);
bool CheckList(std::string_view bytes, std::vector<std::string_view>& records, Refusal& refusal);

struct Applied {
    std::vector<std::string_view> records;
    // Lines (from 1) of the removed records that were not in the list.
    std::vector<std::size_t> notInList;
};

// Drops each removed record (one matching line each), then puts each added record, in order,
// after the last record whose first field is not greater than its own, else at the start.
Applied ApplyChanges(const std::vector<std::string_view>& list,
                     const std::vector<std::string_view>& added,
                     const std::vector<std::string_view>& removed);

// What a new list changes. `added` and `removed` leave out the records that only changed code
// (same name and address), which `changed` counts, so after = before + added - removed.
struct Summary {
    std::size_t before = 0;
    std::size_t after = 0;
    std::size_t added = 0;
    std::size_t removed = 0;
    std::size_t changed = 0;
    std::vector<std::string> prefectures;  // touched, Shift-JIS, in list order
    std::vector<std::size_t> notInList;    // removed records that were not in the list
    bool unchanged = false;                // the new list is the current one, record by record
    bool reordered = false;                // the same records, in another order
    bool areas = false;  // of the area list: its records are areas, and no code change is told
};

Summary Compare(const std::vector<std::string_view>& before,
                const std::vector<std::string_view>& after);

// The records a new list adds and those it removes, each record counted as often as it stands.
struct Differences {
    std::vector<std::string_view> added;    // in the new list's order
    std::vector<std::string_view> removed;  // in the old list's order
};
Differences Differ(const std::vector<std::string_view>& before,
                   const std::vector<std::string_view>& after);
// Whether the new list holds the same records as the old, in another order.
bool OnlyReordered(const Differences& differences, const std::vector<std::string_view>& before,
                   const std::vector<std::string_view>& after);

// The prefectures the differences touch, as `prefectureOf` reads them from a record, in list
// order: the new list's first, then those only the old one had.
std::vector<std::string> TouchedPrefectures(
    const Differences& differences, const std::vector<std::string_view>& before,
    const std::vector<std::string_view>& after,
    const std::function<std::string_view(std::string_view record)>& prefectureOf);

std::string SummaryJa(const Summary& summary);
// A count as the Japanese texts write it, with a comma every three digits: 22,245.
std::string Grouped(std::uint64_t count);
std::string SummaryEn(const Summary& summary);

// Every record followed by CR LF, as Japan Post writes the list.
std::string JoinRecords(const std::vector<std::string_view>& records);

// A checked new list and what it changes, ready to be written.
struct Plan {
    std::string list;
    Summary summary;
};

// A whole new list in place of `currentList` (which may be missing).
bool PlanImport(const std::string& input, const std::string& currentList, Plan& plan,
                Refusal& refusal);
// A month's changes applied to `currentList`. An added record already in the list, or earlier in
// its file, is refused, and so is a pair given the wrong way round: every removed record absent
// from the list while every added one is in it.
bool PlanUpdate(const std::string& added, const std::string& removed,
                const std::string& currentList, Plan& plan, Refusal& refusal);

// The same from lists already read (`current` null when there is none).
bool PlanImport(const ListInput& input, const ListInput* current, Plan& plan, Refusal& refusal);
bool PlanUpdate(const ListInput& added, const ListInput& removed, const ListInput* current,
                Plan& plan, Refusal& refusal);

// Which of two change files holds the added records: by a name (the zip member's, else the
// file's) starting with JADD or JDEL, any case. 0 or 1, or -1 when the names do not tell.
int AddedIndex(const std::string& first, const std::string& second);

// What a change file's name says it holds.
enum class ChangeKind { unknown, added, removed };
// What an office list's change file says by its name: JADD or JDEL at its start, any case.
ChangeKind ChangeKindOf(const std::string& name);
// Which of two change files holds the added records, from what their names say: 0 or 1, or -1
// when they do not tell (both alike, or neither says).
int AddedIndexOf(ChangeKind first, ChangeKind second);
// The name ReadInput would give a change file (the member's for a zip), or the file's name
// when it cannot be read.
std::string InputName(const std::string& path);

}  // namespace listimport
