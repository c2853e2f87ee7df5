/*
 * Keeps the stored area list as one block of bytes with four index arrays over it, and answers
 * lookups by postal code from them. The bytes come first, through LoadBytes or Assign, and Index
 * or TakeIndex then fills the arrays. `starts_` and `lengths_` follow list order while `codes_`
 * and `byCode_` follow code order, so WithCode searches the second pair and returns positions in
 * the first. OpenAreaList wraps the loading and adds the retired names that lie beside the list.
 */
#include "data/area/AreaList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <numeric>

#include "data/office/PostalCode.h"
#include "platform/Files.h"
#include "platform/MappedFile.h"

bool AreaList::Load(const std::string& path, std::string& error) {
    if (!LoadBytes(path, error)) return false;
    Index();
    return true;
}

// Leaves the index arrays as they were, so after a reload Index or TakeIndex has to run before
// records are asked for. On failure the earlier bytes stay too.
bool AreaList::LoadBytes(const std::string& path, std::string& error, bool keepMapped) {
    auto mapped = std::make_shared<const platform::MappedFile>(
        path, std::numeric_limits<std::size_t>::max(), true, !keepMapped);
    if (!mapped->Mapped()) {
        error = std::strerror(mapped->Error());
        return false;
    }
    read_ = mapped->Identity();
    if (!keepMapped) {
        // The copy lets the mapping end with this function, so later changes to the file do not
        // reach the list.
        auto copy = std::make_shared<const std::string>(mapped->Bytes());
        // The view is taken from the string on the heap. Moving the shared pointer afterwards
        // moves only ownership, so the view stays valid.
        bytes_ = *copy;
        held_ = std::move(copy);
        return true;
    }
    bytes_ = mapped->Bytes();
    held_ = std::move(mapped);
    return true;
}

void AreaList::Assign(std::string bytes) {
    // These bytes come from no file, so FileRead must answer null even if a file was loaded
    // before.
    read_.reset();
    auto held = std::make_shared<const std::string>(std::move(bytes));
    bytes_ = *held;
    held_ = std::move(held);
    Index();
}

// Checks everything before taking anything: equal array lengths, records within the bytes,
// positions below n and codes in ascending order. That each code is the one its record holds is
// for the caller to ensure.
bool AreaList::TakeIndex(Indexing indexing) {
    const std::size_t n = indexing.starts.size();
    if (indexing.lengths.size() != n || indexing.codes.size() != n || indexing.byCode.size() != n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The start is tested first so that the subtraction cannot wrap. With 100 bytes and a
        // start of 90, a length of 10 passes and 11 does not.
        if (indexing.starts[i] > bytes_.size() ||
            indexing.lengths[i] > bytes_.size() - indexing.starts[i] || indexing.byCode[i] >= n ||
            (i > 0 && indexing.codes[i] < indexing.codes[i - 1])) {
            return false;
        }
    }
    starts_ = std::move(indexing.starts);
    lengths_ = std::move(indexing.lengths);
    codes_ = std::move(indexing.codes);
    byCode_ = std::move(indexing.byCode);
    return true;
}

void AreaList::Index() {
    starts_.clear();
    lengths_.clear();
    std::vector<uint32_t> codes;
    areacodec::LineSplitter splitter;
    areacodec::FieldViews fields;
    const std::string_view text(bytes_);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = areacodec::LineEnd(text, start);
        const std::string_view line = text.substr(start, end - start);
        std::size_t count = 0;
        if (splitter.Split(line, fields, count) && IsPostalCode(fields[areacodec::kCode])) {
            starts_.push_back(static_cast<uint32_t>(start));
            lengths_.push_back(static_cast<uint32_t>(line.size()));
            codes.push_back(PostalCodeValue(fields[areacodec::kCode]));
        }
        // CR LF counts as one break: in "ab\r\ncd" the line ends at 2, `end` moves to 3 and the
        // next line starts at 4.
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    byCode_.resize(codes.size());
    std::iota(byCode_.begin(), byCode_.end(), 0u);
    // The sort must be stable, as WithCode promises list order among records sharing a code.
    // Records with codes 600, 100, 600 give `byCode_` 1, 0, 2 and `codes_` 100, 600, 600; looking
    // up 600 then finds places 1 to 2, which are records 0 and 2.
    std::stable_sort(byCode_.begin(), byCode_.end(),
                     [&](uint32_t a, uint32_t b) { return codes[a] < codes[b]; });
    codes_.resize(codes.size());
    for (std::size_t k = 0; k < byCode_.size(); ++k) codes_[k] = codes[byCode_[k]];
}

std::span<const uint32_t> AreaList::WithCode(std::string_view code) const {
    if (!IsPostalCode(code)) return {};
    const auto [from, to] = std::equal_range(codes_.begin(), codes_.end(), PostalCodeValue(code));
    // A place in `codes_` is the same place in `byCode_`. The span looks into `byCode_` and is
    // good only until the list is indexed again.
    return std::span<const uint32_t>(byCode_).subspan(
        static_cast<std::size_t>(from - codes_.begin()), static_cast<std::size_t>(to - from));
}

std::string AreaList::CodeLine(std::size_t i) const {
    areacodec::LineSplitter splitter;
    areacodec::FieldViews f;
    std::size_t count = 0;
    splitter.Split(Record(i), f, count);
    std::string line;
    for (const auto column : {areacodec::kCode, areacodec::kPrefecture, areacodec::kCity,
                              areacodec::kTown, areacodec::kTownReading}) {
        // `line` is empty only before the code, which comes first and is never empty in a record
        // Index took. An empty town reading therefore still gets its tab, and the columns keep
        // their places.
        if (!line.empty()) line.push_back('\t');
        line += f[column];
    }
    return line;
}

std::string AreaList::Address(std::size_t i) const {
    areacodec::LineSplitter splitter;
    areacodec::FieldViews f;
    std::size_t count = 0;
    splitter.Split(Record(i), f, count);
    std::string address(f[areacodec::kPrefecture]);
    address += f[areacodec::kCity];
    address += areacodec::DisplayedTown(f[areacodec::kCity], f[areacodec::kTown]);
    return address;
}

std::string AreaList::CodeAnswer(std::string_view code) const {
    std::string answer;
    // A malformed code gives an empty span here, and so the same empty answer as a code no record
    // carries.
    for (const uint32_t i : WithCode(code)) {
        if (!answer.empty()) answer += "\r\n";
        answer += CodeLine(i);
    }
    return answer;
}

AreaListOpening OpenAreaList(const std::string& path, bool index, bool keepMapped) {
    AreaListOpening opening;
    std::error_code ignored;
    // With the error code given, a failing check does not throw but counts as no file, and the
    // outcome stays at its default, missing.
    if (path.empty() || !std::filesystem::exists(path, ignored)) return opening;
    auto list = std::make_shared<AreaList>();
    if (!list->LoadBytes(path, opening.reason, keepMapped)) {
        opening.outcome = AreaListOpening::Outcome::unreadable;
        return opening;
    }
    if (index) list->Index();
    const std::optional<std::string> names =
        platform::ReadFileHead(formernames::BesideList(path), formernames::kMaxBytes + 1);
    // A missing or oversized table leaves the names empty and the list still opens.
    if (names && names->size() <= formernames::kMaxBytes) {
        list->SetFormerNames(formernames::Parse(*names));
    }
    opening.outcome = AreaListOpening::Outcome::opened;
    opening.list = std::move(list);
    return opening;
}
