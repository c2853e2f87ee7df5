/*
 * Turns comma text into field values and recognises a line's city from its opening bytes. The
 * line-start functions accept just seven digits, a comma, the city and a comma. Any other shape
 * gives an empty result, and the caller falls back to the full split.
 */
#include "data/CommaText.h"

#include "data/ByteScan.h"
#include "platform/Exceptions.h"

bool CommaTextReader::Next(std::string_view& field, std::string& scratch) {
    bool doubled = false;
    if (!Next(field, doubled)) return false;
    if (doubled) {
        Unquote(field, scratch);
        // The view now points into scratch, so it lasts only until scratch next changes.
        field = scratch;
    }
    return true;
}

void CommaTextReader::Unquote(std::string_view doubled, std::string& value) {
    value.clear();
    for (size_t i = 0; i < doubled.size(); ++i) {
        value.push_back(doubled[i]);
        // The text a""b gives a"b.
        if (doubled[i] == '"') ++i;  // the second of a pair
    }
}

size_t LineFields::Count() {
    while (ReadOne()) {
    }
    return fields_.size();
}

void ThrowListIndexError(long long index, long long count) {
    throw platform::EStringListError("リスト インデックスが範囲外です(" + std::to_string(index) +
                                     ")。TStringList オブジェクトの範囲は 0.." +
                                     std::to_string(count - 1) + " です。");
}

bytescan::LineStart CityLineStart(std::string_view plainCity) {
    constexpr size_t kCode = 7;
    bytescan::LineStart start;
    const size_t bytes = kCode + 1 + plainCity.size() + 1;
    if (!IsPlainValue(plainCity) || bytes > bytescan::LineStart::kBytes) return start;
    for (size_t i = 0; i < kCode; ++i) {
        start.low[i] = '0';
        start.span[i] = 9;
    }
    start.equal[kCode] = ',';
    std::memcpy(start.equal + kCode + 1, plainCity.data(), plainCity.size());
    // The closing comma keeps a longer city with the same beginning from matching.
    start.equal[bytes - 1] = ',';
    // One bit per byte: a six-byte city needs 7 + 1 + 6 + 1 = 15 bytes, mask 0x7FFF. Shifting by
    // 32 would be undefined.
    start.need = bytes == 32 ? ~uint32_t{0} : (uint32_t{1} << bytes) - 1;
    return start;
}

std::optional<std::string_view> CityAtLineStart(std::string_view text, size_t at) {
    constexpr size_t kCode = 7;
    // The first test keeps the unsigned subtraction from wrapping.
    if (at > text.size() || text.size() - at < bytescan::LineStart::kBytes) return std::nullopt;
    const char* line = text.data() + at;
    for (size_t i = 0; i < kCode; ++i) {
        if (line[i] < '0' || line[i] > '9') return std::nullopt;
    }
    if (line[kCode] != ',') return std::nullopt;
    const char* city = line + kCode + 1;
    // The city and the comma after it lie within the bytes a line start holds.
    const char* limit = line + bytescan::LineStart::kBytes;
    const char* stop = bytescan::FindPlainStop(city, limit);
    // Reaching the limit means no comma was seen, so the city could be cut short.
    if (stop == city || stop == limit || *stop != ',') return std::nullopt;
    return std::string_view(city, static_cast<size_t>(stop - city));
}
