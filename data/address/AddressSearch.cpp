/*
 * Puts the area that a query names as an address in front of the ordinary name hits. The query
 * passes a cheap word test, then the placer turns it into a record number of the area list, and a
 * lookup by that record's code finds its place in the index. When one of these steps gives
 * nothing, the name hits stay as they were.
 */
#include "data/address/AddressSearch.h"

#include <algorithm>

#include "data/address/AddressCheck.h"
#include "data/area/AreaCodec.h"
#include "data/search/PlaceIndex.h"

namespace addresscheck {

bool MayReadAsAddress(std::string_view utf8Query) {
    // 東京都 alone does not pass, 東京都千代田区 does.
    for (const std::string_view word : {"市", "区", "町", "村"}) {
        if (utf8Query.find(word) != std::string_view::npos) return true;
    }
    return false;
}

std::optional<uint32_t> AddressPlace(const PlaceIndex& index, const AddressPlacer& placer,
                                     std::string_view utf8Query) {
    const AreaList* areas = index.Areas();
    if (areas == nullptr || !MayReadAsAddress(utf8Query)) return std::nullopt;
    const uint32_t record = placer.AreaRecordOf(utf8Query);
    // A number beyond the list means no area and must not reach Record.
    if (record >= areas->Size()) return std::nullopt;
    areacodec::LineSplitter splitter;
    areacodec::FieldViews f;
    std::size_t count = 0;
    if (!splitter.Split(areas->Record(record), f, count)) return std::nullopt;
    // The places of the record's code are one run of the index; the record is one of them.
    NameQuery byCode;
    byCode.codePrefixes.emplace_back(f[areacodec::kCode]);
    for (const uint32_t place : index.Find(byCode)) {
        // Records can share a code, so the list number picks the right one.
        if (index.KindOf(place) == PlaceIndex::Kind::area && index.ListIndex(place) == record) {
            return place;
        }
    }
    return std::nullopt;
}

std::vector<uint32_t> AddressFirst(std::optional<uint32_t> first, std::vector<uint32_t> hits) {
    if (!first) return hits;
    // With 9 as the first, the hits 5, 2, 9 become 9, 5, 2.
    std::erase(hits, *first);
    hits.insert(hits.begin(), *first);
    return hits;
}

std::string AddressSearchResult(const PlaceIndex& index, const AddressPlacer* placer,
                                std::string_view utf8Query) {
    std::vector<uint32_t> hits = index.Find(ParseNameQuery(utf8Query, true));
    if (placer != nullptr)
        hits = AddressFirst(AddressPlace(index, *placer, utf8Query), std::move(hits));
    return PlaceHitLines(index, hits);
}

}  // namespace addresscheck
