/*
 * Cuts a line into its first three fields, trying a quick split before the full splitter.
 */
#include "data/office/PrefectureLine.h"

#include <algorithm>

namespace prefecture_line {

Fields Reader::Read(std::string_view line) {
    std::string_view values[3];
    if (SplitSimpleFields(line, 3, values)) return {values[0], values[1], values[2], 3};
    split_.Reset(line);
    // Fields past the third are dropped; a line of one field gives count 1 with city and entry
    // empty.
    const size_t count = std::min<size_t>(split_.Count(), 3);
    for (size_t f = 0; f < count; ++f) {
        values[f] = split_[f];
        // Unquoted values live in the splitter, which the next line reuses.
        if (values[f].data() < line.data() || values[f].data() > line.data() + line.size()) {
            values[f] = unquoted_.emplace_back(values[f]);
        }
    }
    return {values[0], values[1], values[2], count};
}

}  // namespace prefecture_line
