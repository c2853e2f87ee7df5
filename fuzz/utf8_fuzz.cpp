// Any bytes: the one UTF-8 decoder makes them well-formed exactly as ICU's decoder does (one
// U+FFFD for each broken sequence's longest start), and the address list's encoding check takes
// as UTF-8 exactly the bytes it leaves as they are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "IcuUtf8.h"
#include "data/address/AddressCsv.h"
#include "data/office/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string wellFormed = utf8::WellFormed(bytes);
    if (wellFormed != testfiles::IcuWellFormed(bytes)) std::abort();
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
