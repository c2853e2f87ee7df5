#include "data/search/PlaceIndex.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

#include "data/CommaText.h"
#include "data/OfficeList.h"
#include "data/SearchProgram.h"
#include "data/area/AreaCodec.h"
#include "platform/CodePage.h"

namespace {

using areacodec::FieldViews;

namespace office = office_list;

// Ends a place's raw text; no normalising touches it, and nothing a user types holds it.
constexpr char kPlaceEnd = '\x02';
constexpr std::string_view kOpen = "（";
constexpr std::string_view kClose = "）";

bool SevenDigits(std::string_view code) {
    return code.size() == 7 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

uint32_t CodeValue(std::string_view code) {
    uint32_t value = 0;
    for (const char c : code) value = value * 10 + static_cast<uint32_t>(c - '0');
    return value;
}

// The text without its parenthesised parts; an unclosed one runs to the end.
std::string WithoutParentheses(std::string_view text) {
    std::string out;
    int depth = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, kOpen.size()) == kOpen) {
            ++depth;
            i += kOpen.size();
        } else if (text.substr(i, kClose.size()) == kClose && depth > 0) {
            --depth;
            i += kClose.size();
        } else {
            if (depth == 0) out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

struct Raw {
    uint32_t code;
    uint32_t tagged;
    std::size_t start;
    std::size_t length;
};

}  // namespace

PlaceIndex::PlaceIndex(TStringList offices, std::shared_ptr<const AreaList> areas)
    : offices_(std::move(offices)), areas_(std::move(areas)) {
    std::string raw;  // every place's text before normalising, in list order
    std::vector<Raw> places;

    // What offices borrow from the areas: the readings of each local government code, and of
    // each of its towns.
    std::unordered_map<std::string, std::string> cityReadings;  // local code → its readings
    std::unordered_map<std::string, std::vector<std::string>> townReadings;  // code, town
    if (areas_ != nullptr) {
        areacodec::LineSplitter splitter;
        FieldViews f;
        places.reserve(areas_->Size() + offices_.Count());
        raw.reserve(areas_->Bytes());
        for (std::size_t i = 0; i < areas_->Size(); ++i) {
            std::size_t count = 0;
            if (!splitter.Split(areas_->Record(i), f, count)) continue;
            using namespace areacodec;
            const std::size_t start = raw.size();
            raw.append(f[kPrefecture]).append(f[kCity]).append(DisplayedTown(f[kCity], f[kTown]));
            raw.push_back('\n');
            raw.append(f[kPrefectureReading]).append(f[kCityReading]);
            raw.append(DisplayedTownReading(f[kCity], f[kTown], f[kTownReading]));
            raw.push_back(kPlaceEnd);
            places.push_back(
                {CodeValue(f[kCode]), static_cast<uint32_t>(i), start, raw.size() - start});

            std::string local(f[kLocalCode]);
            auto city = cityReadings.try_emplace(local);
            if (city.second) {
                city.first->second =
                    std::string(f[kPrefectureReading]) + std::string(f[kCityReading]);
            }
            std::vector<std::string>& readings =
                townReadings[local + '\0' + WithoutParentheses(f[kTown])];
            std::string reading = WithoutParentheses(f[kTownReading]);
            if (std::find(readings.begin(), readings.end(), reading) == readings.end()) {
                readings.push_back(std::move(reading));
            }
        }
    }

    LineFields fields;
    std::string utf8;
    for (int line = 0; line < offices_.Count(); ++line) {
        utf8 = platform::Cp932ToUtf8(offices_[static_cast<std::size_t>(line)]);
        fields.Reset(utf8);
        if (fields.Count() < office::kColumnsRead || !SevenDigits(fields[office::kCode])) continue;
        const std::size_t start = raw.size();
        raw.append(fields[office::kName]).push_back('\n');
        raw.append(fields[office::kReading]).push_back('\n');
        for (const std::size_t f :
             {office::kPrefecture, office::kCity, office::kTown, office::kBlock}) {
            raw.append(fields[f]);
        }
        // The address's reading, when the area list knows the city.
        const std::string local(fields[office::kLocalCode]);
        if (const auto city = cityReadings.find(local); city != cityReadings.end()) {
            const auto towns = townReadings.find(
                local + '\0' + areacodec::StoredCharacters(fields[office::kTown]));
            if (towns == townReadings.end()) {
                raw.append("\n").append(city->second);
            } else {
                for (const std::string& town : towns->second) {
                    raw.append("\n").append(city->second).append(town);
                }
            }
        }
        raw.push_back(kPlaceEnd);
        places.push_back({CodeValue(fields[office::kCode]),
                          static_cast<uint32_t>(line) | kOfficeTag, start, raw.size() - start});
    }
    cityReadings.clear();
    townReadings.clear();

    // Code order, areas first within a code, then list order: the tag puts offices after areas.
    std::sort(places.begin(), places.end(), [](const Raw& a, const Raw& b) {
        return a.code != b.code ? a.code < b.code : a.tagged < b.tagged;
    });
    tagged_.reserve(places.size());
    codes_.reserve(places.size());
    // Normalised a piece at a time, so the build never holds the whole text twice over.
    constexpr std::size_t kPiece = 1 << 16;
    std::string piece;
    piece.reserve(kPiece + 4096);
    haystack_.reserve(raw.size() + raw.size() / 8);
    const auto flush = [&] {
        haystack_ += NormaliseSearchLines(piece);
        piece.clear();
    };
    for (const Raw& p : places) {
        tagged_.push_back(p.tagged);
        codes_.push_back(p.code);
        piece.append(raw, p.start, p.length);
        if (piece.size() >= kPiece) flush();
    }
    flush();
    raw.clear();
    raw.shrink_to_fit();

    starts_.reserve(places.size() + 1);
    starts_.push_back(0);
    for (std::size_t i = 0; i < haystack_.size(); ++i) {
        if (haystack_[i] != kPlaceEnd) continue;
        haystack_[i] = '\n';
        starts_.push_back(static_cast<uint32_t>(i + 1));
    }
    if (starts_.size() != tagged_.size() + 1) {
        throw std::logic_error("place index: texts and places out of step");
    }
    haystack_.shrink_to_fit();
}

OfficeFields PlaceIndex::OfficeAt(std::size_t place) const {
    LineFields fields;
    fields.Reset(offices_[ListIndex(place)]);
    OfficeFields out;
    out.code = fields[office::kCode];
    out.prefecture = fields[office::kPrefecture];
    out.city = fields[office::kCity];
    out.townBlock = AnsiString(fields[office::kTown]) + AnsiString(fields[office::kBlock]);
    out.name = fields[office::kName];
    out.reading = fields[office::kReading];
    return out;
}

PlaceIndex::Place PlaceIndex::At(std::size_t place) const {
    Place out;
    out.kind = KindOf(place);
    if (out.kind == Kind::office) {
        const OfficeFields f = OfficeAt(place);
        out.code = f.code;
        out.prefecture = platform::Cp932ToUtf8(f.prefecture);
        out.city = platform::Cp932ToUtf8(f.city);
        out.place = platform::Cp932ToUtf8(f.Entry());
        out.reading = platform::Cp932ToUtf8(f.reading);
        return out;
    }
    areacodec::LineSplitter splitter;
    FieldViews f;
    std::size_t count = 0;
    splitter.Split(areas_->Record(ListIndex(place)), f, count);
    out.code = f[areacodec::kCode];
    out.prefecture = f[areacodec::kPrefecture];
    out.city = f[areacodec::kCity];
    out.place = areacodec::DisplayedTown(f[areacodec::kCity], f[areacodec::kTown]);
    out.reading = areacodec::DisplayedTownReading(f[areacodec::kCity], f[areacodec::kTown],
                                                  f[areacodec::kTownReading]);
    return out;
}

std::string PlaceIndex::AddressBlock(std::size_t place) const {
    const Place p = At(place);
    return "〒" + p.code.substr(0, 3) + "-" + p.code.substr(3) + "\n" + p.prefecture + p.city +
           p.place;
}

bool PlaceIndex::Holds(uint32_t place, std::string_view text) const {
    const std::string_view hay =
        std::string_view(haystack_).substr(starts_[place], starts_[place + 1] - starts_[place]);
    return FindSearchText(hay, text, 0) != std::string_view::npos;
}

std::vector<uint32_t> PlaceIndex::FindText(std::string_view text) const {
    std::vector<uint32_t> hits;
    uint32_t place = 0;
    std::size_t at = FindSearchText(haystack_, text, 0);
    while (at != std::string_view::npos) {
        // Hits are dense for broad terms: a step at a time costs least over the whole walk.
        while (starts_[place + 1] <= at) ++place;
        hits.push_back(place);
        at = FindSearchText(haystack_, text, starts_[place + 1]);
    }
    return hits;
}

std::vector<uint32_t> PlaceIndex::Find(const NameQuery& query) const {
    if (query.Empty()) return {};
    std::vector<uint32_t> hits;
    bool narrowed = false;
    if (!query.codePrefixes.empty()) {
        // Places are in code order: each prefix is one run of them.
        uint32_t from = 0;
        uint32_t to = static_cast<uint32_t>(Size());
        for (const std::string& prefix : query.codePrefixes) {
            if (prefix.size() > 7) return {};
            uint32_t scale = 1;
            for (std::size_t i = prefix.size(); i < 7; ++i) scale *= 10;
            const uint32_t low = CodeValue(prefix) * scale;
            const uint32_t high = low + scale;
            from = std::max(
                from, static_cast<uint32_t>(std::lower_bound(codes_.begin(), codes_.end(), low) -
                                            codes_.begin()));
            to = std::min(
                to, static_cast<uint32_t>(std::lower_bound(codes_.begin(), codes_.end(), high) -
                                          codes_.begin()));
        }
        if (from >= to) return {};
        hits.resize(to - from);
        std::iota(hits.begin(), hits.end(), from);
        narrowed = true;
    }
    // The longest term first: it usually leaves the fewest places to look at for the others.
    std::vector<std::string_view> texts(query.texts.begin(), query.texts.end());
    std::stable_sort(texts.begin(), texts.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    for (const std::string_view text : texts) {
        if (!narrowed) {
            hits = FindText(text);
            narrowed = true;
        } else if (hits.size() * 8 < Size()) {
            std::erase_if(hits, [&](uint32_t p) { return !Holds(p, text); });
        } else {
            std::vector<uint32_t> found = FindText(text);
            std::vector<uint32_t> both;
            std::set_intersection(hits.begin(), hits.end(), found.begin(), found.end(),
                                  std::back_inserter(both));
            hits = std::move(both);
        }
        if (hits.empty()) break;
    }
    return hits;
}

std::size_t PlaceIndex::Bytes() const {
    std::size_t bytes =
        haystack_.capacity() +
        (tagged_.capacity() + codes_.capacity() + starts_.capacity()) * sizeof(uint32_t);
    for (std::size_t i = 0; i < static_cast<std::size_t>(offices_.Count()); ++i) {
        bytes += offices_[i].size() + 8;
    }
    if (areas_ != nullptr) bytes += areas_->Bytes() + areas_->Size() * 4 * sizeof(uint32_t);
    return bytes;
}

std::string PlaceSearchResult(const PlaceIndex& index, std::string_view utf8Query) {
    const std::vector<uint32_t> hits = index.Find(ParseNameQuery(utf8Query, true));
    if (hits.empty()) return platform::Cp932ToUtf8(SearchProgram::NoMatch());
    std::string out;
    for (const uint32_t place : hits) {
        if (!out.empty()) out += "\r\n";
        const PlaceIndex::Place p = index.At(place);
        out += p.kind == PlaceIndex::Kind::area ? PlaceIndex::kAreaKind : PlaceIndex::kOfficeKind;
        for (const std::string* field : {&p.code, &p.prefecture, &p.city, &p.place}) {
            out += '\t';
            out += *field;
        }
    }
    return out;
}
