// Splits arbitrary bytes into a list, added and removed records (at two 0xFF bytes), checks
// them, applies the changes and compares: the counts must add up, every accepted record must
// meet the checks again, and the placement must follow the rule one record at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/office/CommaText.h"
#include "data/import/ListImport.h"

namespace {

std::string FirstField(std::string_view record) {
    LineFields fields;
    fields.Reset(record);
    return std::string(fields[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t cut = i < 2 ? bytes.find('\xFF', start) : std::string_view::npos;
        parts[i] =
            bytes.substr(start, cut == std::string_view::npos ? bytes.size() - start : cut - start);
        start = cut == std::string_view::npos ? bytes.size() : cut + 1;
    }
    std::vector<std::string_view> lists[3];
    listimport::Refusal refusal;
    for (int i = 0; i < 3; ++i) {
        if (!listimport::CheckRecords(parts[i], lists[i], refusal)) {
            if (refusal.line == 0 && refusal.problem != listimport::Problem::byteOrderMark) {
                std::abort();
            }
            lists[i].clear();
        }
    }
    const listimport::Applied applied = listimport::ApplyChanges(lists[0], lists[1], lists[2]);
    if (applied.records.size() !=
        lists[0].size() - (lists[2].size() - applied.notInList.size()) + lists[1].size()) {
        std::abort();
    }
    // Written out and read back, the records stay what they were.
    const std::string joined = listimport::JoinRecords(applied.records);
    std::vector<std::string_view> again;
    if (!listimport::CheckRecords(joined, again, refusal) || again != applied.records) std::abort();

    // The rule one record at a time, where the inputs are small enough to do so.
    if (lists[0].size() + lists[1].size() < 64) {
        std::vector<std::string_view> slow = lists[0];
        for (const std::string_view r : lists[2]) {
            for (auto it = slow.begin(); it != slow.end(); ++it) {
                if (*it == r) {
                    slow.erase(it);
                    break;
                }
            }
        }
        for (const std::string_view a : lists[1]) {
            size_t at = 0;
            for (size_t i = slow.size(); i-- > 0;) {
                if (!(FirstField(slow[i]) > FirstField(a))) {
                    at = i + 1;
                    break;
                }
            }
            slow.insert(slow.begin() + static_cast<long>(at), a);
        }
        if (slow != applied.records) std::abort();
    }

    const listimport::Summary s = listimport::Compare(lists[0], applied.records);
    if (s.after != s.before + s.added - s.removed || s.after != applied.records.size()) {
        std::abort();
    }
    return 0;
}
