/*
 * Turns places into sort keys: a prefecture into its position in a fixed table, a city or town
 * into its normalised reading. The Readings constructor walks the area list once and groups the
 * towns under their city, keyed by prefecture and city joined; the key methods then look up in
 * that map. An area brings its own town reading, while an office's town is found by matching its
 * address against the names gathered. Without an area list the map stays empty, and so do city
 * keys and office town keys.
 */
#include "data/search/PlaceOrder.h"

#include <algorithm>
#include <array>

#include "data/area/AreaCodec.h"
#include "data/search/NameSearch.h"
#include "data/search/PlaceIndex.h"
#include "platform/CodePage.h"

namespace placeorder {
namespace {

// In the order of their local government codes, 01 to 47.
constexpr std::array<std::string_view, 47> kPrefectures = {
    "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県",   "福島県", "茨城県",
    "栃木県", "群馬県", "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県",
    "石川県", "福井県", "山梨県", "長野県", "岐阜県", "静岡県",   "愛知県", "三重県",
    "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県", "鳥取県", "島根県",
    "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県",   "高知県", "福岡県",
    "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県"};

// The text before its parenthesised parts (full width in names, half width in readings).
std::string_view BeforeParenthesis(std::string_view text) {
    // A find without a match gives npos, the largest value, so min picks whichever parenthesis
    // opens first, and substr keeps the whole text when there is none.
    return text.substr(0, std::min(text.find("（"), text.find('(')));
}

}  // namespace

int PrefectureNumber(std::string_view utf8) {
    const auto found = std::find(kPrefectures.begin(), kPrefectures.end(), utf8);
    return found == kPrefectures.end() ? 0 : static_cast<int>(found - kPrefectures.begin()) + 1;
}

Readings::Readings(const PlaceIndex& index) : index_(index) {
    const AreaList* areas = index.Areas();
    if (areas == nullptr) return;
    areas->EachRecord([this](std::size_t, const areacodec::FieldViews& f) {
        using namespace areacodec;
        City& city = cities_[std::string(f[kPrefecture]) + std::string(f[kCity])];
        // The city's first non-empty reading stands for all its records.
        if (city.reading.empty()) city.reading = NormaliseSearchText(f[kCityReading]);
        const std::string_view town = BeforeParenthesis(DisplayedTown(f[kCity], f[kTown]));
        // An empty name would count as the start of every address in TownKey.
        if (town.empty()) return;
        // Records that differ only in their parentheses become one town here; the first one's
        // reading is kept.
        const bool known = std::any_of(city.towns.begin(), city.towns.end(),
                                       [&](const Town& t) { return t.name == town; });
        if (!known) {
            city.towns.push_back(
                {std::string(town), NormaliseSearchText(BeforeParenthesis(DisplayedTownReading(
                                        f[kCity], f[kTown], f[kTownReading])))});
        }
    });
}

const Readings::City* Readings::CityOf(const std::string& prefectureAndCity) const {
    const auto found = cities_.find(prefectureAndCity);
    return found == cities_.end() ? nullptr : &found->second;
}

std::string Readings::CityKey(uint32_t place) const {
    const PlaceIndex::Place p = index_.At(place);
    const City* city = CityOf(p.prefecture + p.city);
    return city == nullptr ? std::string() : city->reading;
}

std::string Readings::TownKey(uint32_t place) const {
    if (index_.KindOf(place) == PlaceIndex::Kind::area) {
        const PlaceIndex::Place area = index_.At(place);
        return NormaliseSearchText(BeforeParenthesis(area.reading));
    }
    const OfficeFields office = index_.OfficeAt(place);
    // Office fields are in CP932 but the map's keys are UTF-8, so an unconverted key would miss.
    const City* city = CityOf(platform::Cp932ToUtf8(office.prefecture + office.city));
    if (city == nullptr) return {};
    // The stored area list writes some characters as Shift-JIS decodes them differently.
    const std::string address =
        areacodec::StoredCharacters(platform::Cp932ToUtf8(office.townBlock));
    const Town* longest = nullptr;
    for (const Town& town : city->towns) {
        // Of 本町 and 本町東, an address starting 本町東 takes the second, in whichever order they are
        // listed.
        if (address.starts_with(town.name) &&
            (longest == nullptr || town.name.size() > longest->name.size())) {
            longest = &town;
        }
    }
    return longest == nullptr ? std::string() : longest->reading;
}

}  // namespace placeorder
