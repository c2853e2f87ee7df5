// Any bytes: the one UTF-8 decoder makes them well-formed exactly as ICU's decoder does (one
// U+FFFD for each broken sequence's longest start), and the address list's encoding check takes
// as UTF-8 exactly the bytes it leaves as they are.
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/address/AddressCsv.h"
#include "data/office/Utf8.h"

namespace {

std::string IcuWellFormed(const std::string& bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto n = static_cast<int32_t>(bytes.size());
    std::string out;
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) c = 0xFFFD;
        char buf[U8_MAX_LENGTH];
        int32_t len = 0;
        U8_APPEND_UNSAFE(buf, len, c);
        out.append(buf, static_cast<size_t>(len));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string wellFormed = utf8::WellFormed(bytes);
    if (wellFormed != IcuWellFormed(bytes)) std::abort();
    if (utf8::WellFormed(wellFormed) != wellFormed) std::abort();
    // Followed by ASCII, so that a sequence cut by the end is broken for the check too.
    addresscsv::EncodingSniffer sniffer;
    sniffer.Feed(bytes + "a");
    if ((sniffer.Result() == addresscsv::Encoding::utf8) != (wellFormed == bytes) &&
        !bytes.starts_with("\xEF\xBB\xBF")) {
        std::abort();
    }
    return 0;
}
