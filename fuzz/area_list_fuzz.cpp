// Reads arbitrary bytes as an area list in either form. Whatever is accepted must write out and
// read back to the same records, split into its fifteen fields again, and be found by its code
// in the stored list; whatever is refused must name its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/area/AreaCodec.h"
#include "data/area/AreaList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> records;
    std::vector<std::size_t> lines;
    areacodec::Error error;
    if (!areacodec::Read(bytes, records, error, &lines)) {
        if (error.line == 0 || areacodec::DescribeEn(error).empty()) std::abort();
        return 0;
    }
    if (lines.size() != records.size()) std::abort();
    const std::vector<std::string_view> views(records.begin(), records.end());
    const std::string written = areacodec::WriteList(views);
    std::vector<std::string> again;
    if (!areacodec::Read(written, again, error) || again != records) std::abort();

    AreaList list;
    list.Assign(written);
    if (list.Size() != records.size()) std::abort();
    areacodec::LineSplitter splitter;
    areacodec::FieldViews fields;
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::size_t count = 0;
        if (!splitter.Split(records[i], fields, count)) std::abort();
        const std::string_view shown =
            areacodec::DisplayedTown(fields[areacodec::kCity], fields[areacodec::kTown]);
        if (shown.size() > fields[areacodec::kTown].size()) std::abort();
        if (list.CodeAnswer(fields[areacodec::kCode]).find(list.CodeLine(i)) == std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
