/*
 * Splits a stream of CSV bytes into rows, hands their fields to a checker as UTF-8 and writes each
 * row back with extra columns. One per-byte state function decides what a quote or comma means for
 * row reading, field splitting and the all-quoted test, so the three agree on where a field ends.
 * RowReader keeps its place between calls, and a row's views point into its buffer. CheckList
 * takes the encoding as given, so the caller settles it with EncodingSniffer first.
 */
#include "data/address/AddressCsv.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "data/office/Utf8.h"
#include "platform/CodePage.h"

namespace addresscsv {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The first bytes, where UTF-16 text shows its NUL bytes.
constexpr uint64_t kUtf16Window = 64 * 1024;

// Where a byte leaves the reading of a CSV row.
enum class State { fieldStart, unquoted, quoted, quoteSeen };

// Returns fieldStart only for a comma outside quotes, which Scan and SplitFields take as the start
// of a new field. Line breaks outside quotes never get here from RowReader. Shift-JIS bytes can go
// through undecoded, since the second byte of a character is 0x40 or higher and cannot look like a
// comma, quote or line break.
State Step(State state, char c) {
    switch (state) {
        case State::fieldStart:
            return c == '"' ? State::quoted : c == ',' ? State::fieldStart : State::unquoted;
        case State::unquoted:
            return c == ',' ? State::fieldStart : State::unquoted;
        case State::quoted:
            return c == '"' ? State::quoteSeen : State::quoted;
        case State::quoteSeen:
            // A doubled quote goes on quoting; anything after a closing quote is taken as it is.
            return c == '"' ? State::quoted : c == ',' ? State::fieldStart : State::unquoted;
    }
    return state;
}

bool NeedsQuotes(std::string_view value) {
    return value.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

// CheckList fills the added columns by position, so the order here must stay that of verdict,
// code, kind, candidates and placedAt there.
const char* const kAddedNames[5] = {"判定", "郵便番号（確認）", "種別", "候補", "住所（日本郵便）"};
const char* const kSplitNames[4] = {"都道府県", "市区町村", "町域", "番地以降"};

void EncodingSniffer::Feed(std::string_view bytes) {
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (seen_ < 3) head_[seen_] = c;
        if (c == 0 && seen_ < kUtf16Window) ++nuls_[seen_ % 2];
        ++seen_;
        if (seen_ == 2 &&
            ((head_[0] == 0xFF && head_[1] == 0xFE) || (head_[0] == 0xFE && head_[1] == 0xFF))) {
            utf16_ = true;
        }
        if (!valid_) continue;
        if (need_ > 0) {
            // The first continuation byte may have a narrower range: after 0xE0, well-formed UTF-8
            // allows only 0xA0 to 0xBF. Once it has passed, the full range is put back for the
            // rest.
            if (c < low_ || c > high_) {
                valid_ = false;
                continue;
            }
            --need_;
            low_ = 0x80;
            high_ = 0xBF;
            continue;
        }
        if (c < 0x80) continue;
        // The lead byte sets how many continuation bytes follow and what the first may be.
        const utf8::Lead lead = utf8::LeadOf(c);
        if (lead.size == 0) {
            valid_ = false;
            continue;
        }
        need_ = static_cast<int>(lead.size) - 1;
        low_ = lead.low;
        high_ = lead.high;
    }
}

bool EncodingSniffer::Utf16() const {
    if (utf16_) return true;
    // Ideographs such as U+3000 put a NUL in the other places too, but far fewer.
    const uint32_t most = std::max(nuls_[0], nuls_[1]);
    const uint32_t fewest = std::min(nuls_[0], nuls_[1]);
    // For 100 bytes of ASCII text as UTF-16, places is 50, one counter holds 50 and the other 0,
    // so the test passes. A single NUL in 200 bytes gives 16 against 100 places and fails.
    const uint64_t places = (std::min<uint64_t>(seen_, kUtf16Window) + 1) / 2;
    return most > 0 && fewest * 4 <= most && most * 16 >= places;
}

Encoding EncodingSniffer::Result() const {
    if (seen_ >= 3 && std::string_view(reinterpret_cast<const char*>(head_), 3) == kByteOrderMark) {
        return Encoding::utf8WithBom;
    }
    return valid_ ? Encoding::utf8 : Encoding::shiftJis;
}

// A chunk of 0 becomes 1, as asking the source for no bytes would look like its end.
RowReader::RowReader(Source source, size_t chunk)
    : source_(std::move(source)), chunk_(chunk == 0 ? 1 : chunk) {}

// Drops the bytes before start_, so views given out earlier die here; offsets counted from start_
// stay right, while plain buffer offsets do not. The first read of 0 bytes is final: the source is
// not called again.
bool RowReader::Fill() {
    if (ended_) return false;
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    // Read into a block of its own: growing the buffer to read into it would clear a whole
    // block for every read, however little it brings.
    if (piece_.size() != chunk_) piece_.resize(chunk_);
    const size_t got = std::min(source_(piece_.data(), chunk_), chunk_);
    buffer_.append(piece_.data(), got);
    bytesRead_ += got;
    if (got == 0) ended_ = true;
    return got > 0;
}

bool RowReader::Next(Row& row) {
    if (first_) {
        first_ = false;
        while (buffer_.size() < kByteOrderMark.size() && Fill()) {
        }
        if (std::string_view(buffer_).starts_with(kByteOrderMark)) {
            bom_ = true;
            start_ = kByteOrderMark.size();
        }
    }
    // Only a long row can still be open here. It must be read to its end before the state below is
    // reset, or the next row would start in its middle and line_ would miss its breaks.
    Row skipped;
    while (inRow_) Scan(skipped);
    inRow_ = true;
    at_ = 0;
    breaks_ = 0;
    state_ = static_cast<int>(State::fieldStart);
    fieldLength_ = 0;
    fields_ = 1;
    rowLine_ = line_;
    long_ = false;
    return Scan(row);
}

bool RowReader::Piece(Row& row) {
    return inRow_ && Scan(row);
}

// Takes bytes one by one until a line end outside quotes, the end of the source or a row grown too
// long. What was read leaves through give, which moves start_ past it; state and counts stay in
// members, so the next piece goes on inside the same field.
bool RowReader::Scan(Row& row) {
    // Offsets from start_, which Fill may move.
    size_t& i = at_;
    auto state = static_cast<State>(state_);
    const auto give = [&](size_t endLength, bool ended) {
        const std::string_view all(buffer_);
        row.raw = all.substr(start_, i);
        row.lineEnd = all.substr(start_ + i, endLength);
        row.openQuote = ended && endLength == 0 && state == State::quoted;
        row.line = rowLine_;
        row.fields = fields_;
        row.tooLong = long_;
        row.ended = ended;
        start_ += i + endLength;
        i = 0;
        state_ = static_cast<int>(state);
        if (ended) {
            line_ += breaks_ + (endLength > 0 ? 1 : 0);
            inRow_ = false;
        }
        return true;
    };
    for (;;) {
        if (start_ + i == buffer_.size()) {
            // A long row goes on in pieces of what has come.
            if (long_ && i > 0) return give(0, false);
            if (!Fill()) break;
            continue;
        }
        const char c = buffer_[start_ + i];
        if (state != State::quoted && (c == '\n' || c == '\r')) {
            size_t endLength = 1;
            if (c == '\r') {
                if (start_ + i + 1 == buffer_.size()) Fill();
                if (start_ + i + 1 < buffer_.size() && buffer_[start_ + i + 1] == '\n') {
                    endLength = 2;
                }
            }
            return give(endLength, true);
        }
        // CR LF inside quotes counts once, at its LF; a CR counts by itself only when no LF
        // follows.
        if (state == State::quoted && c == '\n') ++breaks_;
        if (state == State::quoted && c == '\r') {
            if (start_ + i + 1 == buffer_.size()) Fill();
            if (start_ + i + 1 == buffer_.size() || buffer_[start_ + i + 1] != '\n') ++breaks_;
        }
        const State next = Step(state, c);
        if (next == State::fieldStart) {
            ++fields_;
            fieldLength_ = 0;
        } else {
            ++fieldLength_;
        }
        state = next;
        ++i;
        // The byte that crosses a limit is already taken, so a field of 65537 bytes, quotes
        // included, trips this. From here on the row is handed out whenever the buffer runs dry.
        if (!long_ && (fieldLength_ > kLongestField || i > kLongestRow)) {
            long_ = true;
            return give(0, false);
        }
    }
    // Nothing read means no row, so a file ending in a line break yields no extra empty one. A
    // long row with nothing left still gives an empty last piece, so that the caller sees ended.
    if (i == 0 && !long_) {
        inRow_ = false;
        return false;
    }
    return give(0, true);
}

// The reader takes whole chunks and so reads past the rows it counts; the caller must rewind the
// source before using the list again.
size_t WidestRow(const Source& source, size_t rows) {
    RowReader reader(source);
    Row row;
    size_t widest = 0;
    for (size_t seen = 0; seen < rows && reader.Next(row);) {
        while (!row.ended && reader.Piece(row)) {
        }
        if (!row.tooLong && row.raw.empty()) continue;
        widest = std::max(widest, row.fields);
        ++seen;
    }
    return widest;
}

// For "a""b",c the opening quote is dropped, a is kept, the first of the pair is dropped and the
// second kept, giving a"b and c.
void SplitFields(std::string_view raw, std::vector<std::string>& fields) {
    fields.clear();
    fields.emplace_back();
    State state = State::fieldStart;
    for (const char c : raw) {
        const State next = Step(state, c);
        if (next == State::fieldStart) {
            fields.emplace_back();
        } else if (!(state == State::fieldStart && next == State::quoted) &&
                   !(state == State::quoted && next == State::quoteSeen)) {
            // Every byte but the quotes that open and close a field, and the first of a
            // doubled pair, is part of the value.
            fields.back().push_back(c);
        }
        state = next;
    }
}

bool AllQuoted(std::string_view raw) {
    if (raw.empty()) return false;
    State state = State::fieldStart;
    for (const char c : raw) {
        const State next = Step(state, c);
        if (state == State::fieldStart && next != State::quoted) return false;
        if (state == State::quoteSeen && next == State::unquoted) return false;
        state = next;
    }
    return state == State::quoteSeen;
}

void AppendFields(std::string& out, const std::vector<std::string>& values, bool quote) {
    for (const std::string& value : values) {
        out.push_back(',');
        if (!quote && !NeedsQuotes(value)) {
            out.append(value);
            continue;
        }
        out.push_back('"');
        for (const char c : value) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
}

bool CheckList(const Source& source, const Sink& sink, Encoding encoding, const Columns& columns,
               const Checker& check, const Progress& progress) {
    const auto text = [&](std::string_view bytes) {
        return encoding == Encoding::shiftJis ? platform::Cp932ToUtf8(bytes) : std::string(bytes);
    };
    // Column 0, or one past the end of a short row, reads as empty, so such rows are still
    // checked.
    const auto field = [](const std::vector<std::string>& fields, size_t column) {
        return column >= 1 && column <= fields.size() ? std::string_view(fields[column - 1])
                                                      : std::string_view();
    };
    std::vector<size_t> addressColumns;
    for (const size_t column : columns.address) {
        if (std::find(addressColumns.begin(), addressColumns.end(), column) ==
            addressColumns.end()) {
            addressColumns.push_back(column);
        }
    }
    RowReader reader(source);
    Row row;
    bool first = true;
    bool quote = false;
    std::vector<std::string> fields;
    const size_t width = std::size(kAddedNames) + (columns.split ? std::size(kSplitNames) : 0);
    std::vector<std::string> added(width);
    std::string out;
    while (reader.Next(row)) {
        out.clear();
        if (row.line == 1 && reader.ByteOrderMark()) out.append(kByteOrderMark);
        // Blank rows leave first as it is, so a header may come after them.
        if (!row.tooLong && row.raw.empty()) {
            out.append(row.lineEnd);
            sink(out);
            continue;
        }
        if (first) quote = !row.tooLong && AllQuoted(row.raw);
        AddressRow address;
        address.line = row.line;
        address.tooLong = row.tooLong;
        out.append(row.raw);
        // As out is emptied after the first piece, only a closing quote, the added columns and the
        // line end are left to write after the last one.
        if (row.tooLong) {
            // Passed on as it comes, never held whole.
            sink(out);
            out.clear();
            while (!row.ended && reader.Piece(row)) {
                sink(row.raw);
                if (progress && !progress(reader.BytesRead())) return false;
            }
        } else if (!(first && columns.header)) {
            SplitFields(row.raw, fields);
            for (const size_t column : addressColumns) {
                address.address += text(field(fields, column));
            }
            address.code = text(field(fields, columns.code));
            address.name = text(field(fields, columns.name));
        }
        if (row.openQuote) out.push_back('"');
        if (first && columns.header) {
            for (size_t k = 0; k < width; ++k) {
                added[k] = k < std::size(kAddedNames) ? kAddedNames[k]
                                                      : kSplitNames[k - std::size(kAddedNames)];
            }
        } else {
            Added result = check(address);
            added[0] = std::move(result.verdict);
            added[1] = std::move(result.code);
            added[2] = std::move(result.kind);
            added[3] = std::move(result.candidates);
            added[4] = std::move(result.placedAt);
            for (size_t k = std::size(kAddedNames); k < width; ++k) {
                const size_t at = k - std::size(kAddedNames);
                added[k] = at < result.split.size() ? std::move(result.split[at]) : std::string();
            }
        }
        first = false;
        if (encoding == Encoding::shiftJis) {
            for (std::string& value : added) value = platform::Utf8ToCp932(value);
        }
        AppendFields(out, added, quote);
        out.append(row.lineEnd);
        sink(out);
        if (progress && !progress(reader.BytesRead())) return false;
    }
    // A file holding only the mark yields no row, so row.line is still 0 and the mark has not been
    // written yet.
    if (reader.ByteOrderMark() && first && row.line == 0) sink(kByteOrderMark);
    return true;
}

}  // namespace addresscsv
