#pragma once

#include "data/address/AddressCheck.h"

class PlaceIndex;

namespace addresscheck {

// A placer over the records of the search's index: every area of its area list in list order,
// then every office. The index holds the lists; the placer keeps only its own tables.
AddressPlacer MakePlacer(const PlaceIndex& index);

}  // namespace addresscheck
