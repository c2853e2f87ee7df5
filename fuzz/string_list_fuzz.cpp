// Loads arbitrary bytes as a text list, splits every line by the comma-text rule, and checks
// that the lazy split and the split of usual lines agree with it, and that a field written back
// with AppendCommaField splits back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/office/ByteScan.h"
#include "data/office/CommaText.h"
#include "data/office/TStringList.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TStringList list;
    list.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    TStringList fields;
    LineFields lazy;
    for (int i = 0; i < list.Count(); ++i) {
        const std::string line(list.Strings(i));
        fields.SetCommaText(line);
        lazy.Reset(line);
        if (lazy.Count() != static_cast<size_t>(fields.Count())) std::abort();
        try {
            (void)lazy[static_cast<size_t>(fields.Count())];
            std::abort();  // one past the end must raise the index error
        } catch (const platform::EStringListError&) {
        }
        // The shortcut for usual lines gives the same fields or declines.
        std::string_view simple[8];
        for (size_t count = 1; count <= 8; ++count) {
            uint32_t needsQuotes = 0;
            if (!SplitSimpleFields(line, count, simple, &needsQuotes)) continue;
            if (static_cast<size_t>(fields.Count()) < count) std::abort();
            for (size_t f = 0; f < count; ++f) {
                if (simple[f] != fields.Strings(static_cast<int>(f))) std::abort();
                if (((needsQuotes >> f & 1) != 0) != bytescan::HasSplittingByte(simple[f])) {
                    std::abort();
                }
            }
        }
        for (int f = 0; f < fields.Count(); ++f) {
            const std::string value(fields.Strings(f));
            if (lazy[static_cast<size_t>(f)] != value) std::abort();
            std::string written;
            AppendCommaField(written, value);
            written += ",x";
            LineFields back;
            back.Reset(written);
            if (back.Count() != 2 || back[0] != value || back[1] != "x") std::abort();
        }
    }
    list.Text();
    return 0;
}
