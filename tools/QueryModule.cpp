// The library side of tools/QueryModule.h: no exception and no C++ object leaves it.
#include "tools/QueryModule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "data/address/AddressSearch.h"
#include "data/address/SavedPlaces.h"
#include "data/office/TStringList.h"
#include "data/search/NameSearch.h"
#include "data/search/OfficeNames.h"
#include "data/search/PlaceIndex.h"
#include "data/search/PlaceIndexFile.h"
#include "tools/AddressCheckCommand.h"
#include "tools/ListCommands.h"
#include "tools/ToolWords.h"

// C linkage keeps the names unmangled, so the client can find them by plain text; default
// visibility exports them even when the build hides the rest.
#define SORVINDA_EXPORT extern "C" __attribute__((visibility("default")))

// What the client holds as an opaque pointer. The two lazy members are filled during queries
// without a lock, so queries on one index must come one at a time.
struct SorvindaPlaceIndex {
    explicit SorvindaPlaceIndex(savedplaces::Places made) : places(std::move(made)) {}
    savedplaces::Places places;
    // The offices in list order, made at the first name query.
    std::unique_ptr<OfficeNames> names;
    // Taken at the first query that may read as an address, kept for the rest of a batch.
    std::shared_ptr<const addresscheck::AddressPlacer> placer;
    // Null means the query is searched without an address reading: the index has no areas or the
    // text cannot be an address. The cheap tests come first so that plain queries never pay for
    // the placer. The pointer stays valid as long as this object, which shares ownership.
    const addresscheck::AddressPlacer* PlacerFor(std::string_view query) {
        if (!places.index->HasAreas() || !addresscheck::MayReadAsAddress(query)) return nullptr;
        if (!placer) placer = places.placerLater();
        return placer.get();
    }
};

namespace {

// False only when there is no memory for the bytes.
bool HandOver(std::string_view text, SorvindaBytes* bytes) {
    // Uses malloc because sorvinda_bytes_free releases with free. The extra byte holds a closing
    // NUL that size leaves out: 'abc' takes 4 bytes with size 3. It also gives empty text a real
    // pointer. Earlier data is overwritten, not freed, so bytes must come in empty.
    bytes->size = text.size();
    bytes->data = static_cast<char*>(std::malloc(text.size() + 1));
    if (bytes->data == nullptr) {
        bytes->size = 0;
        return false;
    }
    std::memcpy(bytes->data, text.data(), text.size());
    bytes->data[text.size()] = '\0';
    return true;
}

}  // namespace

// Its own signature has to stay the same whatever the number, because the client calls it to learn
// whether the two sides match.
SORVINDA_EXPORT int sorvinda_query_module_interface(void) {
    return SORVINDA_QUERY_MODULE_INTERFACE;
}

SORVINDA_EXPORT SorvindaPlaceIndex* sorvinda_place_index_make(const char* text, size_t size,
                                                              const char* areaPath,
                                                              SorvindaBytes* error) {
    *error = {nullptr, 0};
    try {
        // The text is copied into a string first.
        TStringList list;
        list.LoadAnsiFromBytes(std::string(text, size));
        AreaListOpening areas = OpenAreaList(areaPath, false, true);
        savedplaces::Request request;
        request.offices = std::move(list);
        // An area list that cannot be read fails the search of places only: names are found in
        // the offices alone.
        std::string unreadable;
        // An unreadable list leaves both areas and index file out of the request, so the index of
        // the offices alone is not tied to the file beside the area list. The other outcomes go on
        // with whatever areas.list holds.
        if (areas.outcome == AreaListOpening::Outcome::unreadable) {
            unreadable = AreaListWords(areas, areaPath);
        } else {
            request.areas = std::move(areas.list);
            if (*areaPath != '\0') request.indexFile = placefile::PathBeside(areaPath);
        }
        auto made = std::make_unique<SorvindaPlaceIndex>(savedplaces::Open(std::move(request)));
        // A made index together with a filled error is a partial success; the client has to look
        // at both.
        if (!unreadable.empty()) HandOver(unreadable, error);
        // Ownership passes to the caller, who gives it back through sorvinda_place_index_free.
        return made.release();
    } catch (const std::exception& e) {
        HandOver(e.what(), error);
    } catch (...) {
        HandOver("unknown exception", error);
    }
    return nullptr;
}

SORVINDA_EXPORT void sorvinda_place_index_free(SorvindaPlaceIndex* index) {
    // The temporary owner deletes the index at the end of the statement; a null index does
    // nothing.
    std::unique_ptr<SorvindaPlaceIndex>{index};
}

SORVINDA_EXPORT int sorvinda_place_query(SorvindaPlaceIndex* index, const char* query, size_t size,
                                         SorvindaBytes* bytes) {
    *bytes = {nullptr, 0};
    try {
        const std::string_view text(query, size);
        const std::string result =
            addresscheck::AddressSearchResult(*index->places.index, index->PlacerFor(text), text);
        if (HandOver(result, bytes)) return SORVINDA_QUERY_ANSWERED;
        // The result did not fit in memory, but these few bytes may. If they do not, bytes stay
        // empty and the status alone tells the failure.
        HandOver("out of memory", bytes);
    } catch (const std::exception& e) {
        HandOver(e.what(), bytes);
    } catch (...) {
        HandOver("unknown exception", bytes);
    }
    return SORVINDA_QUERY_FAILED;
}

SORVINDA_EXPORT int sorvinda_place_name_query(SorvindaPlaceIndex* index, const char* query,
                                              size_t size, SorvindaBytes* bytes) {
    *bytes = {nullptr, 0};
    try {
        // Made on the first name query and reused by later ones, so address searches alone do not
        // pay for it.
        if (!index->names) index->names = std::make_unique<OfficeNames>(index->places.index);
        const AnsiString result = NameSearchResult(*index->names, std::string_view(query, size));
        if (HandOver(result, bytes)) return SORVINDA_QUERY_ANSWERED;
        HandOver("out of memory", bytes);
    } catch (const BadNameQuery& e) {
        // Handlers are tried in order; placed after the std::exception handler, this one could be
        // passed over and a bad query told as a failure.
        HandOver(e.what(), bytes);
        return SORVINDA_QUERY_BAD;
    } catch (const std::exception& e) {
        HandOver(e.what(), bytes);
    } catch (...) {
        HandOver("unknown exception", bytes);
    }
    return SORVINDA_QUERY_FAILED;
}

SORVINDA_EXPORT void sorvinda_bytes_free(SorvindaBytes* bytes) {
    // Has to run on this side, whose runtime allocated the data. The reset turns a second call on
    // the same bytes into a free of null, which does nothing.
    std::free(bytes->data);
    *bytes = {nullptr, 0};
}

SORVINDA_EXPORT int sorvinda_list_command(const char* programFolder, int argc,
                                          const char* const* argv) {
    try {
        // argc must be at least 1, since args[0] is read as the verb.
        const std::vector<std::string> args(argv, argv + argc);
        if (IsAddressCheckCommand(args[0])) return RunAddressCheck(programFolder, args);
        return RunListCommand(programFolder, args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sorvinda-query: %s\n", e.what());
    } catch (...) {
        std::fputs("sorvinda-query: unknown exception\n", stderr);
    }
    // Reached just after an exception, with the same code the commands give for failed writing.
    return 2;
}
