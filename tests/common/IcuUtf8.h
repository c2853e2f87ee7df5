#pragma once

#include <unicode/utf8.h>

#include <cstdint>
#include <string>

namespace testfiles {

// What ICU's decoder makes of the bytes, one U+FFFD per ill-formed sequence: the reference the
// program's own decoder is held to.
inline std::string IcuWellFormed(const std::string& bytes) {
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

}  // namespace testfiles
