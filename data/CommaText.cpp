#include "data/CommaText.h"

#include "data/ByteScan.h"
#include "platform/Exceptions.h"

void CommaTextReader::Reset(std::string_view text) {
    text_ = text;
    end_ = text.size();
    pos_ = 0;
    trailingEmpty_ = false;
    SkipBlanks();
}

void CommaTextReader::SkipBlanks() {
    // A NUL ends the text; it is found lazily, so lines are never scanned ahead of need.
    while (pos_ < end_ && static_cast<unsigned char>(text_[pos_]) <= 0x20) {
        if (text_[pos_] == '\0') {
            end_ = pos_;
            return;
        }
        ++pos_;
    }
}

bool CommaTextReader::Next(std::string_view& field, bool& doubled) {
    doubled = false;
    if (trailingEmpty_) {
        trailingEmpty_ = false;
        field = {};
        return true;
    }
    if (pos_ >= end_) return false;

    const char* base = text_.data();
    const char* end = base + end_;
    if (base[pos_] == '"') {
        const char* start = base + pos_ + 1;
        const char* p = start;
        for (;;) {
            const char* q = bytescan::FindQuoteOrNul(p, end);
            if (q == end || *q == '\0') {
                // Never closed: the value runs to the end of the text.
                end_ = static_cast<size_t>(q - base);
                pos_ = end_;
                field = std::string_view(start, static_cast<size_t>(q - start));
                break;
            }
            if (q + 1 < end && q[1] == '"') {
                doubled = true;
                p = q + 2;
                continue;
            }
            field = std::string_view(start, static_cast<size_t>(q - start));
            pos_ = static_cast<size_t>(q - base) + 1;
            break;
        }
    } else {
        const char* start = base + pos_;
        const char* stop = bytescan::FindFieldStop(start, end);
        field = std::string_view(start, static_cast<size_t>(stop - start));
        pos_ = static_cast<size_t>(stop - base);
    }

    SkipBlanks();
    if (pos_ < end_ && text_[pos_] == ',') {
        ++pos_;
        if (pos_ < end_ && text_[pos_] == '\0') end_ = pos_;
        if (pos_ == end_) {
            trailingEmpty_ = true;  // a comma as the last character ends with an empty field
        } else {
            SkipBlanks();
        }
    }
    return true;
}

bool CommaTextReader::Next(std::string_view& field, std::string& scratch) {
    bool doubled = false;
    if (!Next(field, doubled)) return false;
    if (doubled) {
        Unquote(field, scratch);
        field = scratch;
    }
    return true;
}

void CommaTextReader::Unquote(std::string_view doubled, std::string& value) {
    value.clear();
    for (size_t i = 0; i < doubled.size(); ++i) {
        value.push_back(doubled[i]);
        if (doubled[i] == '"') ++i;  // the second of a pair
    }
}

void LineFields::Reset(std::string_view line) {
    reader_.Reset(line);
    fields_.clear();
    scratchUsed_ = 0;
    exhausted_ = false;
}

bool LineFields::ReadOne() {
    if (exhausted_) return false;
    std::string_view field;
    bool doubled = false;
    if (!reader_.Next(field, doubled)) {
        exhausted_ = true;
        return false;
    }
    if (doubled) {
        if (scratchUsed_ == scratch_.size()) scratch_.emplace_back();
        std::string& value = scratch_[scratchUsed_++];
        CommaTextReader::Unquote(field, value);
        field = value;
    }
    fields_.push_back(field);
    return true;
}

std::string_view LineFields::operator[](size_t index) {
    while (fields_.size() <= index) {
        if (!ReadOne()) {
            ThrowListIndexError(static_cast<long long>(index),
                                static_cast<long long>(fields_.size()));
        }
    }
    return fields_[index];
}

size_t LineFields::Count() {
    while (ReadOne()) {
    }
    return fields_.size();
}

void AppendCommaField(std::string& line, std::string_view field) {
    if (!bytescan::HasSplittingByte(field)) {
        line.append(field);
        return;
    }
    line.push_back('"');
    for (char c : field) {
        if (c == '"') line.push_back('"');
        line.push_back(c);
    }
    line.push_back('"');
}

void ThrowListIndexError(long long index, long long count) {
    throw platform::EStringListError("リスト インデックスが範囲外です(" + std::to_string(index) +
                                     ")。TStringList オブジェクトの範囲は 0.." +
                                     std::to_string(count - 1) + " です。");
}
