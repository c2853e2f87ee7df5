#include "data/CommaText.h"

#include <cstring>

#include "platform/Exceptions.h"

namespace {

constexpr bool IsBlank(unsigned char c) { return c <= 0x20; }

struct StopTable {
    bool stop[256] = {};
    constexpr StopTable() {
        for (int c = 0; c <= 0x20; ++c) stop[c] = true;
        stop[static_cast<unsigned char>(',')] = true;
    }
};
constexpr StopTable kUnquotedStop;

struct QuoteTable {
    bool quote[256] = {};
    constexpr QuoteTable() {
        for (int c = 0; c <= 0x20; ++c) quote[c] = true;
        quote[static_cast<unsigned char>(',')] = true;
        quote[static_cast<unsigned char>('"')] = true;
    }
};
constexpr QuoteTable kNeedsQuote;

}  // namespace

void CommaTextReader::Reset(std::string_view text) {
    if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
        text = text.substr(0, static_cast<const char*>(nul) - text.data());
    }
    text_ = text;
    pos_ = 0;
    trailingEmpty_ = false;
    SkipBlanks();
}

void CommaTextReader::SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

bool CommaTextReader::Next(std::string_view& field, std::string& scratch) {
    if (trailingEmpty_) {
        trailingEmpty_ = false;
        field = {};
        return true;
    }
    const size_t end = text_.size();
    if (pos_ >= end) return false;

    const char* base = text_.data();
    if (base[pos_] == '"') {
        const size_t start = ++pos_;
        const void* q = std::memchr(base + pos_, '"', end - pos_);
        if (q == nullptr) {
            field = text_.substr(start);
            pos_ = end;
        } else {
            size_t close = static_cast<const char*>(q) - base;
            if (close + 1 < end && base[close + 1] == '"') {
                // Doubled quotes: unquote into scratch.
                scratch.assign(base + start, close - start + 1);
                size_t i = close + 2;
                for (;;) {
                    if (i >= end) break;
                    if (base[i] == '"') {
                        if (i + 1 < end && base[i + 1] == '"') {
                            scratch.push_back('"');
                            i += 2;
                            continue;
                        }
                        break;
                    }
                    scratch.push_back(base[i++]);
                }
                field = scratch;
                pos_ = i < end ? i + 1 : end;
            } else {
                field = text_.substr(start, close - start);
                pos_ = close + 1;
            }
        }
    } else {
        const size_t start = pos_;
        while (pos_ < end && !kUnquotedStop.stop[static_cast<unsigned char>(base[pos_])]) ++pos_;
        field = text_.substr(start, pos_ - start);
    }

    SkipBlanks();
    if (pos_ < end && base[pos_] == ',') {
        if (pos_ + 1 == end) trailingEmpty_ = true;
        ++pos_;
        SkipBlanks();
    }
    return true;
}

void LineFields::Reset(std::string_view line) {
    reader_.Reset(line);
    fields_.clear();
    exhausted_ = false;
}

bool LineFields::ReadOne() {
    if (exhausted_) return false;
    const size_t slot = fields_.size();
    if (scratch_.size() <= slot) scratch_.resize(slot + 1);
    std::string_view field;
    if (!reader_.Next(field, scratch_[slot])) {
        exhausted_ = true;
        return false;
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
    bool quote = false;
    for (unsigned char c : field) {
        if (kNeedsQuote.quote[c]) {
            quote = true;
            break;
        }
    }
    if (!quote) {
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
