/*
 * Builds one searchable text out of the area and office lists and answers queries over it. The
 * constructor goes through both lists twice: first to collect codes, sizes and the readings areas
 * lend to offices, then, in code order, to write and normalise each place's text. Find turns code
 * prefixes into a run of places and leaves the texts to FindEveryText. The tables hold just list
 * positions and normalised text, so what a hit shows is split again from the lists by At and
 * OfficeAt.
 */
#include "data/search/PlaceIndex.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

#include "data/area/AreaCodec.h"
#include "data/office/OfficeCodec.h"
#include "data/office/PostalCode.h"
#include "data/office/SearchProgram.h"
#include "platform/CodePage.h"

namespace {

using areacodec::FieldViews;

namespace office = officecodec;

// Ends a place's raw text; no normalising touches it, and nothing a user types holds it.
constexpr char kPlaceEnd = '\x02';
// These take several bytes in UTF-8, so they are compared as strings and skipped by their whole
// length.
constexpr std::string_view kOpen = "（";
constexpr std::string_view kClose = "）";

// The text without its parenthesised parts; an unclosed one runs to the end.
std::string WithoutParentheses(std::string_view text) {
    // Depth counts nesting, and text is copied at depth zero. A closing mark with no opening one
    // before it is kept as ordinary text. Copying byte by byte is fine because UTF-8 characters
    // cannot match from the middle of another.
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

// The sort key of a place: its code as a number, then its list position with the office tag.
struct Ordered {
    uint32_t code;
    uint32_t tagged;
};

}  // namespace

PlaceIndex::PlaceIndex(TStringList offices, std::shared_ptr<const AreaList> areas)
    : offices_(std::move(offices)), areas_(std::move(areas)) {
    // First the places and their order, then each place's text made and normalised in that
    // order: the texts are never held twice, once as read and once normalised (peak memory of
    // the index of both lists 3.1 → 2.2 times the two sources).
    std::vector<Ordered> places;
    // An estimate for reserving, not a limit: normalising can lengthen a text, as when ㈱ becomes
    // the four characters of 株式会社.
    std::size_t rawBytes = 0;

    // What offices borrow from the areas: the readings of each local government code, and of
    // each of its towns.
    std::unordered_map<std::string, std::string> cityReadings;  // local code → its readings
    // The key is local code, a zero byte, then the town without its parentheses; the zero keeps
    // the two parts from running together.
    std::unordered_map<std::string, std::vector<std::string>> townReadings;  // code, town
    areacodec::LineSplitter splitter;
    FieldViews area;
    // Fills `area`, which areaText reads, so it has to run just before areaText for the same
    // record.
    const auto splitArea = [&](std::size_t i) {
        std::size_t count = 0;
        return splitter.Split(areas_->Record(i), area, count);
    };
    // A place's text, from its fields just split: what it is called, then its readings, one per
    // line. Made once to count it and once to keep it.
    std::string scratch;
    // The extra byte is for the end mark each place gets later.
    const auto counted = [&](const auto& text) {
        scratch.clear();
        text(scratch);
        rawBytes += scratch.size() + 1;
    };
    // Two lines, the names and then the readings. The last has no LF of its own: the place's end
    // mark becomes it once normalising is done.
    const auto areaText = [&](std::string& out) {
        using namespace areacodec;
        out.append(area[kPrefecture]).append(area[kCity]);
        out.append(DisplayedTown(area[kCity], area[kTown])).push_back('\n');
        out.append(area[kPrefectureReading]).append(area[kCityReading]);
        out.append(DisplayedTownReading(area[kCity], area[kTown], area[kTownReading]));
    };
    if (areas_ != nullptr) {
        places.reserve(areas_->Size() + offices_.Count());
        for (std::size_t i = 0; i < areas_->Size(); ++i) {
            if (!splitArea(i)) continue;
            using namespace areacodec;
            places.push_back({PostalCodeValue(area[kCode]), static_cast<uint32_t>(i)});
            counted(areaText);

            std::string local(area[kLocalCode]);
            // The first record of a local code sets the city's reading; later records find the
            // entry there and leave it.
            auto city = cityReadings.try_emplace(local);
            if (city.second) {
                city.first->second =
                    std::string(area[kPrefectureReading]) + std::string(area[kCityReading]);
            }
            // Several records may share a town once parentheses are removed. Each distinct reading
            // is kept once, so an office there is not lent the same line twice.
            std::vector<std::string>& readings =
                townReadings[local + '\0' + WithoutParentheses(area[kTown])];
            std::string reading = WithoutParentheses(area[kTownReading]);
            if (std::find(readings.begin(), readings.end(), reading) == readings.end()) {
                readings.push_back(std::move(reading));
            }
        }
    }

    office::LineSplitter officeSplitter;
    office::FieldViews office;
    std::string utf8;
    // Leaves the line's fields in `office` for officeText, and tells whether the line is an office
    // at all.
    const auto splitOffice = [&](uint32_t line) {
        utf8 = platform::Cp932ToUtf8(offices_[line]);
        return office::IsOffice(officeSplitter, utf8, office);
    };
    // Name, reading and address must stay the first three lines, since OfficeNames tells an
    // office's own texts from lent ones by that count.
    const auto officeText = [&](std::string& out) {
        out.append(office[office::kName]).push_back('\n');
        out.append(office[office::kReading]).push_back('\n');
        for (const std::size_t f :
             {office::kPrefecture, office::kCity, office::kTown, office::kBlock}) {
            out.append(office[f]);
        }
        // The address's reading, when the area list knows the city.
        const std::string local(office[office::kLocalCode]);
        // An unknown town still gets the city's reading. A town with two readings gets two lines,
        // each starting with the city's, so that office ends up with five lines. Without areas the
        // maps are empty and nothing is lent.
        if (const auto city = cityReadings.find(local); city != cityReadings.end()) {
            const auto towns = townReadings.find(
                local + '\0' + areacodec::StoredCharacters(office[office::kTown]));
            if (towns == townReadings.end()) {
                out.append("\n").append(city->second);
            } else {
                for (const std::string& town : towns->second) {
                    out.append("\n").append(city->second).append(town);
                }
            }
        }
    };

    // Offices come after the areas because counting their text already needs the complete reading
    // maps.
    for (uint32_t line = 0; line < static_cast<uint32_t>(offices_.Count()); ++line) {
        if (!splitOffice(line)) continue;
        places.push_back({PostalCodeValue(office[office::kCode]), line | kOfficeTag});
        counted(officeText);
    }

    // Code order, areas first within a code, then list order: the tag puts offices after areas.
    std::sort(places.begin(), places.end(), [](const Ordered& a, const Ordered& b) {
        return a.code != b.code ? a.code < b.code : a.tagged < b.tagged;
    });
    tagged_.reserve(places.size());
    codes_.reserve(places.size());

    // Normalised a piece at a time.
    constexpr std::size_t kPiece = 1 << 16;
    std::string piece;
    piece.reserve(kPiece + 4096);
    haystack_.reserve(rawBytes);
    // Called between places, so a text is not cut where neighbouring characters might have to be
    // normalised together. A piece can pass kPiece by the length of one place, which the spare
    // 4096 bytes are for.
    const auto flush = [&] {
        haystack_ += NormaliseSearchLines(piece);
        piece.clear();
    };
    for (const Ordered& p : places) {
        tagged_.push_back(p.tagged);
        codes_.push_back(p.code);
        if ((p.tagged & kOfficeTag) != 0) {
            // The result can be ignored: this line passed the same split in the first pass.
            splitOffice(p.tagged & ~kOfficeTag);
            officeText(piece);
        } else {
            splitArea(p.tagged);
            areaText(piece);
        }
        piece.push_back(kPlaceEnd);
        if (piece.size() >= kPiece) flush();
    }
    // What is left after the last full piece.
    flush();

    starts_.reserve(places.size() + 1);
    starts_.push_back(0);
    // Each end mark becomes the LF of its place's last line, and the next place starts after it.
    // Texts "a" and "b LF c" become "a LF b LF c LF", with starts 0, 2 and 6.
    for (std::size_t i = 0; i < haystack_.size(); ++i) {
        if (haystack_[i] != kPlaceEnd) continue;
        haystack_[i] = '\n';
        starts_.push_back(static_cast<uint32_t>(i + 1));
    }
    // An end mark inside a list's own text would add a start and shift the places after it, so the
    // build stops instead.
    if (starts_.size() != tagged_.size() + 1) {
        throw std::logic_error("place index: texts and places out of step");
    }
    // Made smaller only when that saves much: it holds the text twice for a moment.
    if (haystack_.capacity() - haystack_.size() > haystack_.size() / 8) haystack_.shrink_to_fit();
}

// `place` must be an office: ListIndex drops the tag, so an area's record number would be taken
// for an office line.
OfficeFields PlaceIndex::OfficeAt(std::size_t place) const {
    office::LineSplitter splitter;
    office::FieldViews fields;
    splitter.Split(offices_[ListIndex(place)], fields);
    return OfficeFields::Of(fields);
}

// Office fields are Ansi and are converted, except the code, whose digits are the same bytes in
// both encodings. Area fields are already UTF-8.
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
    // Code 1000001 gives 〒100-0001.
    return "〒" + p.code.substr(0, 3) + "-" + p.code.substr(3) + "\n" + p.prefecture + p.city +
           p.place;
}

std::vector<uint32_t> PlaceIndex::Find(const NameQuery& query) const {
    if (query.Empty()) return {};
    std::optional<std::vector<uint32_t>> within;
    if (!query.codePrefixes.empty()) {
        // Places are in code order: each prefix is one run of them.
        uint32_t from = 0;
        uint32_t to = static_cast<uint32_t>(Size());
        // Every prefix must match, so the runs are intersected: `from` can just rise and `to` just
        // fall. Prefixes 100 and 150 leave nothing.
        for (const std::string& prefix : query.codePrefixes) {
            // Codes have seven digits, so a longer prefix matches none.
            if (prefix.size() > 7) return {};
            uint32_t scale = 1;
            for (std::size_t i = prefix.size(); i < 7; ++i) scale *= 10;
            // Prefix 100 has scale 10,000 and covers 1000000 up to, but not including, 1010000; a
            // full code has scale 1 and covers itself.
            const uint32_t low = PostalCodeValue(prefix) * scale;
            const uint32_t high = low + scale;
            from = std::max(
                from, static_cast<uint32_t>(std::lower_bound(codes_.begin(), codes_.end(), low) -
                                            codes_.begin()));
            to = std::min(
                to, static_cast<uint32_t>(std::lower_bound(codes_.begin(), codes_.end(), high) -
                                          codes_.begin()));
        }
        if (from >= to) return {};
        within.emplace(to - from);
        std::iota(within->begin(), within->end(), from);
    }
    // Without prefixes `within` stays unset and the whole text is searched; without texts the run
    // itself is the answer.
    return FindEveryText({haystack_, starts_}, query.texts, std::move(within));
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
    // Allows terms Shift-JIS cannot hold, because the area list is UTF-8 and may contain them.
    return PlaceHitLines(index, index.Find(ParseNameQuery(utf8Query, true)));
}

std::string PlaceHitLines(const PlaceIndex& index, const std::vector<uint32_t>& hits) {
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
