// Loads arbitrary bytes as a text list, splits every line by the comma-text rule, and checks
// that the lazy split, the shortcuts and the split of usual lines agree with it, and that a
// field written back with AppendCommaField splits back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/CommaText.h"
#include "data/TStringList.h"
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
        // The shortcuts must agree with the full split for every plain value of the line.
        const auto rest = AfterPlainFirstField(line);
        for (int f = 0; f < fields.Count(); ++f) {
            const std::string_view v = fields.Strings(f);
            if (!IsPlainValue(v)) continue;
            const auto first = PlainFieldEquals(line, v);
            if (first && *first != (fields.Strings(0) == v)) std::abort();
            if (rest) {
                const auto second = PlainFieldEquals(*rest, v);
                if (second && *second != (fields.Strings(1) == v)) std::abort();
            }
            // The city told from a line's first bytes, in every way the processor offers: the
            // line is given more lines after it, as a file gives, so that whole blocks are walked.
            const bytescan::LineStart start = CityLineStart(v);
            const std::string padded = line + "\n" + std::string(100, ',');
            const size_t stop = bytescan::detail::FirstLineNotStarting(
                bytescan::detail::Vectors::portable, padded, 0, start);
            for (const auto vectors :
                 {bytescan::detail::Vectors::avx2, bytescan::detail::Vectors::avx512}) {
                if (bytescan::detail::Offers(vectors) &&
                    bytescan::detail::FirstLineNotStarting(vectors, padded, 0, start) != stop) {
                    std::abort();
                }
            }
            if (stop != 0 && !(fields.Count() > 1 && fields.Strings(1) == v)) std::abort();
            // What the city shortcuts say for sure, the full split says too.
            if (SurelyCity(line, v) && !(fields.Count() > 1 && fields.Strings(1) == v))
                std::abort();
            if (SurelyOtherCity(line, v) && !(fields.Count() > 1 && fields.Strings(1) != v)) {
                std::abort();
            }
        }
        // A city read from the line's first bytes is field 1 of the full split.
        const std::string padded = line + "\n" + std::string(40, ',');
        if (const auto city = CityAtLineStart(padded, 0)) {
            if (!(fields.Count() > 1 && fields.Strings(1) == *city)) std::abort();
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
