#pragma once

#include <string>

#include "data/area/AreaList.h"

// The tool's words for the engine's outcomes, in English.

// Why there are no areas to answer from; `shownPath` is the list's path as the message shows it.
inline std::string AreaListWords(const AreaListOpening& opening, const std::string& shownPath) {
    if (opening.outcome == AreaListOpening::Outcome::missing) {
        return "no area list at '" + shownPath +
               "'; bring in Japan Post's ken_all.zip or utf_ken_all.zip first with "
               "'sorvinda-query import FILE --yes'";
    }
    return "the area list '" + shownPath + "' cannot be read: " + opening.reason;
}
