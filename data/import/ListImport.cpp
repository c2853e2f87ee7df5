/*
 * Turns a full list, or a month's added and removed records, into a Plan: the bytes of the new
 * list and a Summary of what differs from the old one. Files are read into a ListInput, from a
 * plain file or the single CSV in a zip, then checked and cut into records, and PlanImport or
 * PlanUpdate compares and joins them. Records are views into ListInput::bytes, so the inputs must
 * outlive the work until JoinRecords has built the new list. Functions that take a Refusal return
 * false once they have filled it; the checks on bare bytes leave its file empty for the caller to
 * name. Nothing is written to disk here.
 */
#include "data/import/ListImport.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "data/office/ByteScan.h"
#include "data/office/CommaText.h"
#include "data/office/OfficeCodec.h"
#include "data/office/PostalCode.h"
#include "data/office/SearchProgram.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/InputFile.h"

namespace listimport {

namespace {

using officecodec::kCode;
using officecodec::kPrefecture;
// Longest file name a folder takes (NAME_MAX), ".dat" included.
constexpr std::size_t kMaxFileName = 255;

// A path that ends in a slash gives an empty name.
std::string BaseName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                      [](char a, char b) {
                          // The casts matter: tolower is undefined for negative values, which the
                          // bytes of Japanese names have where char is signed.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) ==
                      std::toupper(static_cast<unsigned char>(b));
           });
}

// zip_discard drops the archive without writing anything back, which suits one opened for reading.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool Refuse(Refusal& refusal, Problem problem, std::string file, std::size_t line = 0,
            std::string detail = {}) {
    refusal = Refusal{problem, std::move(file), line, std::move(detail), {}};
    return false;
}

// A zip's own headers and directory may add this much to the member it holds.
constexpr std::size_t kZipSlack = std::size_t{1} << 20;

bool OpenInput(platform::InputFile& file, const std::string& path, bool followLinks,
               Refusal& refusal) {
    switch (file.Open(path, followLinks)) {
        case platform::InputFile::Status::open:
            return true;
        case platform::InputFile::Status::notRegular:
            return Refuse(refusal, Problem::notRegularFile, path);
        case platform::InputFile::Status::cannotOpen:
            // Opening a symbolic link without following it fails with ELOOP, so here the path is a
            // link rather than a regular file. When links are followed, the same error means a
            // loop of links and is reported as unreadable.
            if (file.Error() == ELOOP && !followLinks) {
                return Refuse(refusal, Problem::notRegularFile, path);
            }
            break;
    }
    return Refuse(refusal, Problem::unreadable, path, 0, std::strerror(file.Error()));
}

bool ReadBytes(platform::InputFile& file, const std::string& path, std::size_t limit,
               std::string& bytes, Refusal& refusal) {
    bool tooLarge = false;
    if (file.ReadAll(limit, bytes, tooLarge)) return true;
    // Asked before the error number, because a file over the limit is no system error and would
    // get a misleading text.
    if (tooLarge) return Refuse(refusal, Problem::tooLarge, path, 0, std::to_string(file.Size()));
    return Refuse(refusal, Problem::unreadable, path, 0, std::strerror(file.Error()));
}

// The second pair of values is the end record, with which an empty archive starts. Such a file is
// then refused for its missing CSV rather than read as a list.
bool IsZipHead(std::string_view head) {
    return head.size() == 4 && head[0] == 'P' && head[1] == 'K' &&
           ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

// Reads a little-endian number from its highest byte down: the bytes 2E 01 with width 2 give
// 0x012E, or 302. The caller must make sure that at + width lies within the bytes, and the width
// may be 4 at most.
std::uint32_t Le(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Whether the zip's directory gives a member the size 0xFFFFFFFF (4 GB, or "see the 64-bit
// record") that the zip library refuses without telling why when that record is missing.
bool DeclaresFourGigabytes(std::string_view zip) {
    // The fixed sizes of the end record and of a directory entry. They are compared with the bytes
    // at hand before Le reads inside either record.
    constexpr std::size_t kEnd = 22, kEntry = 46;
    if (zip.size() < kEnd) return false;
    // Searched from the back, because the end record closes the archive and may be followed by a
    // comment.
    const std::size_t end = zip.rfind("PK\x05\x06");
    if (end == std::string_view::npos || end + kEnd > zip.size()) return false;
    // The offset comes from the file itself, so each entry's range and signature are checked
    // before its fields are read. A mismatch gives false, and the zip is then refused as corrupt.
    std::size_t at = Le(zip, end + 16, 4);
    for (std::uint32_t n = Le(zip, end + 10, 2); n > 0; --n) {
        if (at + kEntry > zip.size() || zip.substr(at, 4) != "PK\x01\x02") return false;
        // Either the compressed or the uncompressed size is enough.
        if (Le(zip, at + 20, 4) == 0xFFFFFFFF || Le(zip, at + 24, 4) == 0xFFFFFFFF) return true;
        // The name, extra field and comment follow the fixed part, with their lengths given in it,
        // so the next entry starts after all three.
        at += kEntry + Le(zip, at + 28, 2) + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
    }
    return false;
}

bool ReadZip(const std::string& path, const std::string& zipBytes, ListInput& input,
             Refusal& refusal, std::size_t limit) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 means the source borrows zipBytes without freeing them, so they must stay in place as
    // long as the archive is open.
    zip_source_t* source = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &error);
    std::unique_ptr<zip_t, ZipCloser> zip(
        source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr);
    if (!zip) {
        // An opened archive owns its source; after a failed open it still belongs to this
        // function.
        if (source) zip_source_free(source);
        // Copied into a string first, because zip_error_fini releases the text the error holds.
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        if (DeclaresFourGigabytes(zipBytes))
            return Refuse(refusal, Problem::declaredTooLarge, path);
        return Refuse(refusal, Problem::corruptZip, path, 0, std::move(text));
    }
    zip_error_fini(&error);
    const zip_int64_t entries = zip_get_num_entries(zip.get(), 0);
    std::vector<zip_uint64_t> found;
    std::string names;
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
        if (name == nullptr) continue;
        const std::string_view n(name);
        // Folders and files of other kinds are passed over, so a zip may hold a note beside its
        // list.
        if (n.empty() || n.back() == '/' || !EndsWithNoCase(n, ".csv")) continue;
        found.push_back(static_cast<zip_uint64_t>(i));
        names += (names.empty() ? "" : ", ") + std::string(n);
    }
    if (found.empty()) return Refuse(refusal, Problem::noCsvMember, path);
    // With several CSV files there is no telling which is meant, so the refusal lists them all in
    // its detail.
    if (found.size() > 1) return Refuse(refusal, Problem::severalCsvMembers, path, 0, names);

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.get(), found[0], 0, &st) != 0) {
        return Refuse(refusal, Problem::corruptZip, path, 0, zip_strerror(zip.get()));
    }
    const std::string member = path + "!" + st.name;
    // Spares unpacking when the directory already admits a size over the limit. The loop below
    // enforces the limit for sizes that are absent or wrong.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limit) {
        return Refuse(refusal, Problem::tooLarge, member, 0, std::to_string(st.size));
    }
    // Declared after the archive, so it is destroyed before it; a member must be closed while its
    // archive still exists.
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(zip.get(), found[0], 0));
    if (!file) return Refuse(refusal, Problem::corruptZip, member, 0, zip_strerror(zip.get()));
    // The size in the directory may lie; never hold more than the limit whatever it says.
    std::string bytes;
    // One byte more than the stated size leaves room for the read that reports the end. A member
    // of 1000 bytes gets a buffer of 1001: the data fills 1000, and the next read returns 0
    // without the buffer having to grow.
    bytes.resize(std::min<zip_uint64_t>((st.valid & ZIP_STAT_SIZE) ? st.size : 0, limit) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            // A full buffer of limit + 1 bytes proves the member too large. Below that size the
            // buffer doubles, but not beyond limit + 1.
            if (bytes.size() > limit) {
                return Refuse(refusal, Problem::tooLarge, member, 0, "> " + std::to_string(limit));
            }
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const zip_int64_t got = zip_fread(file.get(), bytes.data() + have, bytes.size() - have);
        // Damaged data shows up while unpacking, so a member that opened well can still fail here.
        if (got < 0) {
            return Refuse(refusal, Problem::corruptZip, member, 0, zip_file_strerror(file.get()));
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    if (have > limit) {
        return Refuse(refusal, Problem::tooLarge, member, 0, std::to_string(have));
    }
    bytes.resize(have);
    // The input is filled after the last check, so a refused zip leaves it as it was.
    input.path = path;
    input.name = BaseName(st.name);
    input.bytes = std::move(bytes);
    return true;
}

// Records end at CR, LF or CR LF; a break at the very end adds none.
std::vector<std::string_view> SplitRecords(std::string_view bytes) {
    // The views point into `bytes` and are valid as long as those are.
    std::vector<std::string_view> records;
    bytescan::ForEachLine(bytes, [&records](std::string_view record) {
        records.push_back(record);
        return true;
    });
    return records;
}

// A record with too few fields gives an empty view. The view may live in the buffer of `fields`
// until the next Reset, so a caller that keeps it must copy it.
std::string_view Field(LineFields& fields, std::string_view record, std::size_t index) {
    fields.Reset(record);
    return fields.Count() > index ? fields[index] : std::string_view{};
}

// Name and address: what stays when only the code of an office changes.
std::string OfficeKey(officecodec::LineSplitter& splitter, std::string_view record) {
    officecodec::FieldViews fields;
    std::size_t count = 0;
    // After a failed split, count says how many fields there are, and the loop stops there.
    // Records of an old list that did not pass the checks can be that short.
    if (splitter.Split(record, fields, &count)) count = officecodec::kColumnsRead;
    std::string key;
    for (std::size_t i = officecodec::kName; i <= officecodec::kBlock && i < count; ++i) {
        key += fields[i];
        // The NUL keeps the fields apart: "AB" and "C" must not give the same key as "A" and "BC".
        key.push_back('\0');
    }
    return key;
}

// Inserted values are not scanned again, so a file name that contains "%s" comes out unchanged. A
// pattern may use fewer values than it is given, as those without a detail do.
std::string Format(const char* pattern, std::initializer_list<std::string_view> values) {
    // "%s" places the values in turn.
    std::string out;
    auto value = values.begin();
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's' && value != values.end()) {
            out += *value++;
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

}  // namespace

namespace {

// A refusal's words in both languages: "%s" takes the input as named, then the detail.
struct Words {
    const char* ja = nullptr;
    const char* en = nullptr;
    // Set for the refusals that concern the pair of files rather than one of them.
    bool oneOfEach = false;  // followed by what a month's two files must be
};

constexpr const char* kOneOfEachJa = "追加分と削除分のファイルを 1 つずつ選んでください。";
constexpr const char* kOneOfEachEn =
    "; a month's changes are one file of added records and one of removed records";

Words WordsOf(Problem problem) {
    switch (problem) {
        case Problem::none:
            // The null texts make both Describe functions return an empty string.
            return {};
        case Problem::unreadable:
            return {"%sを読み込めません。%s", "%s cannot be read: %s"};
        case Problem::notRegularFile:
            return {"%sは通常のファイルではありません。", "%s is not a regular file"};
        case Problem::corruptZip:
            return {"%sは正しい zip ファイルではありません（%s）。",
                    "%s is not a readable zip file (%s)"};
        case Problem::noCsvMember:
            return {"zip ファイル%sに CSV ファイルがありません。", "%s holds no .csv file"};
        case Problem::severalCsvMembers:
            return {"zip ファイル%sに CSV ファイルが複数あります（%s）。",
                    "%s holds several .csv files (%s)"};
        case Problem::tooLarge:
            // The limit is written out in the words and not taken from the caller's `limit`, so
            // the two have to be changed together.
            return {"%sが大きすぎます（%s バイト、64 MiB まで）。",
                    "%s is too large (%s bytes; at most 64 MiB)"};
        case Problem::declaredTooLarge:
            return {"%sは 4 GB 以上のファイルを含むと書かれています（64 MiB まで）。",
                    "%s says it holds a file of 4 GB or more (at most 64 MiB)"};
        case Problem::byteOrderMark:
            return {"%s：バイト順マークがあります。Shift-JIS のファイルではありません。",
                    "%s: starts with a byte-order mark; the list must be Shift-JIS"};
        case Problem::badShiftJis:
            return {"%s：Shift-JIS として読めないバイトがあります。",
                    "%s: bytes that are not valid Shift-JIS"};
        case Problem::tooFewFields:
            return {"%s：項目が %s 個しかありません（8 個以上必要です）。",
                    "%s: only %s fields, at least 8 are needed"};
        case Problem::badCode:
            return {"%s：郵便番号「%s」が 7 桁の数字ではありません。",
                    "%s: postal code '%s' is not seven ASCII digits"};
        case Problem::emptyPrefecture:
            return {"%s：都道府県名が空です。", "%s: the prefecture field is empty"};
        case Problem::badPrefectureName:
            return {"%s：都道府県名「%s」はファイル名に使えません。",
                    "%s: prefecture '%s' cannot name a file"};
        case Problem::emptyList:
            return {"%sに事業所のデータが 1 件もありません。", "%s holds no records"};
        case Problem::areaList:
            // The whole explanation comes from the refusal: detailJa for the Japanese text, detail
            // for the English.
            return {"%s：%s", "%s: %s"};
        case Problem::fieldTooLong:
            return {"%s：%s バイトを超える項目があります。", "%s: a field is longer than %s bytes"};
        case Problem::duplicateRecord:
            return {
                "%s：同じデータがすでに郵便番号データにあるか、このファイルの前の行にあります。",
                "%s: the record is already in the list or earlier in its file"};
        case Problem::sameBytes:
            return {"%sと「%s」は同じ内容です。", "%s and '%s' hold the same bytes", true};
        case Problem::bothAdded:
            return {"%sと「%s」はどちらも名前から追加分のファイルです。",
                    "%s and '%s' are both named as added records", true};
        case Problem::bothRemoved:
            return {"%sと「%s」はどちらも名前から削除分のファイルです。",
                    "%s and '%s' are both named as removed records", true};
        case Problem::wrongOrder:
            // Adjacent literals are joined before Format sees them, so the "%" and the "s" on two
            // lines form one placeholder.
            return {
                "追加分と削除分が逆です。削除分として選ばれた%"
                "sのデータはどれも郵便番号データになく、"
                "追加分として選ばれた「%s」のデータはどれもすでにあります。",
                "the files are the wrong way round: no record of %s (given as removed) is "
                "in the list, and every record of '%s' (given as added) already is; give "
                "the added records first"};
    }
    return {};
}

}  // namespace

std::string DescribeJa(const Refusal& r) {
    const Words words = WordsOf(r.problem);
    if (words.ja == nullptr) return {};
    const std::string where = r.line == 0
                                  ? "「" + r.file + "」"
                                  : "「" + r.file + "」の " + std::to_string(r.line) + " 行目";
    return Format(words.ja, {where, r.problem == Problem::areaList ? r.detailJa : r.detail}) +
           (words.oneOfEach ? kOneOfEachJa : "");
}

std::string DescribeEn(const Refusal& r) {
    const Words words = WordsOf(r.problem);
    if (words.en == nullptr) return {};
    const std::string where =
        r.line == 0 ? "'" + r.file + "'" : "'" + r.file + "' line " + std::to_string(r.line);
    return Format(words.en, {where, r.detail}) + (words.oneOfEach ? kOneOfEachEn : "");
}

namespace {

// The file's bytes as they are, named by its path.
bool ReadPlain(platform::InputFile& file, const std::string& path, ListInput& input,
               Refusal& refusal, std::size_t limit) {
    std::string bytes;
    if (!ReadBytes(file, path, limit, bytes, refusal)) return false;
    input.path = path;
    input.name = BaseName(path);
    input.bytes = std::move(bytes);
    return true;
}

}  // namespace

bool ReadInput(const std::string& path, ListInput& input, Refusal& refusal, std::size_t limit) {
    platform::InputFile file;
    if (!OpenInput(file, path, true, refusal)) return false;
    // Either sign is enough: a zip under another name is still unpacked, while a plain file named
    // .zip goes to ReadZip and is refused there.
    if (EndsWithNoCase(path, ".zip") || IsZipHead(file.Head(4))) {
        std::string zipBytes;
        // The zip itself may exceed the limit by its overhead; ReadZip holds the unpacked member
        // to the plain limit.
        if (!ReadBytes(file, path, limit + kZipSlack, zipBytes, refusal)) return false;
        return ReadZip(path, zipBytes, input, refusal, limit);
    }
    return ReadPlain(file, path, input, refusal, limit);
}

// Does not look for a zip, unlike ReadInput: the bytes are taken as they are and judged by the
// checks that follow.
bool ReadListFile(const std::string& path, bool followLinks, ListInput& input, Refusal& refusal,
                  std::size_t limit) {
    platform::InputFile file;
    if (!OpenInput(file, path, followLinks, refusal)) return false;
    return ReadPlain(file, path, input, refusal, limit);
}

bool CheckRecords(std::string_view bytes, std::vector<std::string_view>& records,
                  Refusal& refusal) {
    // After a refusal, `records` holds the records that passed before the bad one, so callers must
    // not take it for the whole list.
    records.clear();
    refusal = Refusal{};
    // Comes first so that a Unicode file is named as such instead of failing later over its bytes
    // or its first postal code. The marks are those of UTF-8 and of UTF-16 in both byte orders.
    if (bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
        bytes.starts_with("\xFE\xFF")) {
        return Refuse(refusal, Problem::byteOrderMark, {}, 1);
    }
    // Line breaks are ASCII, so valid text is valid line by line; only a bad text is looked at
    // a line at a time, to find the line.
    const bool allValid = platform::IsValidCp932(bytes);
    std::string lastGoodPrefecture;  // records come in runs of one prefecture
    officecodec::LineSplitter splitter;
    officecodec::FieldViews fields;
    std::size_t number = 0;
    for (const std::string_view record : SplitRecords(bytes)) {
        ++number;
        // The record is tested alone when the whole text failed, so a valid list costs one pass.
        if (!allValid && !platform::IsValidCp932(record)) {
            return Refuse(refusal, Problem::badShiftJis, {}, number);
        }
        std::size_t count = 0;
        if (!splitter.Split(record, fields, &count)) {
            return Refuse(refusal, Problem::tooFewFields, {}, number, std::to_string(count));
        }
        // A record within the limit cannot hold a field beyond it, so the scan of its fields is
        // left for longer ones.
        if (record.size() > SearchProgram::kMaxFieldBytes &&
            SearchProgram::HasFieldTooLong(record)) {
            return Refuse(refusal, Problem::fieldTooLong, {}, number,
                          std::to_string(SearchProgram::kMaxFieldBytes));
        }
        const std::string_view code = fields[kCode];
        if (!IsPostalCode(code)) {
            // Refusals are shown as UTF-8, so a value quoted from the CP932 record is converted
            // first.
            return Refuse(refusal, Problem::badCode, {}, number, platform::Cp932ToUtf8(code));
        }
        const std::string_view prefecture = fields[kPrefecture];
        // Must stay ahead of the comparison below: lastGoodPrefecture starts empty, so an empty
        // name in the first record would match it and pass.
        if (prefecture.empty()) return Refuse(refusal, Problem::emptyPrefecture, {}, number);
        // A run of 1000 records of one prefecture has its file name built and tested once, at its
        // start.
        if (prefecture == lastGoodPrefecture) {
            records.push_back(record);
            continue;
        }
        // The name becomes one file in the prefecture folder, and nothing else: the very name
        // the working folder will make, which must fit in a folder.
        const std::optional<std::string> file =
            SearchProgram::PrefectureFileName(AnsiString(prefecture));
        if (!file || file->size() > kMaxFileName || !platform::IsValidCp932(prefecture)) {
            return Refuse(refusal, Problem::badPrefectureName, {}, number,
                          platform::Cp932ToUtf8(prefecture));
        }
        // A copy is kept, because the next Split refills `fields`.
        lastGoodPrefecture = prefecture;
        records.push_back(record);
    }
    return true;
}

// CheckRecords alone does not insist on records; this adds that rule for a full list. A file with
// nothing but a UTF-8 byte-order mark is let through to CheckRecords, whose refusal says more than
// an empty list would.
bool CheckList(std::string_view bytes, std::vector<std::string_view>& records, Refusal& refusal) {
    // Line breaks alone are no list, rather than a first record of no fields.
    if (!HoldsRecords(bytes) && !bytes.starts_with("\xEF\xBB\xBF")) {
        records.clear();
        return Refuse(refusal, Problem::emptyList, {});
    }
    if (!CheckRecords(bytes, records, refusal)) return false;
    if (records.empty()) return Refuse(refusal, Problem::emptyList, {});
    return true;
}

Applied ApplyChanges(const std::vector<std::string_view>& list,
                     const std::vector<std::string_view>& added,
                     const std::vector<std::string_view>& removed) {
    Applied applied;
    // Each removed record takes the first line equal to it that no earlier one took.
    std::unordered_map<std::string_view, std::vector<std::size_t>> where;
    for (std::size_t i = list.size(); i-- > 0;) where[list[i]].push_back(i);
    std::vector<bool> dropped(list.size(), false);
    for (std::size_t i = 0; i < removed.size(); ++i) {
        auto found = where.find(removed[i]);
        if (found == where.end() || found->second.empty()) {
            // Counted from 1, as a line number in the file of removed records.
            applied.notInList.push_back(i + 1);
            continue;
        }
        dropped[found->second.back()] = true;
        found->second.pop_back();
    }
    std::vector<std::string_view> kept;
    kept.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!dropped[i]) kept.push_back(list[i]);
    }

    // An added record lands right after the last kept record whose first field is not greater,
    // or among the records added there before it; the smallest first field from each kept
    // record onwards finds that record by halving.
    LineFields fields;
    // These minima do not decrease from front to back, even where the list itself is out of order,
    // and the binary search depends on that. First fields 01, 03, 02, 05 give 01, 02, 02, 05; an
    // added 02 finds position 3 and lands after the third record, before 05.
    std::vector<std::string> suffixMin(kept.size());
    for (std::size_t i = kept.size(); i-- > 0;) {
        std::string first(Field(fields, kept[i], 0));
        suffixMin[i] =
            (i + 1 < kept.size() && suffixMin[i + 1] < first) ? suffixMin[i + 1] : std::move(first);
    }
    // slots[p] holds what goes before kept[p]; slots[kept.size()] what goes at the end.
    std::vector<std::vector<std::pair<std::string, std::string_view>>> slots(kept.size() + 1);
    for (const std::string_view record : added) {
        std::string first(Field(fields, record, 0));
        // The first kept position whose suffix minimum is greater: everything from there on is.
        const auto after = std::upper_bound(
            suffixMin.begin(), suffixMin.end(), first,
            [](const std::string& value, const std::string& element) { return value < element; });
        // When no minimum is greater, this is the extra slot at the end of the list.
        auto& slot = slots[static_cast<std::size_t>(after - suffixMin.begin())];
        // Stepping back past greater values alone keeps the slot sorted and leaves added records
        // with equal first fields in the order of their file.
        auto at = slot.end();
        while (at != slot.begin() && std::prev(at)->first > first) --at;
        slot.insert(at, {std::move(first), record});
    }
    applied.records.reserve(kept.size() + added.size());
    // Runs one past the last kept record to reach the slot at the end.
    for (std::size_t p = 0; p <= kept.size(); ++p) {
        for (const auto& [first, record] : slots[p]) applied.records.push_back(record);
        if (p < kept.size()) applied.records.push_back(kept[p]);
    }
    return applied;
}

// Counts copies instead of testing for presence, so repeated records match one to one. For A, A, B
// before and A, C after, C is added, and one A and B are removed.
Differences Differ(const std::vector<std::string_view>& before,
                   const std::vector<std::string_view>& after) {
    Differences differences;
    std::unordered_map<std::string_view, std::size_t> left;
    for (const std::string_view record : before) ++left[record];
    for (const std::string_view record : after) {
        auto found = left.find(record);
        if (found != left.end() && found->second > 0) {
            --found->second;
        } else {
            differences.added.push_back(record);
        }
    }
    // Goes through `before` again so that the removed records come out in list order. What is left
    // of a count falls to the earliest copies.
    for (const std::string_view record : before) {
        auto found = left.find(record);
        // The lookup cannot fail, since the first loop entered every record of `before`.
        if (found->second > 0) {
            --found->second;
            differences.removed.push_back(record);
        }
    }
    return differences;
}

// No differences mean the same records with the same number of copies, so unequal vectors can
// differ in nothing but order.
bool OnlyReordered(const Differences& differences, const std::vector<std::string_view>& before,
                   const std::vector<std::string_view>& after) {
    return differences.added.empty() && differences.removed.empty() && before != after;
}

std::vector<std::string> TouchedPrefectures(
    const Differences& differences, const std::vector<std::string_view>& before,
    const std::vector<std::string_view>& after,
    const std::function<std::string_view(std::string_view record)>& prefectureOf) {
    // Copies: a field read from a record may live in the reader's buffer only until the next.
    std::unordered_set<std::string> touched;
    for (const auto* group : {&differences.added, &differences.removed}) {
        for (const std::string_view record : *group) touched.emplace(prefectureOf(record));
    }
    std::vector<std::string> prefectures;
    // `after` goes first, so names come in the order of the new list. Prefectures that lost their
    // last record are found in `before` and follow.
    for (const auto* list : {&after, &before}) {
        std::string last;
        for (const std::string_view record : *list) {
            if (touched.empty()) break;
            const std::string_view prefecture = prefectureOf(record);
            // Records come in runs of one prefecture.
            if (prefecture == last) continue;
            last = prefecture;
            // Erasing a name once found keeps it from being listed twice and lets the loops stop
            // when none is left.
            if (touched.erase(last) != 0) prefectures.push_back(last);
        }
    }
    return prefectures;
}

Summary Compare(const std::vector<std::string_view>& before,
                const std::vector<std::string_view>& after) {
    Summary summary;
    summary.before = before.size();
    summary.after = after.size();
    const Differences differences = Differ(before, after);
    summary.added = differences.added.size();
    summary.removed = differences.removed.size();
    summary.reordered = OnlyReordered(differences, before, after);

    // A removed and an added office of the same name and address is one office whose code
    // changed.
    officecodec::LineSplitter splitter;
    std::unordered_map<std::string, std::size_t> removedOffices;
    for (const std::string_view record : differences.removed) {
        // Counted, so that two offices with the same key pair off with two added ones and no more.
        ++removedOffices[OfficeKey(splitter, record)];
    }
    for (const std::string_view record : differences.added) {
        auto found = removedOffices.find(OfficeKey(splitter, record));
        if (found != removedOffices.end() && found->second > 0) {
            --found->second;
            // One removed and one added record become a single change, so both totals drop by one.
            // Since the key covers name and address alone, a difference in a column outside them
            // is counted here as well.
            ++summary.changed;
            --summary.added;
            --summary.removed;
        }
    }

    LineFields fields;
    // Works from the full differences and not the reduced totals, so a prefecture with nothing but
    // changed codes is still listed.
    summary.prefectures = TouchedPrefectures(
        differences, before, after,
        [&fields](std::string_view record) { return Field(fields, record, kPrefecture); });
    return summary;
}

// Works from the right, so an inserted comma does not shift the places still to come: 1234567
// becomes 1234,567 and then 1,234,567. Stopping at three digits or fewer avoids a leading comma.
std::string Grouped(std::uint64_t count) {
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

std::string SummaryJa(const Summary& s) {
    std::string text =
        (s.areas ? "地域の数：" : "事業所の数：") + Grouped(s.before) + " → " + Grouped(s.after) +
        "\n追加：" + Grouped(s.added) + "\n削除：" + Grouped(s.removed) +
        (s.areas ? "" : "\n郵便番号の変更：" + Grouped(s.changed)) + "\n変更のある都道府県：";
    if (s.prefectures.empty()) text += "なし";
    for (std::size_t i = 0; i < s.prefectures.size(); ++i) {
        text += (i ? "、" : "") + platform::Cp932ToUtf8(s.prefectures[i]);
    }
    if (s.unchanged) text += "\n変更はありません。";
    if (s.reordered) text += "\n変わるのはデータの並び順だけです。";
    if (!s.notInList.empty()) {
        text += "\n一覧にない削除データ：" + Grouped(s.notInList.size()) + " 件（行 ";
        // Ten line numbers at most are shown; an eleventh is replaced by an ellipsis, while the
        // count before them stays complete.
        for (std::size_t i = 0; i < s.notInList.size() && i < 10; ++i) {
            text += (i ? ", " : "") + std::to_string(s.notInList[i]);
        }
        text += s.notInList.size() > 10 ? ", …）" : "）";
    }
    return text;
}

std::string SummaryEn(const Summary& s) {
    std::string text = (s.areas ? "areas: " : "offices: ") + std::to_string(s.before) + " -> " +
                       std::to_string(s.after) + "\nadded: " + std::to_string(s.added) +
                       "\nremoved: " + std::to_string(s.removed) +
                       (s.areas ? "" : "\ncode changed: " + std::to_string(s.changed)) +
                       "\nprefectures touched:";
    if (s.prefectures.empty()) text += " none";
    for (const std::string& p : s.prefectures) text += " " + platform::Cp932ToUtf8(p);
    text += "\n";
    if (s.unchanged) text += "no change\n";
    if (s.reordered) text += "only the order of the records changes\n";
    if (!s.notInList.empty()) {
        text +=
            "removed records not in the list: " + std::to_string(s.notInList.size()) + " (lines";
        // Unlike the Japanese text, this one lists all the line numbers.
        for (const std::size_t line : s.notInList) text += " " + std::to_string(line);
        text += ")\n";
    }
    return text;
}

std::string JoinRecords(const std::vector<std::string_view>& records) {
    return bytescan::JoinLines(records);
}

std::string Named(const ListInput& input) {
    return input.name == BaseName(input.path) ? input.path : input.path + "!" + input.name;
}

bool HoldsRecords(std::string_view bytes) {
    // Shortens the local view; the caller's bytes are not affected.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return bytes.find_first_not_of("\r\n") != std::string_view::npos;
}

namespace {

// Checks a change file read whole; the refusal names the file (and its member).
bool CheckChanges(const ListInput& input, std::vector<std::string_view>& records,
                  Refusal& refusal) {
    // Uses CheckRecords and not CheckList, so a change file is not refused as an empty list.
    if (CheckRecords(input.bytes, records, refusal)) return true;
    refusal.file = Named(input);
    return false;
}

void Finish(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after,
            Plan& plan) {
    plan.summary = Compare(before, after);
    // Compares record by record, so lists that differ in nothing but their line breaks count as
    // unchanged.
    plan.summary.unchanged = before == after;
    plan.list = JoinRecords(after);
}

}  // namespace

bool PlanImport(const ListInput& input, const ListInput* current, Plan& plan, Refusal& refusal) {
    std::vector<std::string_view> records;
    if (!CheckList(input.bytes, records, refusal)) {
        refusal.file = Named(input);
        return false;
    }
    // The list replaced is only counted: unreadable or bad, it is replaced all the same.
    std::vector<std::string_view> old;
    Refusal ignored;
    if (current != nullptr && !CheckRecords(current->bytes, old, ignored)) {
        // The failed check left `old` with the records before the bad one, which would make the
        // count too low, so the bytes are split again without checks.
        old = SplitRecords(current->bytes);
    }
    // Without a current list `old` is empty, and the summary counts each record as added.
    Finish(old, records, plan);
    return true;
}

bool PlanUpdate(const ListInput& added, const ListInput& removed, const ListInput* current,
                Plan& plan, Refusal& refusal) {
    std::vector<std::string_view> addedRecords, removedRecords, list;
    if (!CheckChanges(added, addedRecords, refusal)) return false;
    if (!CheckChanges(removed, removedRecords, refusal)) return false;
    // The list in use, which changes apply to: it must be there and pass the checks.
    if (current == nullptr) {
        // The missing list is reported with the system's words for a file that does not exist.
        return Refuse(refusal, Problem::unreadable, {}, 0, std::strerror(ENOENT));
    }
    if (!CheckRecords(current->bytes, list, refusal)) {
        refusal.file = current->path;
        return false;
    }

    std::unordered_map<std::string_view, std::size_t> inList;
    for (const std::string_view record : list) ++inList[record];
    // The test below asks for records in both files because none_of and all_of hold for an empty
    // range. Otherwise a month with no removals whose additions are all listed already would be
    // called the wrong way round.
    const auto listed = [&](std::string_view record) { return inList.count(record) != 0; };
    // A pair given the wrong way round would put back what the month took out.
    if (!addedRecords.empty() && !removedRecords.empty() &&
        std::none_of(removedRecords.begin(), removedRecords.end(), listed) &&
        std::all_of(addedRecords.begin(), addedRecords.end(), listed)) {
        return Refuse(refusal, Problem::wrongOrder, Named(removed), 0, Named(added));
    }
    // What the month removes may come back in the same month; anything else added twice would
    // stand in the list twice.
    std::unordered_map<std::string_view, std::size_t> leaving;
    for (const std::string_view record : removedRecords) ++leaving[record];
    std::unordered_map<std::string_view, std::size_t> seen;
    for (std::size_t i = 0; i < addedRecords.size(); ++i) {
        const std::string_view record = addedRecords[i];
        const auto in = inList.find(record);
        const std::size_t present = in == inList.end() ? 0 : in->second;
        const auto out = leaving.find(record);
        // Capped by the copies present, because removing a record the list does not hold makes no
        // room for one.
        const std::size_t gone = out == leaving.end() ? 0 : std::min(out->second, present);
        // Copies that stay plus copies added earlier in the file must come to zero. With one copy
        // listed and one leaving, the first addition gives 1 - 1 + 0 and passes, and a second
        // gives 1 - 1 + 1 and is refused.
        if (present - gone + seen[record]++ > 0) {
            return Refuse(refusal, Problem::duplicateRecord, Named(added), i + 1);
        }
    }

    Applied applied = ApplyChanges(list, addedRecords, removedRecords);
    // Reached when the changes take out the last record and add none; an empty list is not
    // accepted as a result.
    if (applied.records.empty()) return Refuse(refusal, Problem::emptyList, current->path);
    Finish(list, applied.records, plan);
    // Has to follow Finish, which replaces the whole summary.
    plan.summary.notInList = std::move(applied.notInList);
    return true;
}

bool PlanImport(const std::string& input, const std::string& currentList, Plan& plan,
                Refusal& refusal) {
    ListInput newInput;
    if (!ReadInput(input, newInput, refusal)) return false;
    ListInput oldInput;
    Refusal ignored;
    // A current list that cannot be read does not stop the import; it is passed on as null.
    const bool haveOld = ReadListFile(currentList, true, oldInput, ignored);
    return PlanImport(newInput, haveOld ? &oldInput : nullptr, plan, refusal);
}

bool PlanUpdate(const std::string& added, const std::string& removed,
                const std::string& currentList, Plan& plan, Refusal& refusal) {
    ListInput addedInput, removedInput, currentInput;
    if (!ReadInput(added, addedInput, refusal)) return false;
    if (!ReadInput(removed, removedInput, refusal)) return false;
    // Here the current list must be readable, since the changes have nothing to apply to without
    // it.
    if (!ReadListFile(currentList, true, currentInput, refusal)) return false;
    return PlanUpdate(addedInput, removedInput, &currentInput, plan, refusal);
}

// One recognised name is enough, as the other file must then be its counterpart: unknown and
// removed gives 0, unknown and added gives 1. Two equal kinds, unknown ones included, give -1.
int AddedIndexOf(ChangeKind a, ChangeKind b) {
    using enum ChangeKind;
    if (a == added && b != added) return 0;
    if (b == added && a != added) return 1;
    if (a == removed && b != removed) return 1;
    if (b == removed && a != removed) return 0;
    return -1;
}

// Looks at the start of the name, so it needs one without folders, as InputName returns it.
ChangeKind ChangeKindOf(const std::string& name) {
    if (StartsWithNoCase(name, "JADD")) return ChangeKind::added;
    if (StartsWithNoCase(name, "JDEL")) return ChangeKind::removed;
    return ChangeKind::unknown;
}

int AddedIndex(const std::string& first, const std::string& second) {
    return AddedIndexOf(ChangeKindOf(first), ChangeKindOf(second));
}

// Reads the whole input, because the name of a zip's member is known only from inside it. A
// failure is not reported; the path's own last part serves as the name instead.
std::string InputName(const std::string& path) {
    ListInput input;
    Refusal refusal;
    if (ReadInput(path, input, refusal)) return input.name;
    return BaseName(path);
}

}  // namespace listimport
