/*
 * Places a postal address in a city and town of the national list and judges the code given with
 * it. Building takes area records, then offices, then Finish, which adds former city names and
 * makes the search indexes; Saved writes the finished tables and FromSaved opens them again,
 * reading a city's towns and the office names at first use. A lookup normalises the address,
 * FindCity takes the prefecture and city off its front, AreaCodes and TownCodes narrow the town's
 * records to one code where they can, and Place may put an office's code in their stead. Check
 * turns the outcome into a verdict. Codes are held as numbers, and positions are byte offsets into
 * the normalised text.
 */
#include "data/address/AddressCheck.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "data/office/Utf8.h"
#include "data/search/SavedBytes.h"

namespace addresscheck {
namespace {

using addresstext::Floor;
using addresstext::Note;

// Means none for record indexes, office indexes and presentCity as well as for cities. AreaCodes
// writes the same value out as UINT32_MAX and presentCity carries it into the saved tables, so
// changing it changes both.
constexpr uint32_t kNoCity = UINT32_MAX;
// Bounds the candidates Check lists, not the codes it compares with: a given code that is the
// twelfth of the town still matches.
constexpr size_t kMostCandidates = 10;

// Takes exactly seven ASCII digits, so the number stays below 10,000,000 and cannot overflow.
// Leading zeros are lost here and come back in CodeDigits: 0600001 becomes 600001 and is written
// as 0600001 again.
std::optional<uint32_t> CodeNumber(std::string_view digits) {
    if (digits.size() != 7) return std::nullopt;
    uint32_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n;
}

// Fills from the last digit backwards, so a short number keeps the zeros the string began with.
std::string CodeDigits(uint32_t code) {
    std::string digits(7, '0');
    for (size_t i = 7; i-- > 0; code /= 10) digits[i] = static_cast<char>('0' + code % 10);
    return digits;
}

// Keeps the order in which codes were first met, which is the order candidates are shown in. A
// size of 1 afterwards means the records agree on one code, and callers rely on that.
void AddOnce(std::vector<uint32_t>& codes, uint32_t code) {
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
}

// The city without its 郡 part (紋別郡興部町 → 興部町); empty when it has none.
std::string WithoutDistrict(const std::string& city) {
    const size_t at = city.find("郡");
    if (at == std::string::npos) return {};
    const std::string rest = city.substr(at + std::string_view("郡").size());
    return rest;
}

// How far a town of the list is read from the rest of an address: the bytes of the rest it
// takes, or npos. 大字 and 字, which the list leaves out, may come before the town or inside it
// (大字山王町, 西条町大字西条 for 西条町西条); a town's last 町 may be left off when only the lot
// follows (原目1 for 原目町). `short_` says the 町 was left off.
size_t TownLength(std::string_view rest, std::string_view town, bool& short_) {
    // i walks the rest and j the town. For 西条町大字西条 against 西条町西条 both reach 9, the 大字 moves i
    // alone to 15, and the last two characters bring i to 21, the length returned, while the town
    // has 15 bytes. An empty town gives 0, not npos.
    constexpr std::string_view kDistrict = "大字", kSection = "字", kTownWord = "町";
    short_ = false;
    size_t i = 0, j = 0;
    while (j < town.size()) {
        // At the start of a character: 大字 or 字 the town does not have there is left out.
        if ((static_cast<unsigned char>(town[j]) & 0xC0) != 0x80) {
            // Tried again after each skip, since continue returns here with j unmoved. A 字 that is
            // part of the town's own name is not skipped, because then next starts with it too.
            const std::string_view left = rest.substr(i), next = town.substr(j);
            if (left.starts_with(kDistrict) && !next.starts_with(kDistrict)) {
                i += kDistrict.size();
                continue;
            }
            if (left.starts_with(kSection) && !next.starts_with(kSection)) {
                i += kSection.size();
                continue;
            }
        }
        if (i < rest.size() && rest[i] == town[j]) {
            ++i;
            ++j;
            continue;
        }
        // Back to the start of the character both were in.
        while (j > 0 && (static_cast<unsigned char>(town[j]) & 0xC0) == 0x80) {
            --i;
            --j;
        }
        const std::string_view left = rest.substr(i);
        // For 原目1 against 原目町 both stand at 6, the town has just 町 left and a digit follows, so 6
        // is returned. Before another kanji the missing 町 would mean a different town, and j > 0
        // keeps a town that is 町 alone from matching nothing.
        if (town.substr(j) == kTownWord && j > 0 &&
            (left.empty() || static_cast<unsigned char>(left[0]) < 0x80)) {
            short_ = true;
            return i;
        } else {
            return std::string_view::npos;
        }
    }
    return i;
}

// The 字 or 大字 a part of a town may be written with.
std::string_view WithoutSection(std::string_view text) {
    // Takes off one word at most. The caller can tell from the shorter size that something was
    // removed, as AreaCodes and TownCodes do.
    for (const std::string_view word : {std::string_view("大字"), std::string_view("字")}) {
        if (text.starts_with(word)) return text.substr(word.size());
    }
    return text;
}

// Where the streets of a Kyoto address end (烏丸通御池下る虎屋町: after 下る); 0 when it names
// none. The last of 上る, 下る, 東入 and 西入 ends them, with its る when it has one.
size_t StreetsEnd(std::string_view rest) {
    // The spellings overlap with nothing but the optional る, so each is searched through the whole
    // text and the furthest end wins, whichever word gave it.
    constexpr std::string_view kWays[] = {"上る", "下る", "上がる", "下がる", "東入", "西入"};
    size_t end = 0;
    for (const std::string_view way : kWays) {
        for (size_t at = rest.find(way); at != std::string_view::npos;
             at = rest.find(way, at + way.size())) {
            size_t after = at + way.size();
            if (!way.ends_with("る") && rest.substr(after).starts_with("る")) {
                after += std::string_view("る").size();
            }
            // The block of the street it leads to: 五条下る3丁目, 御前西入2筋目.
            size_t digits = after;
            while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
            // Digits count as part of the streets when 丁目 or 筋目 follows; bare digits are left for
            // the lot. In 五条下る3丁目 the way ends at 12, the digit at 13 and the block at 19, so 19
            // is the end.
            if (digits > after) {
                for (const std::string_view block : {"丁目", "筋目"}) {
                    if (rest.substr(digits).starts_with(block)) after = digits + block.size();
                }
            }
            end = std::max(end, after);
        }
    }
    return end;
}

// Streets compared with 通 left out, as people often do.
std::string StreetKey(std::string_view streets) {
    // Drops 通 wherever it stands, so 烏丸通御池下る and 烏丸御池下る give one key. Going byte by byte cannot
    // cut a character, as the first byte of 通 does not occur inside another one in UTF-8.
    std::string key;
    constexpr std::string_view kStreet = "通";
    for (size_t i = 0; i < streets.size();) {
        if (streets.substr(i).starts_with(kStreet)) {
            i += kStreet.size();
        } else {
            key.push_back(streets[i++]);
        }
    }
    return key;
}

// The bytes of the first character of a text, as one number.
uint32_t FirstKey(std::string_view text) {
    // At least one byte is taken even if the length comes back as 0, and no more than the text
    // has. 町 is E7 94 BA and gives 0xE794BA; an empty text gives 0. A UTF-8 character has at most
    // four bytes, so the key fits.
    const size_t n = std::min<size_t>(std::max<size_t>(utf8::Length(text), 1), text.size());
    uint32_t key = 0;
    for (size_t i = 0; i < n; ++i) key = key << 8 | static_cast<unsigned char>(text[i]);
    return key;
}

}  // namespace

// Gives the indexes into towns whose base begins with the same character as the text, in list
// order. They are candidates only: the caller still compares the names. For a city from saved
// tables the index is filled by TownsOf, so the city must come from there.
const std::vector<uint32_t>& AddressPlacer::City::Starting(std::string_view text) const {
    static const std::vector<uint32_t> kNone;
    if (text.empty()) return kNone;
    const auto found = byFirst.find(FirstKey(text));
    return found == byFirst.end() ? kNone : found->second;
}

// The words written into the verdict column. A new Verdict needs its case here, or its column
// comes out empty.
const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::match:
            return "一致";
        case Verdict::assigned:
            return "付与";
        case Verdict::mismatch:
            return "不一致";
        case Verdict::several:
            return "候補複数";
        case Verdict::none:
            return "該当なし";
        case Verdict::uncertain:
            return "要確認";
    }
    return "";
}

// Turns a result into the columns added to a CSV row. Codes go through ShownCode, candidates are
// joined by single spaces, and a result without code or kind leaves those columns empty.
addresscsv::Added Columns(const Result& result) {
    addresscsv::Added added;
    added.verdict = VerdictName(result.verdict);
    if (!result.code.empty()) added.code = addresstext::ShownCode(result.code);
    added.kind = result.kind == Kind::area ? "地域" : result.kind == Kind::office ? "事業所" : "";
    for (const std::string& code : result.candidates) {
        if (!added.candidates.empty()) added.candidates.push_back(' ');
        added.candidates += addresstext::ShownCode(code);
    }
    added.placedAt = result.placedAt;
    added.split = result.split;
    return added;
}

// Areas go first because AddOffice looks its city up without creating it, and OfficeKey strips the
// names of the prefectures known so far. Finish goes last because its indexes and orders cover the
// tables as they stand then.
AddressPlacer::AddressPlacer(const std::vector<AreaEntry>& areas,
                             const std::vector<OfficeEntry>& offices) {
    for (const AreaEntry& area : areas) AddArea(area);
    for (const OfficeEntry& office : offices) AddOffice(office);
    Finish();
}

// Finds a city by its normalised names and returns its index, creating prefecture and city when
// add is set; otherwise an unknown one gives kNoCity. Indexes stay valid as cities_ grows, while
// references into it may not.
uint32_t AddressPlacer::CityOf(std::string_view prefecture, std::string_view city, bool add) {
    // Records come city by city: the last one is asked for again and again.
    if (lastCityIndex_ != kNoCity && prefecture == lastPrefecture_ && city == lastCity_) {
        return lastCityIndex_;
    }
    const std::string p = addresstext::Normalise(prefecture);
    auto found = prefectureIndex_.find(p);
    if (found == prefectureIndex_.end()) {
        if (!add) return kNoCity;
        found = prefectureIndex_.emplace(p, static_cast<uint32_t>(prefectures_.size())).first;
        prefectures_.push_back(p);
    }
    const std::string c = addresstext::Normalise(city);
    // The prefecture's index in front keeps cities of the same name in two prefectures apart.
    const std::string key = std::to_string(found->second) + "\n" + c;
    uint32_t index = kNoCity;
    if (const auto known = cityIndex_.find(key); known != cityIndex_.end()) {
        index = known->second;
    } else if (add) {
        index = static_cast<uint32_t>(cities_.size());
        // The shown spellings are those of the first record that names the city; later spellings
        // that normalise alike join it. The short name stays empty until Finish can tell whether
        // it is unique.
        cities_.push_back(
            City{c, std::string(prefecture), std::string(city), {}, found->second, {}, {}, {}});
        cityIndex_.emplace(key, index);
    }
    lastPrefecture_ = prefecture;
    lastCity_ = city;
    lastCityIndex_ = index;
    return index;
}

// A record whose code is not seven digits is dropped before its city is looked up, so such records
// alone never create a city.
void AddressPlacer::AddArea(const AreaEntry& area) {
    const std::optional<uint32_t> code = CodeNumber(area.code);
    if (!code) return;
    const uint32_t city = CityOf(area.prefecture, area.city, true);
    // The city followed by the lot is shown as no town at all; the list's own words say which
    // lots.
    const std::string_view town =
        area.town.empty() && area.listTown.find("の次に") != std::string_view::npos ? area.listTown
                                                                                    : area.town;
    // The split town may come from the list's own words, but the shown text stays area.town. A
    // record for lots directly under the city is therefore matched by its lots and still shown
    // without a town.
    cities_[city].towns.push_back(TownRecord{addresstext::SplitTown(addresstext::Normalise(town)),
                                             *code, std::string(area.town), kNoCity, area.record});
}

// Adds an office to a city that an area record has already created; one with an unreadable code or
// an unknown city is left out. The name is kept twice: normalised whole for the exact lookup, and
// as an OfficeKey for the looser one.
void AddressPlacer::AddOffice(const OfficeEntry& office) {
    const std::optional<uint32_t> code = CodeNumber(office.code);
    if (!code) return;
    const uint32_t city = CityOf(office.prefecture, office.city, false);
    if (city == kNoCity) return;
    const auto index = static_cast<uint32_t>(offices_.size());
    // An Office holds views, and officeTexts_ owns the strings behind them. That container must
    // not move its elements as it grows, or the earlier views would dangle.
    const auto kept = [this](std::string text) -> std::string_view {
        return officeTexts_.emplace_back(std::move(text));
    };
    offices_.push_back(Office{city, kept(addresstext::Normalise(office.town)), *code,
                              kept(std::string(office.town)), kept(OfficeKey(office.name))});
    officesByName_[addresstext::Normalise(office.name)].push_back(index);
}

// Finds the offices whose member equals the value by two binary searches: the first gives where
// smaller values end, the second where equal ones do. The order must be sorted by that same
// member. A value no office has gives an empty span, and the span is valid as long as the order
// vector is unchanged.
template <auto Member>
std::span<const uint32_t> AddressPlacer::OfficesWith(const std::vector<uint32_t>& order,
                                                     uint32_t value) const {
    const auto from = std::partition_point(order.begin(), order.end(),
                                           [&](uint32_t o) { return offices_[o].*Member < value; });
    const auto to = std::partition_point(from, order.end(),
                                         [&](uint32_t o) { return offices_[o].*Member == value; });
    return {from, to};
}

// Sorts office indexes, not the offices, so the indexes in officesByName_ stay right. The stable
// sort leaves offices with equal values in the order they were added.
template <auto Member>
std::vector<uint32_t> AddressPlacer::OfficeOrder() const {
    std::vector<uint32_t> order(offices_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
        return offices_[a].*Member < offices_[b].*Member;
    });
    return order;
}

// Reads an order back and checks what OfficesWith needs of it: one index per office, each within
// bounds, values never falling. The bounds test stands first because the comparison after it
// indexes offices_.
template <auto Member>
std::vector<uint32_t> AddressPlacer::SavedOfficeOrder(savedbytes::Reader& r) const {
    std::vector<uint32_t> order = r.U32s();
    if (order.size() != offices_.size()) throw savedbytes::BadSavedBytes("saved order cut short");
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] >= offices_.size() ||
            (i > 0 && offices_[order[i]].*Member < offices_[order[i - 1]].*Member)) {
            throw savedbytes::BadSavedBytes("saved order out of order");
        }
    }
    return order;
}

// Only notes the name. AddFormerNames reads the notes when Finish runs, so a name has to be added
// before that to count.
void AddressPlacer::AddFormerName(std::string_view prefecture, std::string_view city,
                                  std::string_view town, std::string_view present) {
    formerNames_.push_back(FormerName{std::string(prefecture), std::string(city), std::string(town),
                                      std::string(present)});
}

// Gives a former city name a city of its own, filled with copies of the town records that now
// belong to the present city. An address in the old name then goes through the same lookup as a
// current one.
void AddressPlacer::AddFormerNames() {
    struct Shipped {
        std::string_view prefecture, city, town, present;
    };
    static constexpr Shipped kFormerNames[] = {
#include "data/address/FormerNames.inc"
    };
    // The built-in names come before the added ones. The latter are views into formerNames_, which
    // must not change during this walk.
    std::vector<Shipped> names(std::begin(kFormerNames), std::end(kFormerNames));
    for (const FormerName& name : formerNames_) {
        names.push_back(Shipped{name.prefecture, name.city, name.town, name.present});
    }
    // Separates the list's cities from those created below. With 3 cities at the start a former
    // one gets index 3; its next row finds it at 3, which is not below 3, and goes on adding
    // towns, while a name found at 0 to 2 is still current and is skipped.
    const auto known = cities_.size();
    // Both tables may name a town: it is read once.
    std::unordered_map<std::string, bool> seen;
    for (const Shipped& former : names) {
        std::string key = std::string(former.prefecture) + "\n" + std::string(former.city) + "\n" +
                          std::string(former.town) + "\n" + std::string(former.present);
        if (!seen.emplace(std::move(key), true).second) continue;
        const uint32_t present = CityOf(former.prefecture, former.present, false);
        const uint32_t again = CityOf(former.prefecture, former.city, false);
        // A list that has the name again, or lacks the city that has the town now.
        if (present == kNoCity || (again != kNoCity && again < known)) continue;
        const uint32_t city = CityOf(former.prefecture, former.city, true);
        const std::string town = addresstext::Normalise(former.town);
        // Walks a copy because records are appended to a city inside the loop; were it the same
        // city, growth would move the records being read.
        for (const TownRecord& record : std::vector<TownRecord>(cities_[present].towns)) {
            // A row without a town takes over just the city's default record, the one with neither
            // town nor brackets. A row with a town takes each record of that base, whatever its
            // brackets say.
            const bool same = town.empty()
                                  ? record.town.base.empty() && record.town.note == Note::none
                                  : record.town.base == town;
            if (!same) continue;
            TownRecord copy = record;
            // Makes ShownCity print the name in use today, although the address was found under
            // the old one.
            copy.presentCity = present;
            cities_[city].towns.push_back(std::move(copy));
        }
    }
}

// A record copied for a former name leads to the present city's spelling; other records use the
// city they stand in.
const std::string& AddressPlacer::ShownCity(const City& city, const TownRecord& record) const {
    return record.presentCity == kNoCity ? city.shownCity : cities_[record.presentCity].shownCity;
}

// Runs once, after the last record: IndexTowns appends to its indexes, so a second run would list
// the towns twice. Former names come first so that they are counted and indexed like the other
// cities.
void AddressPlacer::Finish() {
    AddFormerNames();
    // A city may go without its 郡 part only where that leaves it one of a kind.
    std::unordered_map<std::string, int> names;  // prefecture index, LF, name
    const auto key = [](const City& city, const std::string& name) {
        return std::to_string(city.prefecture) + "\n" + name;
    };
    for (const City& city : cities_) {
        // Counts full and short names together. If 興部町 comes from one district alone its count is
        // 1 and the short form is allowed; a second district with such a town, or a city of
        // exactly that name, makes it 2 and both must be written in full.
        ++names[key(city, city.name)];
        const std::string shortName = WithoutDistrict(city.name);
        if (!shortName.empty()) ++names[key(city, shortName)];
    }
    for (City& city : cities_) {
        const std::string shortName = WithoutDistrict(city.name);
        city.shortName = !shortName.empty() && names[key(city, shortName)] == 1 ? shortName : "";
        IndexTowns(city);
    }
    // Needs the short names set in the loop above, as it indexes them beside the full ones.
    IndexCities();
    officesByCode_ = OfficeOrder<&Office::code>();
    officesByCity_ = OfficeOrder<&Office::city>();
}

// Groups the cities by the first character of the full and the short name, so that FindCity
// compares a handful of names. It clears the index first and can be run again.
void AddressPlacer::IndexCities() {
    citiesByFirst_.clear();
    for (uint32_t c = 0; c < cities_.size(); ++c) {
        const City& city = cities_[c];
        for (const std::string* name : {&city.name, &city.shortName}) {
            if (name->empty()) continue;
            std::vector<uint32_t>& starting = citiesByFirst_[FirstKey(*name)];
            // Both names of a city may begin with the same character. Cities come in rising order,
            // so looking at the last entry is enough to list each once.
            if (starting.empty() || starting.back() != c) starting.push_back(c);
        }
    }
}

// Splits the towns into those with a name, found by first character, and the nameless records of
// the city itself. It stores positions in towns, so records must not be moved or removed
// afterwards. The indexes can be filled through a const City because TownsOf does so during
// lookups.
void AddressPlacer::IndexTowns(const City& city) {
    for (uint32_t r = 0; r < city.towns.size(); ++r) {
        const std::string& base = city.towns[r].town.base;
        if (base.empty()) {
            city.nameless.push_back(r);
        } else {
            city.byFirst[FirstKey(base)].push_back(r);
        }
    }
}

namespace {

// Writes the number of ranges and then both ends of each, the layout TownsOf reads for chome and
// lots.
void SaveRanges(savedbytes::Writer& w, const std::vector<std::pair<unsigned, unsigned>>& ranges) {
    w.U32(static_cast<uint32_t>(ranges.size()));
    for (const auto& [from, to] : ranges) {
        w.U32(from);
        w.U32(to);
    }
}

// A count read from a file, checked against what can follow it: each item takes a byte at least.
uint32_t Count(savedbytes::Reader& r, std::size_t limit) {
    const uint32_t n = r.U32();
    // Comes before the caller's resize, so a damaged count cannot ask for more items than the text
    // has bytes.
    if (n > limit) throw savedbytes::BadSavedBytes("saved count out of bounds");
    return n;
}

// Reads an index into a table of the given size. With noneAllowed the value kNoCity passes too, as
// presentCity holds it for records that are not copies.
uint32_t Below(savedbytes::Reader& r, std::size_t limit, bool noneAllowed = false) {
    const uint32_t v = r.U32();
    if (v >= limit && !(noneAllowed && v == kNoCity)) {
        throw savedbytes::BadSavedBytes("saved index out of bounds");
    }
    return v;
}

}  // namespace

// Writes the finished tables in a fixed order that FromSaved and TownsOf repeat field by field; a
// change here has to be made there as well. Former names need no section of their own, since
// Finish has already turned them into cities.
std::string AddressPlacer::Saved() const {
    savedbytes::Writer w;
    w.U32(static_cast<uint32_t>(prefectures_.size()));
    for (const std::string& p : prefectures_) w.Text(p);
    w.U32(static_cast<uint32_t>(cities_.size()));
    for (const City& city : cities_) {
        for (const std::string* text :
             {&city.name, &city.shownPrefecture, &city.shownCity, &city.shortName}) {
            w.Text(*text);
        }
        w.U32(city.prefecture);
        // Goes through TownsOf so that a placer which itself came from saved tables reads its
        // towns before they are written out.
        const City& read = TownsOf(static_cast<uint32_t>(&city - cities_.data()));
        // The towns of a city go out as one text of their own. A reader can then step over them by
        // length and leave the parsing until the city is asked for.
        savedbytes::Writer t;
        t.U32(static_cast<uint32_t>(read.towns.size()));
        for (const TownRecord& record : read.towns) {
            const addresstext::Town& town = record.town;
            t.Text(town.base);
            // Stored as the enumerator's number, so reordering Note changes the meaning of tables
            // already saved. Reading accepts values up to Note::other.
            t.U32(static_cast<uint32_t>(town.note));
            SaveRanges(t, town.chome);
            SaveRanges(t, town.lots);
            t.U32(town.floor);
            t.U32(static_cast<uint32_t>(town.parts.size()));
            for (const std::string& part : town.parts) t.Text(part);
            t.U32(record.code);
            t.Text(record.shown);
            t.U32(record.presentCity);
            t.U32(record.listRecord);
        }
        w.Text(t.Bytes());
    }
    w.U32(static_cast<uint32_t>(offices_.size()));
    for (const Office& office : offices_) {
        w.U32(office.city);
        w.Text(office.town);
        w.U32(office.code);
        w.Text(office.shownTown);
        w.Text(office.key);
    }
    w.U32s(officesByCode_);
    w.U32s(officesByCity_);
    // One text again, for the same reason as the towns: the names are parsed at the first search
    // by name.
    savedbytes::Writer n;
    n.U32(static_cast<uint32_t>(OfficesByName().size()));
    for (const auto& [name, offices] : OfficesByName()) {
        n.Text(name);
        n.U32s(offices);
    }
    w.Text(n.Bytes());
    return std::move(w.Bytes());
}

// Opens saved tables without parsing towns or office names. It throws BadSavedBytes when the outer
// part does not hold together. The maps CityOf uses are not refilled, so the placer is for lookups
// and not for adding further records.
AddressPlacer AddressPlacer::FromSaved(std::string_view bytes, std::shared_ptr<const void> saved) {
    savedbytes::Reader r(bytes);
    AddressPlacer placer;
    // The offices keep views of their texts rather than copies, so the owner of the bytes has to
    // live as long as the placer.
    placer.saved_ = std::move(saved);
    const std::size_t limit = bytes.size();
    placer.prefectures_.resize(Count(r, limit));
    for (std::string& p : placer.prefectures_) p = r.Text();
    placer.cities_.resize(Count(r, limit));
    const std::size_t cities = placer.cities_.size();
    for (City& city : placer.cities_) {
        for (std::string* text :
             {&city.name, &city.shownPrefecture, &city.shownCity, &city.shortName}) {
            *text = r.Text();
        }
        city.prefecture = Below(r, placer.prefectures_.size());
        city.savedTowns = r.Text();
    }
    placer.offices_.resize(Count(r, limit));
    for (Office& office : placer.offices_) {
        // Checked here once, since later code uses the city index without a test.
        office.city = Below(r, cities);
        office.town = r.Text();
        office.code = r.U32();
        office.shownTown = r.Text();
        office.key = r.Text();
    }
    placer.officesByCode_ = placer.SavedOfficeOrder<&Office::code>(r);
    placer.officesByCity_ = placer.SavedOfficeOrder<&Office::city>(r);
    placer.savedNames_ = r.Text();
    // Bytes left over mean that writer and reader disagree about the layout, even where each
    // single value looked valid.
    if (!r.AtEnd()) throw savedbytes::BadSavedBytes("saved tables too long");
    placer.IndexCities();
    // One flag per city, for TownsOf. That this pointer is set also marks the placer as opened
    // from saved tables. The flags can be neither copied nor moved, so they live on the heap and
    // the placer itself can still be moved.
    placer.townsRead_ = std::make_unique<std::once_flag[]>(placer.cities_.size());
    placer.namesRead_ = std::make_unique<std::once_flag>();
    return placer;
}

// Returns the offices by normalised name, parsing the saved names on the first call. Threads that
// arrive meanwhile wait in call_once. A placer built from records has no flag and returns its map
// at once.
const std::unordered_map<std::string, std::vector<uint32_t>>& AddressPlacer::OfficesByName() const {
    if (namesRead_ == nullptr) return officesByName_;
    std::call_once(*namesRead_, [this] {
        savedbytes::Reader r(savedNames_);
        // Caught inside the call: an exception leaving call_once would keep the flag unset and the
        // parsing would be tried again at the next search.
        try {
            const uint32_t names = Count(r, savedNames_.size());
            for (uint32_t i = 0; i < names; ++i) {
                const std::string_view name = r.Text();
                std::vector<uint32_t> offices = r.U32s();
                for (const uint32_t o : offices) {
                    // Place uses these indexes on offices_ directly, so a bad one has to be
                    // refused here.
                    if (o >= offices_.size()) {
                        throw savedbytes::BadSavedBytes("saved office out of bounds");
                    }
                }
                officesByName_[std::string(name)] = std::move(offices);
            }
        } catch (const savedbytes::BadSavedBytes&) {
            // As for towns: checksummed away before this; no names, no office found by one.
            officesByName_.clear();
        }
    });
    return officesByName_;
}

// Returns a city with its towns and their index ready, parsing the saved text on the first call
// for that city. Code that reads towns, nameless or byFirst has to get the city here and not from
// cities_. Different cities have different flags and can be read at the same time.
const AddressPlacer::City& AddressPlacer::TownsOf(uint32_t c) const {
    const City& city = cities_[c];
    if (townsRead_ == nullptr) return city;
    std::call_once(townsRead_[c], [this, &city] {
        const std::size_t cities = cities_.size();
        savedbytes::Reader r(city.savedTowns);
        const std::size_t limit = city.savedTowns.size();
        // Filled apart from the city, so a text that breaks off halfway leaves no half-read list
        // behind.
        std::vector<TownRecord> towns;
        try {
            towns.resize(Count(r, limit));
            for (TownRecord& record : towns) {
                addresstext::Town& town = record.town;
                town.base = r.Text();
                town.note = static_cast<Note>(Below(r, static_cast<std::size_t>(Note::other) + 1));
                for (auto* ranges : {&town.chome, &town.lots}) {
                    ranges->resize(Count(r, limit));
                    for (auto& [from, to] : *ranges) {
                        from = r.U32();
                        to = r.U32();
                    }
                }
                town.floor = r.U32();
                town.parts.resize(Count(r, limit));
                for (std::string& part : town.parts) part = r.Text();
                record.code = r.U32();
                record.shown = r.Text();
                record.presentCity = Below(r, cities, true);
                record.listRecord = r.U32();
            }
        } catch (const savedbytes::BadSavedBytes&) {
            // Tables that do not read are checksummed away before this; a city without towns
            // places nothing.
            towns.clear();
        }
        city.towns = std::move(towns);
        // Comes after the move, because the index holds positions in city.towns.
        IndexTowns(city);
    });
    return city;
}

// Finds the one city a normalised address starts with and how many bytes prefecture and city take.
// It returns false, leaving both outputs alone, when no name fits or more than one city does.
bool AddressPlacer::FindCity(std::string_view address, uint32_t& city, size_t& used) const {
    // The size of the table stands for no prefecture found; the rest is then searched in all of
    // them.
    size_t prefecture = prefectures_.size();
    size_t prefectureLength = 0;
    for (size_t p = 0; p < prefectures_.size(); ++p) {
        if (prefectures_[p].size() > prefectureLength && address.starts_with(prefectures_[p])) {
            prefecture = p;
            prefectureLength = prefectures_[p].size();
        }
    }
    const std::string_view rest = address.substr(prefectureLength);
    // The longest city name that starts the rest; without a prefecture, its name must be found
    // in one prefecture only.
    size_t best = 0;
    std::vector<uint32_t> found;
    const auto starting = citiesByFirst_.find(FirstKey(rest));
    if (rest.empty() || starting == citiesByFirst_.end()) return false;
    for (const uint32_t c : starting->second) {
        const City& candidate = cities_[c];
        if (prefecture != prefectures_.size() && candidate.prefecture != prefecture) continue;
        for (const std::string* name : {&candidate.name, &candidate.shortName}) {
            // A longer name throws out what shorter ones had found, and one of equal length joins
            // them. With 府中市 in two prefectures, an address without its prefecture finds two
            // cities and fails, while 広島県 in front leaves one.
            if (name->empty() || name->size() < best || !rest.starts_with(*name)) continue;
            if (name->size() > best) found.clear();
            best = name->size();
            AddOnce(found, c);
        }
    }
    if (found.size() != 1) return false;
    city = found[0];
    used = prefectureLength + best;
    return true;
}

// Finds the town at the start of the rest and hands its records to TownCodes, or falls back on the
// records of the city itself. Several codes in the reading mean that the address does not decide
// between them.
AddressPlacer::TownReading AddressPlacer::AreaCodes(const City& city, std::string_view rest) const {
    TownReading reading;
    // The longest town the rest starts with, its streets before it where it names them; a town
    // read whole before one whose 町 was left off.
    const size_t streets = StreetsEnd(rest);
    size_t best = 0, bestStart = 0;
    bool bestShort = false;
    const TownRecord* found = nullptr;
    // For 烏丸通御池下る虎屋町 the streets end at byte 21, so the town is looked for there first and used
    // becomes 30. Start 0 serves addresses without streets, and those where nothing fits after
    // them.
    for (const size_t start : {streets, size_t{0}}) {
        if (found != nullptr) break;
        const std::string_view from = rest.substr(start);
        // The towns that start with the first character, or with the one after a 大字 or 字.
        for (const std::string_view head : {from, WithoutSection(from)}) {
            for (const uint32_t r : city.Starting(head)) {
                const TownRecord& record = city.towns[r];
                bool isShort = false;
                const size_t length = TownLength(from, record.town.base, isShort);
                if (length == std::string_view::npos) continue;
                // With 原目 and 原目町 both listed, 原目1 reads 6 bytes for either, and 原目 wins because
                // it was read whole. A length of 0 is never better than the start value.
                const bool better = length > best || (length == best && bestShort && !isShort);
                if (!better) continue;
                best = length;
                bestStart = start;
                bestShort = isShort;
                found = &record;
            }
            // Without a 大字 or 字 both heads are the same text, and a second pass would repeat the
            // first.
            if (head.size() == from.size() && WithoutSection(from).size() == from.size()) break;
        }
    }
    if (found == nullptr) {
        // The city followed by the lot number has records of its own.
        const std::optional<unsigned> lot = addresstext::LotOf(rest);
        for (const uint32_t r : city.nameless) {
            const TownRecord& record = city.towns[r];
            // A record for certain lots is more exact than the default below, so it is tried first
            // and is not marked uncertain.
            if (lot && record.town.note == Note::lots && record.town.HoldsLot(*lot)) {
                reading.codes = {record.code};
                reading.record = r;
                return reading;
            }
        }
        // Japan Post's own rule: a place its list does not name has the city's default code.
        // Only a city that names none of its towns says so for sure.
        bool named = !city.byFirst.empty();
        for (const uint32_t r : city.nameless) {
            const TownRecord& record = city.towns[r];
            named = named || record.town.note != Note::none;
            if (record.town.note == Note::none) {
                AddOnce(reading.codes, record.code);
                reading.record = r;
            }
        }
        reading.uncertain = named;
        // Two default codes leave no single record to point at.
        if (reading.codes.size() != 1) reading.record = UINT32_MAX;
        return reading;
    }
    reading.townBase = found->town.base;
    reading.used = bestStart + best;
    const std::string_view streetText =
        bestStart > 0 ? rest.substr(0, bestStart) : std::string_view();
    TownCodes(city, streetText, rest.substr(reading.used), reading);
    return reading;
}

// Starts from the codes of all records of the town and narrows them step by step: building and
// floor, one shared code, streets or part, 丁目, lot, and last the record without brackets. The
// first step that settles on a record ends it. When none does, the codes stay as they are and the
// caller sees several.
void AddressPlacer::TownCodes(const City& city, std::string_view streets, std::string_view after,
                              TownReading& reading) const {
    std::vector<uint32_t>& codes = reading.codes;
    const std::string& townBase = reading.townBase;
    std::vector<const TownRecord*> town;
    bool chome = false, exceptBuildings = false, floors = true;
    // Also holds longer names that begin with the same character, which the search for buildings
    // below makes use of.
    const std::vector<uint32_t>& sameStart = city.Starting(townBase);
    for (const uint32_t r : sameStart) {
        const TownRecord& record = city.towns[r];
        if (record.town.base != townBase) continue;
        town.push_back(&record);
        AddOnce(codes, record.code);
        chome = chome || record.town.note == Note::chome;
        exceptBuildings = exceptBuildings || record.town.note == Note::exceptBuildings;
        // Stays true only if each record is a floor or basement, that is, when the town read is
        // itself a building.
        floors = floors && (record.town.note == Note::floor || record.town.note == Note::basement);
    }
    const auto pick = [&](const TownRecord* record) {
        codes = {record->code};
        // Takes the position from the address of the record, so the pointer must lead into
        // city.towns and not to a copy.
        reading.record = static_cast<uint32_t>(record - city.towns.data());
    };
    // Picks the first record, in list order, for which the test holds, and tells whether there was
    // one.
    const auto pickFirst = [&](auto&& holds) {
        for (const TownRecord* record : town) {
            if (holds(*record)) {
                pick(record);
                return true;
            }
        }
        return false;
    };
    // A building's floor: its own floor's record, the basement's for a basement, a floor not
    // named or not listed.
    const auto floorRecord = [](const std::vector<const TownRecord*>& building,
                                const Floor& floor) -> const TownRecord* {
        for (const TownRecord* record : building) {
            if (floor.kind == Floor::floor && record->town.note == Note::floor &&
                record->town.floor == floor.number) {
                return record;
            }
        }
        for (const TownRecord* record : building) {
            if (record->town.note == Note::basement) return record;
        }
        return nullptr;
    };

    if (exceptBuildings) {
        // The building the rest names, the longest name where one holds another.
        std::string_view building;
        size_t at = std::string_view::npos;
        for (const uint32_t r : sameStart) {
            const TownRecord& record = city.towns[r];
            const std::string& base = record.town.base;
            // Buildings are listed as town and building name in one. With a town of 9 bytes and a
            // base of 30, the last 21 are the name, which may stand anywhere after the town, for
            // instance behind the lot.
            if (base.size() <= townBase.size() || !base.starts_with(townBase) ||
                (record.town.note != Note::floor && record.town.note != Note::basement)) {
                continue;
            }
            const std::string_view name = std::string_view(base).substr(townBase.size());
            if (name.size() <= building.size()) continue;
            const size_t where = after.find(name);
            if (where == std::string_view::npos) continue;
            building = name;
            at = where;
        }
        if (at != std::string_view::npos) {
            const std::string full = townBase + std::string(building);
            std::vector<const TownRecord*> floorsOf;
            for (const uint32_t r : sameStart) {
                if (city.towns[r].town.base == full) floorsOf.push_back(&city.towns[r]);
            }
            // Reads the floor from behind the building's name, so digits of the lot before it are
            // not taken for a floor.
            const Floor floor = addresstext::FloorOf(after.substr(at + building.size()));
            if (const TownRecord* record = floorRecord(floorsOf, floor)) {
                pick(record);
                return;
            }
        }
        // No listed building is named, or its floors gave no record: the town's record for
        // everything outside the buildings applies.
        if (pickFirst([](const TownRecord& r) { return r.town.note == Note::exceptBuildings; })) {
            return;
        }
    }
    // The records agree, so the brackets need no reading and the first one stands for them.
    if (codes.size() == 1) {
        pick(town.front());
        return;
    }

    // The streets, or the part of the town, its brackets name.
    const std::string streetKey = StreetKey(streets);
    const std::string_view part = WithoutSection(after);
    size_t longest = 0;
    std::vector<const TownRecord*> named;
    for (const TownRecord* record : town) {
        for (const std::string& p : record->town.parts) {
            // Without streets the longest part the text starts with wins, and equal lengths are
            // collected. With streets the whole street text must equal the part, 通 aside, since a
            // mere beginning could belong to another block.
            const bool holds = streets.empty() ? part.starts_with(p) && p.size() >= longest
                                               : StreetKey(p) == streetKey;
            if (!holds) continue;
            if (streets.empty() && p.size() > longest) named.clear();
            longest = std::max(longest, p.size());
            if (std::find(named.begin(), named.end(), record) == named.end()) {
                named.push_back(record);
            }
        }
    }
    if (!named.empty()) {
        // Several records may name the part. If they share a code the address is settled; if not,
        // the candidates shrink to their codes and no record is set.
        std::vector<uint32_t> namedCodes;
        for (const TownRecord* record : named) AddOnce(namedCodes, record->code);
        if (namedCodes.size() == 1) {
            if (!streets.empty() || longest > 0)
                reading.used += after.size() - part.size() + longest;
            pick(named.front());
            return;
        }
        codes = std::move(namedCodes);
        return;
    }

    // A listed 丁目 goes before the record for any 丁目. A number without 丁目 is a lot, and goes first
    // to the record for any lot and then to those with lot ranges.
    const std::optional<unsigned> n = addresstext::ChomeOf(after);
    if (n) {
        if (pickFirst([&](const TownRecord& r) {
                return r.town.note == Note::chome && r.town.HoldsChome(*n);
            }) ||
            pickFirst([](const TownRecord& r) { return r.town.note == Note::anyChome; })) {
            return;
        }
    } else if (addresstext::LotOf(after) &&
               pickFirst([](const TownRecord& r) { return r.town.note == Note::anyLot; })) {
        return;
    }
    if (const std::optional<unsigned> lot = addresstext::LotOf(part); lot && !n) {
        if (pickFirst([&](const TownRecord& r) {
                return r.town.note == Note::lots && r.town.HoldsLot(*lot);
            })) {
            return;
        }
    }
    if (chome) {
        // Without a 丁目 the town's records cannot be told apart.
        if (n) pickFirst([](const TownRecord& r) { return r.town.note == Note::others; });
        return;
    }
    if (floors) {
        // A null record leaves the codes untouched, so the building's floors remain as candidates.
        if (const TownRecord* record = floorRecord(town, addresstext::FloorOf(after))) pick(record);
        return;
    }
    // The town itself where it has a record without brackets, else the rest of it.
    if (pickFirst([](const TownRecord& r) { return r.town.note == Note::none; })) return;
    pickFirst([](const TownRecord& r) { return r.town.note == Note::others; });
}

// Does the lookup behind Check and AreaRecordOf: city, area codes, then the office if a name is
// given. An address whose city is not found comes back as a Placed in its initial state.
AddressPlacer::Placed AddressPlacer::Place(std::string_view address, std::string_view name) const {
    Placed placed;
    const std::string text = addresstext::Normalise(address);
    uint32_t city = 0;
    size_t used = 0;
    if (!FindCity(text, city, used)) return placed;
    const std::string_view rest = std::string_view(text).substr(used);
    placed.city = city;
    TownReading reading = AreaCodes(TownsOf(city), rest);
    placed.codes = std::move(reading.codes);
    placed.town = std::move(reading.townBase);
    placed.uncertain = reading.uncertain;
    placed.record = reading.record;
    // Both ends count bytes of the normalised text; Check passes them to RawAfter to cut the
    // address as it was written.
    placed.cityEnd = used;
    placed.townEnd = used + reading.used;
    // A copy made before an office may replace the codes, because Check accepts the area's code as
    // well.
    placed.areaCodes = placed.codes;
    placed.kind = placed.codes.empty() ? Kind::none : Kind::area;
    if (!name.empty()) {
        const auto& byName = OfficesByName();
        const auto found = byName.find(addresstext::Normalise(name));
        if (found != byName.end()) {
            std::vector<uint32_t> codes;
            for (const uint32_t o : found->second) {
                // The same name can occur in many places, so an office counts only where the
                // address lies. Offices of that name there with different codes leave several
                // codes, and placed.office is the last of them.
                if (At(offices_[o], placed)) {
                    AddOnce(codes, offices_[o].code);
                    placed.office = o;
                }
            }
            if (!codes.empty()) {
                placed.codes = std::move(codes);
                placed.kind = Kind::office;
                // The office was found by its name, so doubt about the town no longer matters.
                placed.uncertain = false;
            }
        }
        if (placed.kind != Kind::office) {
            uint32_t office = kNoCity;
            std::vector<uint32_t> codes = OfficesByKey(placed, name, office);
            // This match is looser than the exact name, so it counts only when it leads to a
            // single code; otherwise the area codes stand.
            if (codes.size() == 1) {
                placed.codes = std::move(codes);
                placed.kind = Kind::office;
                placed.office = office;
                placed.uncertain = false;
            }
        }
    }
    return placed;
}

// Gives the list's own record number for an address whose area code is settled, and kNoCity when
// it is uncertain, has several codes or falls to the city's default.
uint32_t AddressPlacer::AreaRecordOf(std::string_view address) const {
    const Placed placed = Place(address);
    if (placed.kind != Kind::area || placed.uncertain || placed.codes.size() != 1) return kNoCity;
    const City& city = TownsOf(placed.city);
    uint32_t r = placed.record;
    // Several records of the town with the one code: the first of them.
    for (uint32_t i = 0; r == kNoCity && i < city.towns.size(); ++i) {
        const TownRecord& record = city.towns[i];
        if (!placed.town.empty() && record.town.base == placed.town &&
            record.code == placed.codes[0]) {
            r = i;
        }
    }
    if (r == kNoCity) return kNoCity;
    const addresstext::Town& town = city.towns[r].town;
    // The city's default is what a town not read would get too.
    if (town.base.empty() && town.note == Note::none) return kNoCity;
    return city.towns[r].listRecord;
}

// Reduces an office name to what people write in common: legal forms, the owner named with them
// and a founding prefecture go, and the remaining pieces are joined. AddOffice and OfficesByKey
// both use it, so stored and searched names change together; saved tables hold keys made by the
// rules of their time.
std::string AddressPlacer::OfficeKey(std::string_view name) const {
    // The first form that fits is taken, so a longer one has to stand before its own beginning:
    // 医療法人社団 before 医療法人, or 社団 would stay in the key.
    static constexpr std::string_view kForms[] = {
        "社会医療法人", "医療法人社団",     "医療法人財団", "医療法人",          "社会福祉法人",
        "学校法人",     "地方独立行政法人", "独立行政法人", "国立研究開発法人",  "国立大学法人",
        "公立大学法人", "一般社団法人",     "公益社団法人", "一般財団法人",      "公益財団法人",
        "社団法人",     "財団法人",         "宗教法人",     "特定非営利活動法人"};
    // The pieces between blanks: a legal form and its owner come first, apart from the name.
    std::vector<std::string> pieces;
    for (size_t i = 0; i < name.size();) {
        // Splits at the ASCII and the full-width blank. Runs of blanks give no empty pieces, and
        // the blanks must be found before Normalise is applied to a piece.
        const size_t blank = std::min({name.find(' ', i), name.find("\u3000", i), name.size()});
        if (blank > i) pieces.push_back(addresstext::Normalise(name.substr(i, blank - i)));
        i = blank +
            (name.substr(blank).starts_with("\u3000") ? std::string_view("\u3000").size() : 1);
    }
    std::string key;
    for (size_t p = 0; p < pieces.size(); ++p) {
        std::string_view piece = pieces[p];
        bool formed = false;
        for (const std::string_view form : kForms) {
            if (piece.starts_with(form)) {
                piece.remove_prefix(form.size());
                formed = true;
                break;
            }
        }
        // 医療法人社団青空会 中央病院 gives 中央病院, as the first piece is form and owner. In 医療法人社団中央病院 it is
        // also the last piece, so just the form goes and the same key results.
        if (formed && p + 1 < pieces.size()) continue;
        key += piece;
    }
    // The prefecture that owns it: 静岡県立, 県立.
    for (const std::string& prefecture : prefectures_) {
        // The 3 is the length of 立 in UTF-8: 静岡県立総合病院 loses 9 + 3 bytes and leaves 総合病院.
        if (key.starts_with(prefecture + "立")) return key.substr(prefecture.size() + 3);
    }
    for (const std::string_view owner : {"都立", "道立", "府立", "県立"}) {
        if (key.starts_with(owner)) return key.substr(owner.size());
    }
    return key;
}

// Looks among the offices of the placed city for one whose key equals the name's key or ends like
// it. It returns the different codes found; office is the last match and is left alone when there
// is none.
std::vector<uint32_t> AddressPlacer::OfficesByKey(const Placed& placed, std::string_view name,
                                                  uint32_t& office) const {
    std::vector<uint32_t> codes;
    const std::span<const uint32_t> inCity =
        OfficesWith<&Office::city>(officesByCity_, placed.city);
    if (inCity.empty()) return codes;
    const std::string key = OfficeKey(name);
    // Three characters at least, so that a name is not found in any other.
    constexpr size_t kShortest = 9;
    if (key.size() < kShortest) return codes;
    for (const uint32_t o : inCity) {
        const Office& candidate = offices_[o];
        const std::string_view other = candidate.key;
        // 市民病院 and 中央市民病院 match in either direction, since the shorter is the end of the longer.
        // Both sides need the minimum length, or a stored key of one or two characters would fit
        // many names.
        const bool same = other == key || (other.size() >= kShortest &&
                                           (key.ends_with(other) || other.ends_with(key)));
        if (!same || !At(candidate, placed)) continue;
        AddOnce(codes, candidate.code);
        office = o;
    }
    return codes;
}

// Tells whether an office lies in the city and town of a placed address. Its own town text is read
// from the start and again behind its streets, for offices listed with a Kyoto address. With no
// town placed the length is 0, so an office anywhere in the city counts.
bool AddressPlacer::At(const Office& office, const Placed& placed) {
    if (office.city != placed.city) return false;
    bool short_ = false;
    const std::string_view town = office.town;
    return TownLength(town, placed.town, short_) != std::string_view::npos ||
           TownLength(town.substr(StreetsEnd(town)), placed.town, short_) != std::string_view::npos;
}

// Starts from the offices that carry the code, so a given code can be confirmed without a name.
bool AddressPlacer::OfficeAt(const Placed& placed, uint32_t code) const {
    const std::span<const uint32_t> found = OfficesWith<&Office::code>(officesByCode_, code);
    return std::any_of(found.begin(), found.end(),
                       [&](uint32_t o) { return At(offices_[o], placed); });
}

// Judges one address. Without a code it assigns one or lists candidates; with one it answers
// match, uncertain or mismatch. The place and the split columns are filled before the verdict, so
// the early returns below still carry them.
Result AddressPlacer::Check(std::string_view address, std::string_view code, std::string_view name,
                            bool split) const {
    Result result;
    const Placed placed = Place(address, name);
    if (placed.city != kNoCity) {
        const City& city = TownsOf(placed.city);
        // Needs a single code, since otherwise placed.office is merely the last of several
        // offices.
        if (placed.kind == Kind::office && placed.codes.size() == 1) {
            result.placedAt = city.shownPrefecture + city.shownCity +
                              std::string(offices_[placed.office].shownTown);
        } else if (placed.record != kNoCity) {
            const TownRecord& record = city.towns[placed.record];
            result.placedAt = city.shownPrefecture + ShownCity(city, record) + record.shown;
        } else if (!placed.codes.empty()) {
            // Several records of one town: the town without its brackets.
            for (const TownRecord& record : city.towns) {
                if (record.town.base == placed.town) {
                    const std::string& shown = record.shown;
                    result.placedAt = city.shownPrefecture + ShownCity(city, record) +
                                      shown.substr(0, shown.find("（"));
                    break;
                }
            }
        }
        if (split) {
            // Both texts run to the end of the address, so the difference of their sizes is the
            // town: with 24 bytes after the city and 6 after the town, the first 18 are the town
            // as written.
            const std::string_view rest = addresstext::RawAfter(address, placed.townEnd);
            const std::string_view town = addresstext::RawAfter(address, placed.cityEnd);
            result.split = {city.shownPrefecture,
                            placed.record == kNoCity ? city.shownCity
                                                     : ShownCity(city, city.towns[placed.record]),
                            std::string(town.substr(0, town.size() - rest.size())),
                            std::string(rest)};
        }
    } else if (split) {
        // With no city found the whole address goes into the last column, so nothing of the input
        // is lost.
        result.split = {"", "", "", std::string(address)};
    }
    const auto candidates = [&] {
        if (placed.codes.size() > 1) {
            for (size_t i = 0; i < placed.codes.size() && i < kMostCandidates; ++i) {
                result.candidates.push_back(CodeDigits(placed.codes[i]));
            }
        }
    };
    // A code that normalises to nothing counts as not given.
    const bool given = !addresstext::Normalise(code).empty();
    if (!given) {
        if (placed.codes.empty()) return result;
        result.kind = placed.kind;
        if (placed.codes.size() == 1) {
            result.verdict = placed.uncertain ? Verdict::uncertain : Verdict::assigned;
            result.code = CodeDigits(placed.codes[0]);
        } else {
            result.verdict = Verdict::several;
            candidates();
        }
        return result;
    }
    const std::optional<std::string> digits = addresstext::GivenCode(code);
    // Text that is not a code gives no number. It cannot match, so the row ends as a mismatch or
    // uncertain, just as a wrong code would.
    const std::optional<uint32_t> number = digits ? CodeNumber(*digits) : std::nullopt;
    const auto holds = [](const std::vector<uint32_t>& codes, uint32_t n) {
        return std::find(codes.begin(), codes.end(), n) != codes.end();
    };
    // Any code of the address is right: its area codes, and the code of an office there, named
    // or not.
    if (number && (holds(placed.codes, *number) || holds(placed.areaCodes, *number) ||
                   OfficeAt(placed, *number))) {
        result.verdict = Verdict::match;
        result.code = *digits;
        // The area is named first when a code belongs to both. A code confirmed by OfficeAt alone
        // is an office's, even if Place had settled on the area.
        result.kind = holds(placed.areaCodes, *number) ? Kind::area : Kind::office;
        candidates();
        return result;
    }
    if (placed.codes.empty()) return result;
    result.kind = placed.kind;
    if (placed.uncertain) {
        // A town the check did not read may well have the code given: it stays.
        result.verdict = Verdict::uncertain;
        if (digits) result.code = *digits;
        return result;
    }
    result.verdict = Verdict::mismatch;
    // The expected code is given only when there is one; otherwise the code stays empty and the
    // candidates carry the choice.
    if (placed.codes.size() == 1) result.code = CodeDigits(placed.codes[0]);
    candidates();
    return result;
}

}  // namespace addresscheck
