/*
 * Works out the new stored list and a summary of its changes, either from a whole new list or from
 * a month's added and removed records. PlanImport and PlanUpdate read the inputs into strings, and
 * Compare counts the differences; for a month's changes ApplyChanges first makes the new order of
 * records. The steps between pass views, so the strings read must live until WriteList has built
 * the text. ChangeKindOf and IsAreaFileName judge a file by its name alone.
 */
#include "data/area/AreaUpdate.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "data/import/ListImport.h"

namespace areacodec {

namespace {

// The splitter is the caller's because the field returned may lie in it and is good only until its
// next Split. A record too short to have a prefecture gives an empty view.
std::string_view PrefectureOf(LineSplitter& splitter, std::string_view record) {
    FieldViews fields;
    std::size_t count = 0;
    splitter.Split(record, fields, count);
    return count > kPrefecture ? fields[kPrefecture] : std::string_view{};
}

}  // namespace

Summary Compare(const std::vector<std::string_view>& before,
                const std::vector<std::string_view>& after) {
    Summary summary;
    summary.before = before.size();
    summary.after = after.size();
    const listimport::Differences differences = listimport::Differ(before, after);
    summary.added = differences.added.size();
    summary.removed = differences.removed.size();
    summary.reordered = listimport::OnlyReordered(differences, before, after);
    LineSplitter splitter;
    summary.prefectures = listimport::TouchedPrefectures(
        differences, before, after,
        [&splitter](std::string_view record) { return PrefectureOf(splitter, record); });
    return summary;
}

bool ApplyChanges(const std::vector<std::string_view>& list, const std::vector<std::string>& added,
                  const std::vector<std::size_t>& addedLines,
                  const std::vector<std::string>& removed,
                  const std::vector<std::size_t>& removedLines,
                  std::vector<std::string_view>& result, Summary& summary, Error& error) {
    // What stays of the list once the removed records are gone may not hold an added one.
    std::unordered_map<std::string_view, std::size_t> held;
    // Records are counted, not just noted, because a list may hold the same one several times.
    for (const std::string_view record : list) ++held[record];
    for (const std::string& record : removed) {
        auto found = held.find(record);
        // A removed record the list lacks, or holds fewer times than it is removed, must not take
        // the unsigned count below zero. Such records are reported through `notInList` instead.
        if (found != held.end() && found->second > 0) --found->second;
    }
    for (std::size_t i = 0; i < added.size(); ++i) {
        // A record not seen before starts at 0. With A in the list, A removed once and A added
        // twice, the count goes 1, 0, 1, and the second added A is refused at its line.
        std::size_t& count = held[added[i]];
        if (count > 0) {
            error = Error{Problem::alreadyListed, addedLines[i], {}};
            return false;
        }
        ++count;
    }
    // These vectors end with the function, but their views point into the caller's strings, so
    // `result` stays valid as long as `list`'s text and `added` do.
    const std::vector<std::string_view> addedViews(added.begin(), added.end());
    const std::vector<std::string_view> removedViews(removed.begin(), removed.end());
    listimport::Applied applied = listimport::ApplyChanges(list, addedViews, removedViews);
    result = std::move(applied.records);
    // Counted from the two lists, not from the change files, so a removed record that was not
    // there does not count as removed. This overwrites the whole summary and so must come before
    // `notInList` is filled.
    summary = Compare(list, result);
    for (const std::size_t index : applied.notInList) {
        // `notInList` counts the removed records from 1 and `removedLines` from 0: entry 3 takes
        // `removedLines[2]`.
        summary.notInList.push_back(removedLines[index - 1]);
    }
    return true;
}

bool PlanImport(std::string_view input, std::string_view current, Plan& plan, Error& error) {
    std::vector<std::string> records;
    // Line breaks alone are no list, rather than a first record of no fields.
    if (listimport::HoldsRecords(input) && !Read(input, records, error)) return false;
    // Input of line breaks alone skipped Read above and is refused here.
    if (records.empty()) {
        error = Error{Problem::emptyList, 0, {}};
        return false;
    }
    // The list replaced is only counted: unreadable, it is replaced all the same.
    std::vector<std::string> old;
    Error ignored;
    // Clearing drops what a failed Read may have left, so that no half-read list is counted.
    if (!Read(current, old, ignored)) old.clear();
    const std::vector<std::string_view> before(old.begin(), old.end());
    const std::vector<std::string_view> after(records.begin(), records.end());
    plan.summary = Compare(before, after);
    plan.list = WriteList(after);
    // Bytes are compared, not records: the same records in another order are still a change to
    // write.
    plan.unchanged = plan.list == current;
    return true;
}

bool PlanUpdate(std::string_view added, std::string_view removed, std::string_view current,
                Plan& plan, Error& error, int& refusedInput) {
    std::vector<std::string> addedRecords, removedRecords, list;
    std::vector<std::size_t> addedLines, removedLines;
    // Set ahead of each step, so that whichever step returns false has already named its input: 0
    // added, 1 removed, -1 the stored list.
    refusedInput = 0;
    if (!Read(added, addedRecords, error, &addedLines)) return false;
    refusedInput = 1;
    if (!Read(removed, removedRecords, error, &removedLines)) return false;
    refusedInput = -1;
    if (!Read(current, list, error)) return false;
    std::vector<std::string_view> result;
    // ApplyChanges refuses only added records, so the blame goes back to the added file.
    refusedInput = 0;
    // The vector of views built here dies after the call, but the views copied into `result` point
    // at the strings in `list`, which live on.
    if (!ApplyChanges(std::vector<std::string_view>(list.begin(), list.end()), addedRecords,
                      addedLines, removedRecords, removedLines, result, plan.summary, error)) {
        return false;
    }
    refusedInput = -1;
    // The changes took away every record and added none; an empty list is refused as it is in
    // PlanImport.
    if (result.empty()) {
        error = Error{Problem::emptyList, 0, {}};
        return false;
    }
    plan.list = WriteList(result);
    plan.unchanged = plan.list == current;
    return true;
}

namespace {

// The name in lower case without its "utf_" (the UTF-8 form's files).
std::string FormlessName(std::string name) {
    // The cast to unsigned char matters, as tolower is undefined for the negative values that
    // bytes of Japanese names can have as plain char.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.starts_with("utf_")) name.erase(0, 4);
    return name;
}

}  // namespace

listimport::ChangeKind ChangeKindOf(const std::string& name) {
    // Only the start of the name counts: "UTF_ADD_x.zip" becomes "add_x.zip" and is a file of
    // added records. A folder left before the name would hide the prefix.
    const std::string formless = FormlessName(name);
    if (formless.starts_with("add_")) return listimport::ChangeKind::added;
    if (formless.starts_with("del_")) return listimport::ChangeKind::removed;
    return listimport::ChangeKind::unknown;
}

bool IsAreaFileName(const std::string& name) {
    return ChangeKindOf(name) != listimport::ChangeKind::unknown ||
           FormlessName(name).starts_with("ken_all");
}

}  // namespace areacodec
