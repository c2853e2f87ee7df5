#include "platform/Places.h"

namespace platform {

ProgramPlaces ResolvePlaces(const std::string& programFolder) {
    ProgramPlaces places;
    const std::string data = programFolder + "/data";
    places.sourceList = data + "/JIGYOSYO.CSV";
    places.ownList = places.sourceList;
    places.workFolder = data + "/prefectures";
    places.lockFolder = data;
    return places;
}

}  // namespace platform
