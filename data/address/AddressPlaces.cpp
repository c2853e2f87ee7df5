/*
 * Fills an AddressPlacer from area and office records, either those held by a PlaceIndex or those
 * read straight from the two lists. Both ways add the areas with their former names first, then
 * the offices, and call Finish last, before the placer is handed out. Office text is converted
 * from CP932 to UTF-8 on the way in. The way without an index sorts the offices itself, so that
 * they arrive in the index's order.
 */
#include "data/address/AddressPlaces.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "data/area/AreaCodec.h"
#include "data/area/AreaList.h"
#include "data/office/OfficeCodec.h"
#include "data/office/PostalCode.h"
#include "data/search/PlaceIndex.h"
#include "platform/CodePage.h"

namespace addresscheck {

namespace {

void AddAreas(AddressPlacer& placer, const AreaList* areas) {
    if (areas == nullptr) return;
    areas->EachRecord([&placer](std::size_t i, const areacodec::FieldViews& f) {
        // The record number goes in with the area: AddressPlace later takes what AreaRecordOf
        // gives as a record of the same list.
        placer.AddArea({f[areacodec::kCode], f[areacodec::kPrefecture], f[areacodec::kCity],
                        areacodec::DisplayedTown(f[areacodec::kCity], f[areacodec::kTown]),
                        f[areacodec::kTown], static_cast<uint32_t>(i)});
    });
    for (const formernames::Name& n : areas->FormerNames()) {
        placer.AddFormerName(n.prefecture, n.city, n.town, n.present);
    }
}

void AddOffice(AddressPlacer& placer, const OfficeFields& o) {
    // Named locals keep the converted text alive until AddOffice returns.
    const std::string prefecture = platform::Cp932ToUtf8(o.prefecture);
    const std::string city = platform::Cp932ToUtf8(o.city);
    const std::string town = platform::Cp932ToUtf8(o.townBlock);
    const std::string name = platform::Cp932ToUtf8(o.name);
    placer.AddOffice({std::string_view(o.code), prefecture, city, town, name});
}

}  // namespace

AddressPlacer MakePlacer(const PlaceIndex& index) {
    AddressPlacer placer;
    AddAreas(placer, index.Areas());
    for (std::size_t place = 0; place < index.Size(); ++place) {
        if (index.KindOf(place) != PlaceIndex::Kind::office) continue;
        AddOffice(placer, index.OfficeAt(place));
    }
    placer.Finish();
    return placer;
}

AddressPlacer MakePlacer(const AreaList* areas, const TStringList& offices) {
    // The offices the index holds, in its order: by code, then in the list's order.
    std::vector<std::pair<uint32_t, uint32_t>> order;
    {
        officecodec::LineSplitter splitter;
        officecodec::FieldViews f;
        for (uint32_t line = 0; line < static_cast<uint32_t>(offices.Count()); ++line) {
            const std::string utf8 = platform::Cp932ToUtf8(offices[line]);
            if (officecodec::IsOffice(splitter, utf8, f)) {
                order.emplace_back(PostalCodeValue(f[officecodec::kCode]), line);
            }
        }
    }
    // Pairs compare by code, then by line, so offices sharing a code keep the list's order.
    std::sort(order.begin(), order.end());
    AddressPlacer placer;
    AddAreas(placer, areas);
    officecodec::LineSplitter splitter;
    officecodec::FieldViews f;
    for (const auto& [code, line] : order) {
        // Only line numbers were kept, so the line is split again, this time as stored, because
        // AddOffice converts the fields itself.
        splitter.Split(offices[line], f);
        AddOffice(placer, OfficeFields::Of(f));
    }
    placer.Finish();
    return placer;
}

}  // namespace addresscheck
