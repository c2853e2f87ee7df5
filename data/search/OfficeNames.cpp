/*
 * Turns hits of the place index into offices in list order and writes them out as tabbed lines.
 * The constructor fills tables for both directions, place to office and office to place, which the
 * lookups then read unchanged. Find leaves the matching to the index, drops areas and offices
 * matched through lent readings, and restores list order. NameSearchResult parses a query, runs
 * Find and formats the hits.
 */
#include "data/search/OfficeNames.h"

#include <algorithm>

#include "data/office/NameList.h"

namespace {

// The office's own texts: the first three of its place's lines.
std::string_view OwnTexts(std::string_view text) {
    std::size_t end = 0;
    for (int field = 0; field < 3; ++field) {
        // Each LF is counted in: of the lines a, b, c and d, each ended by LF, the first six bytes
        // come back.
        end = text.find('\n', end);
        if (end == std::string_view::npos) return text;
        ++end;
    }
    return text.substr(0, end);
}

}  // namespace

// index_ is declared before ordinals_, so it is already set when its size is read here.
OfficeNames::OfficeNames(std::shared_ptr<const PlaceIndex> places)
    : index_(std::move(places)), ordinals_(index_->Size(), kNoOffice) {
    for (std::size_t p = 0; p < index_->Size(); ++p) {
        if (index_->KindOf(p) == PlaceIndex::Kind::office) {
            places_.push_back(static_cast<uint32_t>(p));
        }
    }
    // The index holds places in code order; sorting by line makes position o the o-th office of
    // the list and leaves lines_ ascending.
    std::sort(places_.begin(), places_.end(), [this](uint32_t a, uint32_t b) {
        return index_->ListIndex(a) < index_->ListIndex(b);
    });
    lines_.reserve(places_.size());
    for (std::size_t o = 0; o < places_.size(); ++o) {
        lines_.push_back(index_->ListIndex(places_[o]));
        ordinals_[places_[o]] = static_cast<uint32_t>(o);
    }
}

OfficeNames::OfficeNames(TStringList source)
    : OfficeNames(std::make_shared<const PlaceIndex>(std::move(source), nullptr)) {}

std::vector<uint32_t> OfficeNames::Find(const NameQuery& query) const {
    const std::vector<uint32_t> found = index_->Find(query);
    std::vector<uint32_t> hits;
    hits.reserve(found.size());
    // Without areas no office has readings lent.
    const bool lent = index_->Areas() != nullptr && !query.texts.empty();
    for (const uint32_t place : found) {
        const uint32_t office = ordinals_[place];
        if (office == kNoOffice) continue;
        if (!lent) {
            hits.push_back(office);
            continue;
        }
        const std::string_view text = index_->TextOf(place);
        const std::string_view own = OwnTexts(text);
        // Only an office the areas lent readings to may have been found by them.
        if (own.size() != text.size() &&
            !std::all_of(query.texts.begin(), query.texts.end(), [own](const std::string& t) {
                return FindSearchText(own, t, 0) != std::string_view::npos;
            })) {
            continue;
        }
        hits.push_back(office);
    }
    // Many hits are put in order by marking them: sorting would cost more.
    if (hits.size() * 16 < places_.size()) {
        // With 16,000 offices, 999 hits are sorted here, while 1,000 go through the marks below.
        std::sort(hits.begin(), hits.end());
        return hits;
    }
    std::vector<uint8_t> hit(places_.size(), 0);
    for (const uint32_t office : hits) hit[office] = 1;
    hits.clear();
    for (std::size_t o = 0; o < hit.size(); ++o) {
        if (hit[o] != 0) hits.push_back(static_cast<uint32_t>(o));
    }
    return hits;
}

AnsiString NameSearchResult(const OfficeNames& offices, std::string_view utf8Query) {
    const std::vector<uint32_t> hits = offices.Find(ParseNameQuery(utf8Query));
    if (hits.empty()) return AnsiString(kNoMatchText);
    AnsiString out;
    for (const uint32_t office : hits) {
        // The tabs alone make the text non-empty after the first hit, so the separator test holds
        // even for empty fields.
        if (!out.empty()) out += "\r\n";
        const OfficeFields f = offices.At(office);
        out += f.code;
        out += '\t';
        out += f.prefecture;
        out += '\t';
        out += f.city;
        out += '\t';
        out += f.Entry();
    }
    return out;
}
