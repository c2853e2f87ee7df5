/*
 * Builds the place index and the address placer from the office and area lists, or loads them from
 * a file saved earlier. Open stamps the lists first, takes the file if its stamps match, and
 * otherwise makes the index on the calling thread while PlacerBeside makes the placer on another,
 * then writes both back. Remake and its two wrappers go straight to making and writing. Both paths
 * share the AreaList through a shared_ptr, so it is indexed before the second thread starts, and
 * the office list is moved into the index last.
 */
#include "data/address/SavedPlaces.h"

#include <future>
#include <optional>
#include <stdexcept>
#include <utility>

#include "data/address/AddressPlaces.h"
#include "data/area/AreaList.h"
#include "data/search/PlaceIndex.h"
#include "data/search/PlaceIndexFile.h"
#include "data/search/SavedBytes.h"
#include "platform/Files.h"
#include "platform/MappedFile.h"
#include "platform/Places.h"
#include "platform/SafeReplace.h"
#include "platform/System.h"

namespace savedplaces {

namespace {

// The index read from the file, when the file is one made from these lists.
std::optional<Places> Read(Request& request, const placefile::Stamps& stamps) {
    // Held by shared_ptr because the section views point into the mapped bytes; whatever keeps
    // such a view must keep this pointer too.
    auto mapped = std::make_shared<platform::MappedFile>(request.indexFile, placefile::kMaxBytes);
    if (!mapped->Mapped()) return std::nullopt;
    placefile::Decoded decoded;
    std::string why;
    // Differing stamps mean other lists made the file. The empty result sends Open on to make
    // everything anew.
    if (!placefile::Decode(mapped->Bytes(), decoded, why) || !(decoded.stamps == stamps)) {
        return std::nullopt;
    }
    std::optional<std::string_view> placesSection;
    // Looked up before the area list is touched, so a file without this section is refused with
    // the request unchanged.
    if (request.wantIndex) {
        placesSection = decoded.Find(placefile::kPlacesSection);
        if (!placesSection) return std::nullopt;
    }
    try {
        if (request.areas != nullptr && request.wantIndex) {
            const std::optional<std::string_view> areas = decoded.Find(placefile::kAreasSection);
            if (!areas || !placefile::TakeSavedAreas(*request.areas, *areas)) return std::nullopt;
        }
        // The offices go to the index last, once nothing else can fail.
        Places places;
        if (request.wantPlacer) {
            const std::optional<std::string_view> placer = decoded.Find(placefile::kPlacerSection);
            if (!placer) return std::nullopt;
            places.placer = std::make_shared<const addresscheck::AddressPlacer>(
                addresscheck::AddressPlacer::FromSaved(*placer, mapped));
        }
        if (request.wantIndex) {
            places.index = std::make_shared<const PlaceIndex>(
                std::move(request.offices), request.areas, mapped, *placesSection);
        }
        // Needs the index, which the fallback below makes the placer from. With neither wanted,
        // the result carries just the read flag.
        if (!request.wantPlacer && places.index) {
            // The lambda runs after Read has returned, so it holds the mapping that the placer
            // view points into and a share of the index.
            places.placerLater = [mapped, index = places.index,
                                  placer = decoded.Find(placefile::kPlacerSection)]() {
                if (placer) {
                    try {
                        return std::make_shared<const addresscheck::AddressPlacer>(
                            addresscheck::AddressPlacer::FromSaved(*placer, mapped));
                    } catch (const std::runtime_error&) {
                        // A damaged section: made below, as from no file.
                    }
                }
                return std::make_shared<const addresscheck::AddressPlacer>(
                    addresscheck::MakePlacer(*index));
            };
        }
        places.read = true;
        return places;
    } catch (const std::runtime_error&) {
        // Decoding trouble counts as having no usable file. Exceptions of other kinds, such as
        // std::bad_alloc, still reach the caller.
        return std::nullopt;
    }
}

bool Write(const std::string& path, const placefile::Stamps& stamps, const PlaceIndex& index,
           std::string placerSaved, const AreaList* areas, std::string& error) {
    std::vector<placefile::Section> sections;
    sections.push_back({placefile::kPlacesSection, index.Saved()});
    // Without an area list the section is left out, not written empty; Read asks for it just when
    // the request has areas.
    if (areas != nullptr)
        sections.push_back({placefile::kAreasSection, placefile::SavedAreas(*areas)});
    sections.push_back({placefile::kPlacerSection, std::move(placerSaved)});
    return platform::PutFile(path, placefile::Encode(stamps, sections), error);
}

struct MadePlacer {
    addresscheck::AddressPlacer placer;
    std::string saved;  // its tables, when they are to be saved
};

// The placer (and its tables) made from the lists on a thread of its own while the caller makes
// the index: the two together are most of the wait of an import.
std::future<MadePlacer> PlacerBeside(const Request& request, bool save) {
    // The office list is copied because the caller moves its own into the index while this runs.
    // The area list is shared, not copied. The future of an async launch waits in its destructor,
    // so an exception in the caller still lets the thread finish first.
    return std::async(std::launch::async, [areas = request.areas, offices = request.offices, save] {
        MadePlacer made{addresscheck::MakePlacer(areas.get(), offices), {}};
        if (save) made.saved = made.placer.Saved();
        return made;
    });
}

}  // namespace

Places Open(Request request) {
    // Taken before the office list is moved away; the same stamps serve for checking the old file
    // and for writing the new one.
    const placefile::Stamps stamps = placefile::StampsOf(request.offices, request.areas.get());
    if (!request.indexFile.empty()) {
        if (std::optional<Places> read = Read(request, stamps)) return std::move(*read);
    }
    // Done before the thread starts, since that thread and the PlaceIndex below then use this one
    // list at the same time.
    if (request.areas != nullptr) request.areas->Index();
    const bool save = !request.indexFile.empty();
    std::future<MadePlacer> placer;
    // A file holds the placer's tables as well, so saving needs a placer even when the caller did
    // not ask for one.
    if (request.wantPlacer || save) placer = PlacerBeside(request, save);
    Places places;
    places.index = std::make_shared<const PlaceIndex>(std::move(request.offices), request.areas);
    std::string placerSaved;
    if (placer.valid()) {
        // Waits for the thread and rethrows here whatever it threw.
        MadePlacer made = placer.get();
        places.placer = std::make_shared<const addresscheck::AddressPlacer>(std::move(made.placer));
        placerSaved = std::move(made.saved);
    }
    if (save) {
        // Lives to the end of this block, so the lock covers the whole write.
        std::optional<platform::FolderLock> lock;
        if (!request.folderHeld) lock.emplace(platform::FolderOf(request.indexFile));
        // The lock is empty when the caller holds the folder; the order of this test keeps it from
        // being read then. If someone else owns the folder, written stays false and writeError
        // stays empty.
        if (request.folderHeld || lock->Owned()) {
            places.written = Write(request.indexFile, stamps, *places.index, std::move(placerSaved),
                                   request.areas.get(), places.writeError);
        }
    }
    if (!request.wantPlacer) {
        // A placer made just for the file is moved in here, leaving places.placer null as for any
        // caller that did not ask. With no file, each call makes a new one from the index.
        places.placerLater = [index = places.index, placer = std::move(places.placer)]() {
            return placer ? placer
                          : std::make_shared<const addresscheck::AddressPlacer>(
                                addresscheck::MakePlacer(*index));
        };
    }
    return places;
}

// Takes no folder lock itself, so the caller must hold it throughout.
bool Remake(Request request, std::string& error) {
    const placefile::Stamps stamps = placefile::StampsOf(request.offices, request.areas.get());
    if (request.areas != nullptr) request.areas->Index();
    std::future<MadePlacer> placer = PlacerBeside(request, true);
    const PlaceIndex index(std::move(request.offices), request.areas);
    return Write(request.indexFile, stamps, index, placer.get().saved, request.areas.get(), error);
}

bool RemakeFor(const std::string& officeList, const std::string& areaList, std::string& error) {
    Request request;
    // A missing office list leaves the offices empty and the index is still made.
    if (platform::PathExists(officeList)) request.offices.LoadFromFile(officeList);
    AreaListOpening areas = OpenAreaList(areaList, false);
    // Only an unreadable area list stops the work. After any other outcome the list is used as
    // given, and a null one means offices alone.
    if (areas.outcome == AreaListOpening::Outcome::unreadable) {
        error = areas.reason;
        return false;
    }
    request.areas = std::move(areas.list);
    request.indexFile = placefile::PathBeside(areaList);
    request.folderHeld = true;
    return Remake(std::move(request), error);
}

bool RemakeForProgram(const std::string& programFolder, bool portableOnly, std::string& error) {
    const platform::ProgramPlaces places = platform::ResolvePlaces(programFolder, portableOnly);
    const std::string areaList = platform::AreaListOf(places);
    // With no area list path the test stops here and gives true, leaving error untouched.
    return areaList.empty() || RemakeFor(places.sourceList, areaList, error);
}

}  // namespace savedplaces
