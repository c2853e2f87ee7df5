#include "data/address/AddressPlaces.h"

#include <string>

#include "data/area/AreaCodec.h"
#include "data/area/AreaList.h"
#include "data/search/PlaceIndex.h"
#include "platform/CodePage.h"

namespace addresscheck {

AddressPlacer MakePlacer(const PlaceIndex& index) {
    AddressPlacer placer;
    if (const AreaList* areas = index.Areas()) {
        areacodec::LineSplitter splitter;
        areacodec::FieldViews f;
        std::size_t count = 0;
        for (std::size_t i = 0; i < areas->Size(); ++i) {
            if (!splitter.Split(areas->Record(i), f, count)) continue;
            placer.AddArea({f[areacodec::kCode], f[areacodec::kPrefecture], f[areacodec::kCity],
                            areacodec::DisplayedTown(f[areacodec::kCity], f[areacodec::kTown]),
                            f[areacodec::kTown], static_cast<uint32_t>(i)});
        }
        for (const formernames::Name& n : areas->FormerNames()) {
            placer.AddFormerName(n.prefecture, n.city, n.town, n.present);
        }
    }
    for (std::size_t place = 0; place < index.Size(); ++place) {
        if (index.KindOf(place) != PlaceIndex::Kind::office) continue;
        const OfficeFields o = index.OfficeAt(place);
        const std::string prefecture = platform::Cp932ToUtf8(o.prefecture);
        const std::string city = platform::Cp932ToUtf8(o.city);
        const std::string town = platform::Cp932ToUtf8(o.townBlock);
        const std::string name = platform::Cp932ToUtf8(o.name);
        placer.AddOffice({std::string_view(o.code), prefecture, city, town, name});
    }
    placer.Finish();
    return placer;
}

}  // namespace addresscheck
