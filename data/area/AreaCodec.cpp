/*
 * Turns either form of the area list into one stored form, and reads that form back for display.
 * Read settles the encoding, cuts the text into lines, splits each with LineSplitter, checks its
 * codes and flags, joins records whose town bracket stays open across lines, and passes the result
 * through FullWidthReading, WriteRecord and StoredCharacters. Much of the work is done on string
 * views, so the converted text, the splitter's strings and the pending record's copies must
 * outlive the views into them. The first problem stops Read and is reported with its line.
 */
#include "data/area/AreaCodec.h"

#include <algorithm>
#include <cstdint>

#include "data/office/ByteScan.h"
#include "data/office/Utf8.h"
#include "platform/CodePage.h"

namespace areacodec {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kOpenParen = "（";
constexpr std::string_view kCloseParen = "）";
constexpr std::string_view kNotListed = "以下に掲載がない場合";
constexpr std::string_view kBlockNext = "の次に番地がくる場合";
constexpr std::string_view kBlockNextReading = "ノツギニバンチガクルバアイ";
constexpr std::string_view kWhole = "一円";

// Full-width forms of U+FF61..U+FF9F; the last two are the combining voiced marks NFKC gives
// when no kana takes them.
constexpr char16_t kHalfWidthKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x3099, 0x309A};
// FullWidthReading indexes the table with c - 0xFF61 after a range test alone, so the table must
// have exactly 63 entries in code point order.
static_assert(std::size(kHalfWidthKana) == 0xFF9F - 0xFF61 + 1);

// The kana a voiced (U+3099) or semi-voiced (U+309A) mark composes with, or 0.
char32_t Compose(char32_t kana, char32_t mark) {
    // The five kana of this row stand three apart, each followed by its voiced and then its
    // semi-voiced form: 0x30CF gives 0x30D0 with one mark and 0x30D1 with the other.
    const bool hRow = kana >= 0x30CF && kana <= 0x30DB && (kana - 0x30CF) % 3 == 0;
    if (mark == 0x309A) return hRow ? kana + 2 : 0;
    if (hRow) return kana + 1;
    // Plain and voiced kana alternate here, so an even offset is a plain one: 0x30AB gives 0x30AC,
    // while 0x30AC is voiced already and gives 0. The small kana at 0x30C3 breaks the alternation,
    // which is why the next range counts afresh from 0x30C4.
    if (kana >= 0x30AB && kana <= 0x30C2) return (kana - 0x30AB) % 2 == 0 ? kana + 1 : 0;
    if (kana >= 0x30C4 && kana <= 0x30C8) return (kana - 0x30C4) % 2 == 0 ? kana + 1 : 0;
    switch (kana) {
        case 0x30A6:
            return 0x30F4;  // ヴ
        case 0x30EF:
            return 0x30F7;  // ヷ
        case 0x30F2:
            return 0x30FA;  // ヺ
        default:
            return 0;
    }
}

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = utf8::Length(s.substr(i));
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace

// `from` must not lie past the end of the text, as it is added to the data pointer unchecked.
std::size_t LineEnd(std::string_view text, std::size_t from) {
    return static_cast<std::size_t>(
        bytescan::FindLineBreak(text.data() + from, text.data() + text.size()) - text.data());
}

namespace {

// Physical lines: CR, LF and CR LF end one; a break at the very end adds none.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
    // A blank line between others is kept as an empty view, which keeps the line numbers right.
    // Read then refuses it as a line of one field.
    std::vector<std::string_view> lines;
    lines.reserve(bytes.size() / 100 + 1);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = LineEnd(bytes, start);
        lines.push_back(bytes.substr(start, end - start));
        // Steps over the LF of a CR LF pair, which would otherwise count as an empty line. In
        // "A\r\nB" the first line ends at 1, end moves to 2 and the next line starts at 3.
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

std::size_t Count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// Compares counts, not positions: 「甲（一、」 has one opening and no closing bracket, so it is open,
// and 「二）」 joined to it closes it. A surplus of closing brackets counts as closed.
bool IsOpen(std::string_view town) {
    return Count(town, kOpenParen) > Count(town, kCloseParen);
}

// True for an empty field, so callers test the size as well.
bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives false so that a caller can record the problem and return in one statement.
bool Fail(Error& error, Problem problem, std::size_t line, std::string detail = {}) {
    error = Error{problem, line, std::move(detail)};
    return false;
}

// The first line (from 1) that `valid` refuses, or 0.
template <class Valid>
std::size_t FirstBadLine(std::string_view bytes, Valid valid) {
    const std::vector<std::string_view> lines = SplitLines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!valid(lines[i])) return i + 1;
    }
    return 0;
}

// A record being joined from its lines.
struct Pending {
    std::array<std::string, kFieldCount> owned;
    // Views into `owned`, so a Pending must not be copied or moved while they are in use: the new
    // one's views would still point into the old one's strings.
    FieldViews fields;
    // The town and reading grow here as lines are joined, while `fields` keeps what the first line
    // said.
    std::string town;
    std::string reading;
    // The reading of the line joined last, as written there, for telling a repeated reading from a
    // continued one.
    std::string lastReading;
    std::size_t line = 0;
};

}  // namespace

bool LineSplitter::Split(std::string_view line, FieldViews& fields, std::size_t& count) {
    // Ends the life of views from the previous call that point to unquoted text. Views into the
    // line itself depend on the caller's text instead.
    unquoted_.clear();
    count = 0;
    std::size_t i = 0;
    for (;;) {
        std::string_view value;
        if (i < line.size() && line[i] == '"') {
            // Quoted: runs to the quote not doubled; text after it up to the comma is kept too.
            std::size_t j = i + 1;
            bool doubled = false;
            for (;;) {
                const std::size_t q = line.find('"', j);
                // A quote that is never closed takes the rest of the line, commas included, as its
                // field.
                if (q == std::string_view::npos) {
                    j = line.size();
                    break;
                }
                if (q + 1 < line.size() && line[q + 1] == '"') {
                    doubled = true;
                    j = q + 2;
                    continue;
                }
                j = q;
                break;
            }
            value = line.substr(i + 1, j - i - 1);
            std::size_t end = line.find(',', std::min(j + 1, line.size()));
            if (end == std::string_view::npos) end = line.size();
            // A plain quoted field can stay a view of the line; a copy is made just when the text
            // differs from it. For `"a""b"c,` j stops at 5 and end at 7: the value a""b becomes
            // a"b, and the c after the closing quote makes it a"bc.
            if (doubled || j + 1 < end) {
                // A deque does not move its strings as it grows at the end, so views of earlier
                // fields of this line stay valid. A vector could move them.
                std::string& text = unquoted_.emplace_back();
                for (std::size_t k = 0; k < value.size(); ++k) {
                    text.push_back(value[k]);
                    // Skips the second quote of a pair. Lone quotes cannot occur inside the value,
                    // because one would have ended it.
                    if (value[k] == '"') ++k;
                }
                if (j + 1 < end) text.append(line.substr(j + 1, end - j - 1));
                value = text;
            }
            i = end;
        } else {
            std::size_t end = line.find(',', i);
            if (end == std::string_view::npos) end = line.size();
            value = line.substr(i, end - i);
            i = end;
        }
        // Surplus fields are counted but not stored, so the error can give the true number without
        // writing past the array.
        if (count < kFieldCount) fields[count] = value;
        ++count;
        // Tested before the comma is stepped over, so a comma at the very end goes round once more
        // and gives an empty last field: "a," has two fields.
        if (i >= line.size()) break;
        ++i;  // the comma
    }
    return count == kFieldCount;
}

bool LooksLikeAreaRecord(std::string_view line) {
    LineSplitter splitter;
    FieldViews fields;
    std::size_t count = 0;
    if (!splitter.Split(line, fields, count)) return false;
    // The size test comes with the digit test because an empty flag would pass the latter.
    for (std::size_t f = kFirstFlag; f < kFieldCount; ++f) {
        if (fields[f].size() != 1 || !AllDigits(fields[f])) return false;
    }
    return true;
}

// Works on raw bytes before the encoding is known: in Shift-JIS as in UTF-8, the bytes of commas,
// quotes and line breaks do not occur inside a longer character.
bool LooksLikeAreaList(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
    // Blank lines at the top are passed over here, though Read refuses them.
    const std::size_t start = bytes.find_first_not_of("\r\n");
    if (start == std::string_view::npos) return false;
    const std::size_t end = bytes.find_first_of("\r\n", start);
    return LooksLikeAreaRecord(
        bytes.substr(start, end == std::string_view::npos ? end : end - start));
}

std::string DescribeJa(const Error& e) {
    const std::string where = e.line == 0 ? "" : std::to_string(e.line) + " 行目：";
    switch (e.problem) {
        case Problem::none:
            return {};
        case Problem::badText:
            return where + "UTF-8 としても Shift-JIS としても読めないバイトがあります。";
        case Problem::fieldCount:
            // The 15 is spelled out here and in DescribeEn, so both texts must follow a change of
            // kFieldCount.
            return where + "項目が " + e.detail + " 個あります（15 個必要です）。";
        case Problem::badCode:
            return where + "郵便番号「" + e.detail + "」が 7 桁の数字ではありません。";
        case Problem::badFlag:
            return where + "フラグ「" + e.detail + "」が 1 桁の数字ではありません。";
        case Problem::openAtChange:
            return where + "分割されたレコードの括弧が閉じないまま、" + e.detail +
                   " 行目で郵便番号か市区町村が変わります。";
        case Problem::openAtEnd:
            return where + "分割されたレコードの括弧が閉じないまま、ファイルが終わります。";
        case Problem::alreadyListed:
            return where + "追加するレコードがすでに一覧にあります。";
        case Problem::emptyList:
            return "地域のデータが 1 件もありません。";
    }
    return {};
}

std::string DescribeEn(const Error& e) {
    const std::string where = e.line == 0 ? "" : "line " + std::to_string(e.line) + ": ";
    switch (e.problem) {
        case Problem::none:
            return {};
        case Problem::badText:
            return where + "bytes that are neither UTF-8 nor Shift-JIS";
        case Problem::fieldCount:
            return where + e.detail + " fields, 15 are needed";
        case Problem::badCode:
            return where + "postal code '" + e.detail + "' is not seven ASCII digits";
        case Problem::badFlag:
            return where + "flag '" + e.detail + "' is not one digit";
        case Problem::openAtChange:
            return where + "a split record is still open when line " + e.detail +
                   " starts another code or city";
        case Problem::openAtEnd:
            return where + "a split record is still open at the end of the file";
        case Problem::alreadyListed:
            return where + "the added record is already in the list";
        case Problem::emptyList:
            return "no area records";
    }
    return {};
}

std::string StoredCharacters(std::string_view utf8) {
    std::string out(utf8);
    // Both replacements are three bytes for three, so neither the size nor later positions shift.
    // The bytes that follow a lead byte are never 0xEF, so going on one byte at a time cannot
    // match inside a character.
    for (std::size_t i = 0; i + 2 < out.size(); ++i) {
        if (out[i] != '\xEF' || (out[i + 1] != '\xBC' && out[i + 1] != '\xBD')) continue;
        if (out[i + 1] == '\xBD' && out[i + 2] == '\x9E') {  // U+FF5E
            out.replace(i, 3, "\xE3\x80\x9C");
        } else if (out[i + 1] == '\xBC' && out[i + 2] == '\x8D') {  // U+FF0D
            out.replace(i, 3, "\xE2\x88\x92");
        }
    }
    return out;
}

std::string FullWidthReading(std::string_view utf8) {
    std::string out;
    // Three times is enough for the widest growth, one ASCII byte becoming a three-byte full-width
    // character.
    out.reserve(utf8.size() * 3);
    char32_t last = 0;       // the last kana written, while a mark may still join it
    std::size_t lastAt = 0;  // where it starts in out
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = utf8::Length(utf8.substr(i));
        // A malformed byte is stepped over singly, so the loop moves on whatever the input.
        if (n == 0) n = 1;
        const char32_t c = utf8::Decode(utf8.substr(i), n);
        i += n;
        char32_t wide = c;
        if (c >= 0xFF61 && c <= 0xFF9F) {
            // 0xFF71 is entry 16 and becomes 0x30A2. Characters outside the tested ranges pass
            // through, so readings that are full width already can be given too.
            wide = kHalfWidthKana[c - 0xFF61];
        } else if (c == ' ') {
            wide = 0x3000;
        } else if (c > ' ' && c < 0x7F) {
            // Printable ASCII lies at a fixed distance from its full-width form: 'A', 0x41,
            // becomes 0xFF21.
            wide = c + 0xFEE0;
        }
        // Comes after the widening so that it also catches ASCII: '~' becomes 0xFF5E and then
        // 0x301C, '-' becomes 0xFF0D and then 0x2212.
        if (wide == 0xFF5E) wide = 0x301C;
        if (wide == 0xFF0D) wide = 0x2212;
        if ((wide == 0x3099 || wide == 0x309A) && last != 0) {
            if (const char32_t composed = Compose(last, wide)) {
                // Takes back the kana already written and puts the composed one in its place:
                // 0xFF76 then 0xFF9E writes 0x30AB, cuts it off again and writes 0x30AC. Clearing
                // `last` keeps a second mark from joining the same kana. A mark that composes with
                // nothing is written as itself below.
                out.resize(lastAt);
                utf8::Append(out, composed);
                last = 0;
                continue;
            }
        }
        last = wide;
        lastAt = out.size();
        utf8::Append(out, wide);
    }
    return out;
}

// The reverse of LineSplitter::Split: commas stay inside quotes and quotes are doubled, so
// splitting the result gives the same 15 fields.
std::string WriteRecord(const FieldViews& fields) {
    std::string line;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (f != 0) line.push_back(',');
        // The code and flags are digits; a local code that is not stays one field all the same.
        const bool quoted = (f != kLocalCode && f < kFirstFlag) ||
                            fields[f].find_first_of(",\"") != std::string_view::npos;
        if (!quoted) {
            line.append(fields[f]);
            continue;
        }
        line.push_back('"');
        for (const char c : fields[f]) {
            if (c == '"') line.push_back('"');
            line.push_back(c);
        }
        line.push_back('"');
    }
    return line;
}

std::string WriteList(const std::vector<std::string_view>& records) {
    return bytescan::JoinLines(records);
}

bool Read(std::string_view bytes, std::vector<std::string>& records, Error& error,
          std::vector<std::size_t>* firstLines) {
    // Cleared at the start but not on failure: after false, the records finished before the bad
    // line may still be here, so the result must be checked first.
    records.clear();
    if (firstLines != nullptr) firstLines->clear();
    error = Error{};
    if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
    std::string converted;
    std::string_view text = bytes;
    // UTF-8 is tried first, so pure ASCII, valid in both, needs no conversion.
    const bool shiftJis = !IsValidUtf8(bytes);
    if (shiftJis) {
        std::optional<std::string> utf8 = platform::Cp932ToUtf8Exact(bytes);
        if (!utf8) {
            // Name the line of the form that read further.
            return Fail(error, Problem::badText,
                        std::max(FirstBadLine(bytes, IsValidUtf8),
                                 FirstBadLine(bytes, platform::IsValidCp932)));
        }
        // The lines and fields below are views into this string, so it has to stay unchanged until
        // Read returns.
        converted = std::move(*utf8);
        text = converted;
    }
    const std::vector<std::string_view> lines = SplitLines(text);
    records.reserve(lines.size());
    LineSplitter splitter;
    Pending pending;
    bool open = false;
    const auto finish = [&](const FieldViews& fields, std::string_view town,
                            std::string_view reading, std::size_t line) {
        // Pushed together with the record, so entry i of firstLines belongs to record i.
        if (firstLines != nullptr) firstLines->push_back(line);
        // The converted readings need names of their own because `out` just views them until
        // WriteRecord has copied them.
        const std::string prefectureReading = FullWidthReading(fields[kPrefectureReading]);
        const std::string cityReading = FullWidthReading(fields[kCityReading]);
        const std::string townReading = FullWidthReading(reading);
        FieldViews out = fields;
        out[kPrefectureReading] = prefectureReading;
        out[kCityReading] = cityReading;
        out[kTownReading] = townReading;
        out[kTown] = town;
        // Run over the whole written record, so the names of prefecture, city and town get the
        // stored characters too.
        records.push_back(StoredCharacters(WriteRecord(out)));
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        FieldViews fields;
        std::size_t count = 0;
        if (!splitter.Split(lines[i], fields, count)) {
            return Fail(error, Problem::fieldCount, number, std::to_string(count));
        }
        // These checks come before the joining, so a continuation line must be as well formed as a
        // first line.
        if (fields[kCode].size() != 7 || !AllDigits(fields[kCode])) {
            return Fail(error, Problem::badCode, number, std::string(fields[kCode]));
        }
        for (std::size_t f = kFirstFlag; f < kFieldCount; ++f) {
            if (fields[f].size() != 1 || !AllDigits(fields[f])) {
                return Fail(error, Problem::badFlag, number, std::string(fields[f]));
            }
        }
        if (open) {
            const FieldViews& first = pending.fields;
            // A continuation repeats the code, prefecture and city of its record. Any difference
            // means the bracket was never closed, and joining on would swallow the next record.
            if (fields[kCode] != first[kCode] || fields[kPrefecture] != first[kPrefecture] ||
                fields[kCity] != first[kCity]) {
                return Fail(error, Problem::openAtChange, pending.line, std::to_string(number));
            }
            pending.town += fields[kTown];
            // Some cities repeat the whole reading on every line of the record.
            if (fields[kTownReading] != pending.lastReading)
                pending.reading += fields[kTownReading];
            pending.lastReading = fields[kTownReading];
            if (!IsOpen(pending.town)) {
                finish(pending.fields, pending.town, pending.reading, pending.line);
                open = false;
            }
            continue;
        }
        if (IsOpen(fields[kTown])) {
            // The next Split may take back the views, so the record keeps its own copies.
            for (std::size_t f = 0; f < kFieldCount; ++f) pending.owned[f] = fields[f];
            for (std::size_t f = 0; f < kFieldCount; ++f) pending.fields[f] = pending.owned[f];
            pending.town = fields[kTown];
            pending.reading = fields[kTownReading];
            pending.lastReading = fields[kTownReading];
            pending.line = number;
            open = true;
            continue;
        }
        finish(fields, fields[kTown], fields[kTownReading], number);
    }
    // A record still open has not been added to the list, so returning true here would drop it
    // unnoticed.
    if (open) return Fail(error, Problem::openAtEnd, pending.line);
    return true;
}

// The result is empty or a view of the start of `town`, so it lives as long as the caller's text.
// DisplayedTownReading relies on this when it compares sizes alone.
std::string_view DisplayedTown(std::string_view city, std::string_view town) {
    if (town == kNotListed) return {};
    if (town.ends_with(kBlockNext)) {
        const std::string_view x = town.substr(0, town.size() - kBlockNext.size());
        // When nothing stands before the phrase, x is empty, which ends every city, and the town
        // is hidden.
        return city.ends_with(x) ? std::string_view{} : x;
    }
    // The town must be longer than the suffix, so a town named just 「一円」 is shown. With a city
    // ending in 「甲村」, 「甲村一円」 is hidden; in another city it is shown whole, suffix included.
    if (town.size() > kWhole.size() && town.ends_with(kWhole)) {
        const std::string_view x = town.substr(0, town.size() - kWhole.size());
        if (city.ends_with(x)) return {};
    }
    return town;
}

std::string_view DisplayedTownReading(std::string_view city, std::string_view town,
                                      std::string_view reading) {
    const std::string_view shown = DisplayedTown(city, town);
    if (shown.empty()) return {};
    // A shorter but not empty town means that X alone is shown, so the phrase is cut from the
    // reading too. The phrase is compared in full-width kana, so the reading must be in the stored
    // form.
    if (shown.size() != town.size() && reading.ends_with(kBlockNextReading)) {
        return reading.substr(0, reading.size() - kBlockNextReading.size());
    }
    // If the town was shortened but its reading lacks the phrase, no reading is given, because the
    // full one would not match what is shown.
    return shown.size() == town.size() ? reading : std::string_view{};
}

}  // namespace areacodec
