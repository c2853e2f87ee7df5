#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class PlaceIndex;

// The orders people expect when they sort places: prefectures in the order of their local
// government codes (北海道 first, 沖縄県 last), cities and towns by their readings.
namespace placeorder {

// The prefecture's number in the local government code, 1 (北海道) to 47 (沖縄県); 0 for a name
// (UTF-8) that is no prefecture.
int PrefectureNumber(std::string_view utf8);

// The readings of cities and towns, from the area list: an area's own, an office's through its
// city and the longest town of that city its address starts with. Keys compare as the readings'
// kana order (normalised as the search compares). Made for one index; it must outlive this.
class Readings {
  public:
    explicit Readings(const PlaceIndex& index);
    // The reading of the place's city, or of its town; empty when the area list has none.
    std::string CityKey(uint32_t place) const;
    std::string TownKey(uint32_t place) const;

  private:
    struct Town {
        std::string name;  // UTF-8, without its parenthesised parts
        std::string reading;
    };
    struct City {
        std::string reading;
        std::vector<Town> towns;
    };
    const City* CityOf(const std::string& prefectureAndCity) const;

    const PlaceIndex& index_;
    std::unordered_map<std::string, City> cities_;  // prefecture and city, UTF-8 → readings
};

}  // namespace placeorder
