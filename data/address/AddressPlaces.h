#pragma once

#include "data/address/AddressCheck.h"

class AreaList;
class PlaceIndex;
class TStringList;

namespace addresscheck {

// A placer over the records of the search's index: every area of its area list in list order,
// then every office. The index holds the lists; the placer keeps only its own tables.
AddressPlacer MakePlacer(const PlaceIndex& index);
// The same placer from the lists themselves, with no index: it can be made beside the index.
AddressPlacer MakePlacer(const AreaList* areas, const TStringList& offices);

}  // namespace addresscheck
