#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/search/NameSearch.h"

class PlaceIndex;

// The search over both lists reading its query as an address too, as the check reads one: a
// query that reads as a town of the list (with its prefecture or city, 丁目, 番地, streets, 大字
// or a former name) has the record the check gives it as its first hit, then the hits as ever.
namespace addresscheck {

class AddressPlacer;

// Whether a query could read as an address at all: it names a city, ward, town or village.
// Spares making a placer for queries that cannot.
bool MayReadAsAddress(std::string_view utf8Query);

// The place of the index the query reads as, when it reads as an area the check places it on.
std::optional<uint32_t> AddressPlace(const PlaceIndex& index, const AddressPlacer& placer,
                                     std::string_view utf8Query);

// `hits` with `first` before them, not again among them.
std::vector<uint32_t> AddressFirst(std::optional<uint32_t> first, std::vector<uint32_t> hits);

// The hits of a query as PlaceSearchResult gives them, the address's own record first. Without
// a placer, as PlaceSearchResult.
std::string AddressSearchResult(const PlaceIndex& index, const AddressPlacer* placer,
                                std::string_view utf8Query);

}  // namespace addresscheck
