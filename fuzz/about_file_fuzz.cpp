// The about file reader on arbitrary bytes: whole or in pieces, it keeps at most two non-empty
// lines within the length cap, free of line breaks, zero bytes and the end-of-text mark.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/import/AboutFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto whole = about_file::FirstTwoLines(bytes);

    if (whole.size() > 2) std::abort();
    for (const auto& line : whole) {
        if (line.empty() || line.size() > about_file::kMaxLineBytes) std::abort();
        if (line.find_first_of(std::string_view("\r\n\x1A\0", 4)) != std::string_view::npos) {
            std::abort();
        }
    }

    // Pieces cut where the first byte says give the same lines.
    about_file::LineCollector collector;
    const std::size_t step = size == 0 ? 1 : 1 + data[0] % 7;
    for (std::size_t at = 0; at < size; at += step) {
        collector.Feed(bytes.substr(at, step));
    }
    collector.Finish();
    if (collector.Lines() != whole) std::abort();

    (void)about_file::FromLines(whole);
    return 0;
}
