#include "data/address/AddressCheck.h"

#include <algorithm>
#include <optional>

namespace addresscheck {
namespace {

using addresstext::Floor;
using addresstext::Note;

constexpr uint32_t kNoCity = UINT32_MAX;
constexpr size_t kMostCandidates = 10;

std::optional<uint32_t> CodeNumber(std::string_view digits) {
    if (digits.size() != 7) return std::nullopt;
    uint32_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n;
}

std::string CodeDigits(uint32_t code) {
    std::string digits(7, '0');
    for (size_t i = 7; i-- > 0; code /= 10) digits[i] = static_cast<char>('0' + code % 10);
    return digits;
}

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

}  // namespace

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
    }
    return "";
}

addresscsv::Added Columns(const Result& result) {
    addresscsv::Added added;
    added.verdict = VerdictName(result.verdict);
    if (!result.code.empty()) added.code = addresstext::ShownCode(result.code);
    added.kind = result.kind == Kind::area ? "地域" : result.kind == Kind::office ? "事業所" : "";
    for (const std::string& code : result.candidates) {
        if (!added.candidates.empty()) added.candidates.push_back(' ');
        added.candidates += addresstext::ShownCode(code);
    }
    return added;
}

AddressPlacer::AddressPlacer(const std::vector<AreaEntry>& areas,
                             const std::vector<OfficeEntry>& offices) {
    for (const AreaEntry& area : areas) AddArea(area);
    for (const OfficeEntry& office : offices) AddOffice(office);
    Finish();
}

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
    const std::string key = std::to_string(found->second) + "\n" + c;
    uint32_t index = kNoCity;
    if (const auto known = cityIndex_.find(key); known != cityIndex_.end()) {
        index = known->second;
    } else if (add) {
        index = static_cast<uint32_t>(cities_.size());
        cities_.push_back(City{c, {}, found->second, {}});
        cityIndex_.emplace(key, index);
    }
    lastPrefecture_ = prefecture;
    lastCity_ = city;
    lastCityIndex_ = index;
    return index;
}

void AddressPlacer::AddArea(const AreaEntry& area) {
    const std::optional<uint32_t> code = CodeNumber(area.code);
    if (!code) return;
    const uint32_t city = CityOf(area.prefecture, area.city, true);
    cities_[city].towns.push_back(
        TownRecord{addresstext::SplitTown(addresstext::Normalise(area.town)), *code});
}

void AddressPlacer::AddOffice(const OfficeEntry& office) {
    const std::optional<uint32_t> code = CodeNumber(office.code);
    if (!code) return;
    const uint32_t city = CityOf(office.prefecture, office.city, false);
    if (city == kNoCity) return;
    const auto index = static_cast<uint32_t>(offices_.size());
    offices_.push_back(Office{city, addresstext::Normalise(office.town), *code});
    officesByName_[addresstext::Normalise(office.name)].push_back(index);
    officesByCode_[*code].push_back(index);
}

void AddressPlacer::Finish() {
    // A city may go without its 郡 part only where that leaves it one of a kind.
    std::unordered_map<std::string, int> names;  // prefecture index, LF, name
    const auto key = [](const City& city, const std::string& name) {
        return std::to_string(city.prefecture) + "\n" + name;
    };
    for (const City& city : cities_) {
        ++names[key(city, city.name)];
        const std::string shortName = WithoutDistrict(city.name);
        if (!shortName.empty()) ++names[key(city, shortName)];
    }
    for (City& city : cities_) {
        const std::string shortName = WithoutDistrict(city.name);
        city.shortName = !shortName.empty() && names[key(city, shortName)] == 1 ? shortName : "";
    }
}

bool AddressPlacer::FindCity(std::string_view address, uint32_t& city, size_t& used) const {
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
    for (uint32_t c = 0; c < cities_.size(); ++c) {
        const City& candidate = cities_[c];
        if (prefecture != prefectures_.size() && candidate.prefecture != prefecture) continue;
        for (const std::string* name : {&candidate.name, &candidate.shortName}) {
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

std::vector<uint32_t> AddressPlacer::AreaCodes(const City& city, std::string_view rest,
                                               std::string& townBase) const {
    std::vector<uint32_t> codes;
    size_t best = 0;
    for (const TownRecord& record : city.towns) {
        const std::string& base = record.town.base;
        if (base.size() > best && rest.starts_with(base)) best = base.size();
    }
    townBase = std::string(rest.substr(0, best));
    if (best == 0) {
        // Japan Post's own rule: a place its list does not name has the city's default code.
        for (const TownRecord& record : city.towns) {
            if (record.town.base.empty() && record.town.note == Note::none) {
                AddOnce(codes, record.code);
            }
        }
        return codes;
    }
    const std::string_view after = rest.substr(best);

    std::vector<const TownRecord*> town;
    bool chome = false, exceptBuildings = false, floors = true;
    for (const TownRecord& record : city.towns) {
        if (record.town.base != townBase) continue;
        town.push_back(&record);
        AddOnce(codes, record.code);
        chome = chome || record.town.note == Note::chome;
        exceptBuildings = exceptBuildings || record.town.note == Note::exceptBuildings;
        floors = floors && (record.town.note == Note::floor || record.town.note == Note::basement);
    }
    // A building's floor: its own floor's record, the basement's for a basement, a floor not
    // named or not listed.
    const auto floorCode = [](const std::vector<const TownRecord*>& building,
                              const Floor& floor) -> std::optional<uint32_t> {
        for (const TownRecord* record : building) {
            if (floor.kind == Floor::floor && record->town.note == Note::floor &&
                record->town.floor == floor.number) {
                return record->code;
            }
        }
        for (const TownRecord* record : building) {
            if (record->town.note == Note::basement) return record->code;
        }
        return std::nullopt;
    };

    if (exceptBuildings) {
        // The building the rest names, the longest name where one holds another.
        std::string_view building;
        size_t at = std::string_view::npos;
        for (const TownRecord& record : city.towns) {
            const std::string& base = record.town.base;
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
            for (const TownRecord& record : city.towns) {
                if (record.town.base == full) floorsOf.push_back(&record);
            }
            const Floor floor = addresstext::FloorOf(after.substr(at + building.size()));
            if (const auto code = floorCode(floorsOf, floor)) return {*code};
        }
        for (const TownRecord* record : town) {
            if (record->town.note == Note::exceptBuildings) return {record->code};
        }
    }
    if (codes.size() == 1) return codes;

    if (chome) {
        const std::optional<unsigned> n = addresstext::ChomeOf(after);
        if (n) {
            for (const TownRecord* record : town) {
                if (record->town.note == Note::chome && record->town.HoldsChome(*n)) {
                    return {record->code};
                }
            }
            for (const TownRecord* record : town) {
                if (record->town.note == Note::others) return {record->code};
            }
        }
        return codes;
    }
    if (floors) {
        if (const auto code = floorCode(town, addresstext::FloorOf(after))) return {*code};
    }
    return codes;
}

AddressPlacer::Placed AddressPlacer::Place(std::string_view address, std::string_view name) const {
    Placed placed;
    const std::string text = addresstext::Normalise(address);
    uint32_t city = 0;
    size_t used = 0;
    if (!FindCity(text, city, used)) return placed;
    const std::string_view rest = std::string_view(text).substr(used);
    placed.city = city;
    placed.codes = AreaCodes(cities_[city], rest, placed.town);
    placed.areaCodes = placed.codes;
    placed.kind = placed.codes.empty() ? Kind::none : Kind::area;
    if (!name.empty()) {
        const auto found = officesByName_.find(addresstext::Normalise(name));
        if (found != officesByName_.end()) {
            std::vector<uint32_t> codes;
            for (const uint32_t o : found->second) {
                if (At(offices_[o], placed)) AddOnce(codes, offices_[o].code);
            }
            if (!codes.empty()) {
                placed.codes = std::move(codes);
                placed.kind = Kind::office;
            }
        }
    }
    return placed;
}

bool AddressPlacer::At(const Office& office, const Placed& placed) {
    return office.city == placed.city && office.town.starts_with(placed.town);
}

bool AddressPlacer::OfficeAt(const Placed& placed, uint32_t code) const {
    const auto found = officesByCode_.find(code);
    if (found == officesByCode_.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [&](uint32_t o) { return At(offices_[o], placed); });
}

Result AddressPlacer::Check(std::string_view address, std::string_view code,
                            std::string_view name) const {
    Result result;
    const Placed placed = Place(address, name);
    const auto candidates = [&] {
        if (placed.codes.size() > 1) {
            for (size_t i = 0; i < placed.codes.size() && i < kMostCandidates; ++i) {
                result.candidates.push_back(CodeDigits(placed.codes[i]));
            }
        }
    };
    const bool given = !addresstext::Normalise(code).empty();
    if (!given) {
        if (placed.codes.empty()) return result;
        result.kind = placed.kind;
        if (placed.codes.size() == 1) {
            result.verdict = Verdict::assigned;
            result.code = CodeDigits(placed.codes[0]);
        } else {
            result.verdict = Verdict::several;
            candidates();
        }
        return result;
    }
    const std::optional<std::string> digits = addresstext::GivenCode(code);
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
        result.kind = holds(placed.areaCodes, *number) ? Kind::area : Kind::office;
        candidates();
        return result;
    }
    if (placed.codes.empty()) return result;
    result.verdict = Verdict::mismatch;
    result.kind = placed.kind;
    if (placed.codes.size() == 1) result.code = CodeDigits(placed.codes[0]);
    candidates();
    return result;
}

}  // namespace addresscheck
