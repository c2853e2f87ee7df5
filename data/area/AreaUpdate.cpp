#include "data/area/AreaUpdate.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "data/ListImport.h"

namespace areacodec {

namespace {

std::string_view PrefectureOf(LineSplitter& splitter, std::string_view record) {
    FieldViews fields;
    std::size_t count = 0;
    splitter.Split(record, fields, count);
    return count > kPrefecture ? fields[kPrefecture] : std::string_view{};
}

std::string Counts(const Summary& s, const char* first, const char* arrow, const char* added,
                   const char* removed) {
    return first + std::to_string(s.before) + arrow + std::to_string(s.after) + added +
           std::to_string(s.added) + removed + std::to_string(s.removed);
}

}  // namespace

Summary Compare(const std::vector<std::string_view>& before,
                const std::vector<std::string_view>& after) {
    Summary summary;
    summary.before = before.size();
    summary.after = after.size();
    std::unordered_map<std::string_view, std::size_t> left;
    for (const std::string_view record : before) ++left[record];
    std::vector<std::string_view> changed;
    for (const std::string_view record : after) {
        auto found = left.find(record);
        if (found != left.end() && found->second > 0) {
            --found->second;
        } else {
            changed.push_back(record);
            ++summary.added;
        }
    }
    for (const std::string_view record : before) {
        auto found = left.find(record);
        if (found->second > 0) {
            --found->second;
            changed.push_back(record);
            ++summary.removed;
        }
    }
    std::unordered_set<std::string> touched;
    LineSplitter splitter;
    for (const std::string_view record : changed) {
        touched.emplace(PrefectureOf(splitter, record));
    }
    // In list order: the new list first, then prefectures only the old one had.
    for (const auto* list : {&after, &before}) {
        std::string_view last;
        for (const std::string_view record : *list) {
            if (touched.empty()) break;
            const std::string_view prefecture = PrefectureOf(splitter, record);
            if (prefecture == last) continue;
            last = prefecture;
            if (touched.erase(std::string(prefecture)) != 0) {
                summary.prefectures.emplace_back(prefecture);
            }
        }
    }
    return summary;
}

std::string SummaryJa(const Summary& s) {
    std::string text =
        Counts(s, "地域の数：", " → ", "\n追加：", "\n削除：") + "\n変更のある都道府県：";
    if (s.prefectures.empty()) text += "なし";
    for (std::size_t i = 0; i < s.prefectures.size(); ++i) {
        text += (i ? "、" : "") + s.prefectures[i];
    }
    if (!s.notInList.empty()) {
        text += "\n一覧にない削除データ：" + std::to_string(s.notInList.size()) + " 件（行 ";
        for (std::size_t i = 0; i < s.notInList.size() && i < 10; ++i) {
            text += (i ? ", " : "") + std::to_string(s.notInList[i]);
        }
        text += s.notInList.size() > 10 ? ", …）" : "）";
    }
    return text;
}

std::string SummaryEn(const Summary& s) {
    std::string text =
        Counts(s, "areas: ", " -> ", "\nadded: ", "\nremoved: ") + "\nprefectures touched:";
    if (s.prefectures.empty()) text += " none";
    for (const std::string& p : s.prefectures) text += " " + p;
    text += "\n";
    if (!s.notInList.empty()) {
        text +=
            "removed records not in the list: " + std::to_string(s.notInList.size()) + " (lines";
        for (const std::size_t line : s.notInList) text += " " + std::to_string(line);
        text += ")\n";
    }
    return text;
}

bool ApplyChanges(const std::vector<std::string_view>& list, const std::vector<std::string>& added,
                  const std::vector<std::size_t>& addedLines,
                  const std::vector<std::string>& removed,
                  const std::vector<std::size_t>& removedLines,
                  std::vector<std::string_view>& result, Summary& summary, Error& error) {
    // What stays of the list once the removed records are gone may not hold an added one.
    std::unordered_map<std::string_view, std::size_t> held;
    for (const std::string_view record : list) ++held[record];
    for (const std::string& record : removed) {
        auto found = held.find(record);
        if (found != held.end() && found->second > 0) --found->second;
    }
    for (std::size_t i = 0; i < added.size(); ++i) {
        std::size_t& count = held[added[i]];
        if (count > 0) {
            error = Error{Problem::alreadyListed, addedLines[i], {}};
            return false;
        }
        ++count;
    }
    const std::vector<std::string_view> addedViews(added.begin(), added.end());
    const std::vector<std::string_view> removedViews(removed.begin(), removed.end());
    listimport::Applied applied = listimport::ApplyChanges(list, addedViews, removedViews);
    result = std::move(applied.records);
    summary = Compare(list, result);
    for (const std::size_t index : applied.notInList) {
        summary.notInList.push_back(removedLines[index - 1]);
    }
    return true;
}

bool PlanImport(std::string_view input, std::string_view current, Plan& plan, Error& error) {
    std::vector<std::string> records;
    if (!Read(input, records, error)) return false;
    if (records.empty()) {
        error = Error{Problem::emptyList, 0, {}};
        return false;
    }
    // The list replaced is only counted: unreadable, it is replaced all the same.
    std::vector<std::string> old;
    Error ignored;
    if (!Read(current, old, ignored)) old.clear();
    const std::vector<std::string_view> before(old.begin(), old.end());
    const std::vector<std::string_view> after(records.begin(), records.end());
    plan.summary = Compare(before, after);
    plan.list = WriteList(after);
    plan.unchanged = plan.list == current;
    return true;
}

bool PlanUpdate(std::string_view added, std::string_view removed, std::string_view current,
                Plan& plan, Error& error, int& refusedInput) {
    std::vector<std::string> addedRecords, removedRecords, list;
    std::vector<std::size_t> addedLines, removedLines;
    refusedInput = 0;
    if (!Read(added, addedRecords, error, &addedLines)) return false;
    refusedInput = 1;
    if (!Read(removed, removedRecords, error, &removedLines)) return false;
    refusedInput = -1;
    if (!Read(current, list, error)) return false;
    std::vector<std::string_view> result;
    refusedInput = 0;
    if (!ApplyChanges(std::vector<std::string_view>(list.begin(), list.end()), addedRecords,
                      addedLines, removedRecords, removedLines, result, plan.summary, error)) {
        return false;
    }
    refusedInput = -1;
    if (result.empty()) {
        error = Error{Problem::emptyList, 0, {}};
        return false;
    }
    plan.list = WriteList(result);
    plan.unchanged = plan.list == current;
    return true;
}

int AddedIndex(const std::string& first, const std::string& second) {
    const auto kind = [](std::string name) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name.starts_with("utf_")) name.erase(0, 4);
        if (name.starts_with("add_")) return 1;
        if (name.starts_with("del_")) return 2;
        return 0;
    };
    const int a = kind(first), b = kind(second);
    if (a == 1 && b != 1) return 0;
    if (b == 1 && a != 1) return 1;
    if (a == 2 && b != 2) return 1;
    if (b == 2 && a != 2) return 0;
    return -1;
}

}  // namespace areacodec
