// Reads arbitrary bytes as the saved index of both lists: as a whole file, and as each of its
// sections given to the reader of that section over two small lists. Whatever is taken must be
// usable without reading out of bounds: the search runs and shows its hits, the area list answers
// by code, the address check's tables write out and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "data/address/AddressCheck.h"
#include "data/area/AreaList.h"
#include "data/office/TStringList.h"
#include "data/search/NameSearch.h"
#include "data/search/PlaceIndex.h"
#include "data/search/PlaceIndexFile.h"
#include "data/search/SavedBytes.h"

namespace {

TStringList Offices() {
    TStringList offices;
    offices.Add(
        "13101,\"ﾐﾎﾝ\",\"\x8c\xa9\x96\x7b\",\"\x93\x8c\x8b\x9e\x93\x73\",\"\x90\xe7\x91\xe3\x93\x63"
        "\x8b\xe6\",\"\x91\xe5\x8e\xe8\x92\xac\",\"\x82\x51\",\"1008791\",\"100  \",\"x\",0,0,0");
    offices.Add("not an office");
    return offices;
}

std::shared_ptr<AreaList> Areas() {
    auto areas = std::make_shared<AreaList>();
    areas->Assign(
        "13103,\"105  \",\"1050011\",\"トウキョウト\",\"ミナトク\",\"シバコウエン\",\"東京都\","
        "\"港区\",\"芝公園\",0,0,0,0,0,0\r\n"
        "13101,\"100  \",\"1000004\",\"トウキョウト\",\"チヨダク\",\"オオテマチ\",\"東京都\","
        "\"千代田区\",\"大手町\",0,0,0,0,0,0\r\n");
    return areas;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Copied, so that the tables lie as a mapping would hold them.
    const auto bytes =
        std::make_shared<const std::string>(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: {
            placefile::Decoded decoded;
            std::string why;
            if (!placefile::Decode(*bytes, decoded, why)) {
                if (why.empty()) std::abort();
                return 0;
            }
            for (const placefile::Decoded::Entry& entry : decoded.sections) {
                if (entry.bytes.data() < bytes->data() ||
                    entry.bytes.data() + entry.bytes.size() > bytes->data() + bytes->size()) {
                    std::abort();
                }
                decoded.Find(entry.id);
            }
            return 0;
        }
        case 1:
            try {
                const PlaceIndex index(Offices(), Areas(), bytes, *bytes);
                for (const char* query : {"芝", "100", "ちよだ 1"}) {
                    PlaceSearchResult(index, query);
                }
                for (std::size_t place = 0; place < index.Size(); ++place) index.At(place);
            } catch (const std::runtime_error&) {
            }
            return 0;
        case 2: {
            const std::shared_ptr<AreaList> areas = Areas();
            if (placefile::TakeSavedAreas(*areas, *bytes)) {
                for (std::size_t i = 0; i < areas->Size(); ++i) areas->CodeLine(i);
                areas->CodeAnswer("1050011");
            }
            return 0;
        }
        default:
            try {
                const addresscheck::AddressPlacer placer =
                    addresscheck::AddressPlacer::FromSaved(*bytes, bytes);
                for (const char* address : {"東京都港区芝公園1", "東京都千代田区大手町2-3"}) {
                    placer.Check(address, "1008791", "見本");
                    placer.Check(address, "", "");
                }
                const std::string saved = placer.Saved();
                // The names' table has no order of its own: the same tables, the same size.
                if (addresscheck::AddressPlacer::FromSaved(saved).Saved().size() != saved.size()) {
                    std::abort();
                }
            } catch (const savedbytes::BadSavedBytes&) {
            }
            return 0;
    }
}
