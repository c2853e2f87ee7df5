#include "data/area/AreaList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>

#include "data/office/PostalCode.h"
#include "platform/Files.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool AreaList::Load(const std::string& path, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, f.get());
        bytes.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    if (std::ferror(f.get())) {
        error = std::strerror(errno);
        return false;
    }
    Assign(std::move(bytes));
    return true;
}

void AreaList::Assign(std::string bytes) {
    bytes_ = std::move(bytes);
    starts_.clear();
    lengths_.clear();
    std::vector<uint32_t> codes;
    areacodec::LineSplitter splitter;
    areacodec::FieldViews fields;
    const std::string_view text(bytes_);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        std::size_t count = 0;
        if (splitter.Split(line, fields, count) && IsPostalCode(fields[areacodec::kCode])) {
            starts_.push_back(static_cast<uint32_t>(start));
            lengths_.push_back(static_cast<uint32_t>(line.size()));
            codes.push_back(PostalCodeValue(fields[areacodec::kCode]));
        }
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    byCode_.resize(codes.size());
    std::iota(byCode_.begin(), byCode_.end(), 0u);
    std::stable_sort(byCode_.begin(), byCode_.end(),
                     [&](uint32_t a, uint32_t b) { return codes[a] < codes[b]; });
    codes_.resize(codes.size());
    for (std::size_t k = 0; k < byCode_.size(); ++k) codes_[k] = codes[byCode_[k]];
}

std::span<const uint32_t> AreaList::WithCode(std::string_view code) const {
    if (!IsPostalCode(code)) return {};
    const auto [from, to] = std::equal_range(codes_.begin(), codes_.end(), PostalCodeValue(code));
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
    for (const uint32_t i : WithCode(code)) {
        if (!answer.empty()) answer += "\r\n";
        answer += CodeLine(i);
    }
    return answer;
}

AreaListOpening OpenAreaList(const std::string& path) {
    AreaListOpening opening;
    std::error_code ignored;
    if (path.empty() || !std::filesystem::exists(path, ignored)) return opening;
    auto list = std::make_shared<AreaList>();
    if (!list->Load(path, opening.reason)) {
        opening.outcome = AreaListOpening::Outcome::unreadable;
        return opening;
    }
    const std::optional<std::string> names =
        platform::ReadFileHead(formernames::BesideList(path), formernames::kMaxBytes + 1);
    if (names && names->size() <= formernames::kMaxBytes) {
        list->SetFormerNames(formernames::Parse(*names));
    }
    opening.outcome = AreaListOpening::Outcome::opened;
    opening.list = std::move(list);
    return opening;
}
