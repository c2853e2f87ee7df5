/*
 * The out-of-line parts of comma-text reading: unquoting values, counting a line's fields and
 * raising the index error.
 */
#include "data/office/CommaText.h"

#include "data/office/ByteScan.h"
#include "platform/Exceptions.h"

bool CommaTextReader::Next(std::string_view& field, std::string& scratch) {
    bool doubled = false;
    if (!Next(field, doubled)) return false;
    if (doubled) {
        Unquote(field, scratch);
        // The field now points into scratch, so it holds only until scratch changes.
        field = scratch;
    }
    return true;
}

void CommaTextReader::Unquote(std::string_view doubled, std::string& value) {
    value.clear();
    for (size_t i = 0; i < doubled.size(); ++i) {
        value.push_back(doubled[i]);
        // For a""b the second quote is skipped, giving a"b.
        if (doubled[i] == '"') ++i;  // the second of a pair
    }
}

size_t LineFields::Count() {
    while (ReadOne()) {
    }
    return fields_.size();
}

void ThrowListIndexError(long long index, long long count) {
    // The range shown ends at count - 1, so an empty line reads 0..-1.
    throw platform::EStringListError("リスト インデックスが範囲外です(" + std::to_string(index) +
                                     ")。TStringList オブジェクトの範囲は 0.." +
                                     std::to_string(count - 1) + " です。");
}
