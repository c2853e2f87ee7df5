#include "data/SearchProgram.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/ByteScan.h"
#include "data/CommaText.h"
#include "data/SourceRecords.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/System.h"

namespace {

// The range of a prefecture takes in one more code.
void Widen(CodeRange& range, std::string_view code) {
    if (range.minimum.empty() && range.maximum.empty()) {
        range.minimum.assign(code);
        range.maximum.assign(code);
        return;
    }
    // Build of the national list 24.8 → 23.8 M instructions.
    if (bytescan::CompareBytes(range.minimum, code) > 0) range.minimum.assign(code);
    if (bytescan::CompareBytes(range.maximum, code) < 0) range.maximum.assign(code);
}

}  // namespace

const AnsiString& SearchProgram::NoMatch() {
    static const AnsiString text = "\x8A\x59\x93\x96\x82\xC8\x82\xB5\x81\x49";  // 該当なし！
    return text;
}

namespace {

std::string ProgramFolder() {
    return platform::FolderOf(platform::Application ? platform::Application->ExeName()
                                                    : platform::CurrentExecutablePath());
}

}  // namespace

DataPlaces SearchProgram::PlacesBeside(const std::string& programFolder) {
    return {programFolder + "/data/JIGYOSYO.CSV", programFolder + "/data/prefectures"};
}

SearchProgram::SearchProgram(platform::WindowHandle owner)
    : SearchProgram(owner, PlacesBeside(ProgramFolder())) {}

SearchProgram::SearchProgram(platform::WindowHandle owner, DataPlaces where)
    : ownerWindow(owner),
      baseDir(ProgramFolder()),
      places_(std::move(where)),
      prefectureLines(std::make_shared<PrefectureFile>()) {
    try {
        platform::ByteBuffer bytes = platform::ReadWholeFileBytes(places_.sourceList);
        const TextEncoding encoding = TStringList::EncodingOf(bytes.view());
        sourceText_ = encoding == TextEncoding::ansi
                          ? std::move(bytes)
                          : platform::ByteBuffer(TStringList::AnsiTextOf(bytes.view(), encoding));
    } catch (const platform::Exception& e) {
        ShowExceptionDialog(e, nullptr);
    }
}

const TStringList& SearchProgram::SourceLines() const {
    if (!sourceLinesCut_) {
        sourceLines.LoadAnsiFromBytes(std::string(sourceText_.view()));
        sourceLinesCut_ = true;
    }
    return sourceLines;
}

SearchProgram::SearchProgram(const SearchProgram& built, Reading)
    : ownerWindow(built.ownerWindow),
      baseDir(built.baseDir),
      places_(built.places_),
      // Lookups that come before any prefecture is chosen answer from the same lines.
      prefectureLines(std::make_shared<PrefectureFile>(built.prefectureLines->Text())),
      rangeIndex(built.rangeIndex),
      folder_(&built.workFolder_) {}

std::unique_ptr<SearchProgram> SearchProgram::ReaderOf(const SearchProgram& built) {
    return std::make_unique<SearchProgram>(built, Reading{});
}

SearchProgram::~SearchProgram() {
    sourceLines.Clear();
    prefectureLines.reset();
    known_.clear();
    rangeIndex.clear();
    workFolder_.Close();
}

std::string SearchProgram::PrefectureFolder() const {
    return places_.workFolder;
}

namespace {

bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool ComesBack(std::string_view ansi, std::string& utf8) {
    utf8 = platform::Cp932ToUtf8(ansi);
    return platform::IsValidCp932(ansi) && platform::Utf8ToCp932(utf8) == ansi;
}

}  // namespace

std::optional<std::string> SearchProgram::PrefectureFileName(const AnsiString& prefecture) {
    // The name becomes one file inside the prefecture folder and nothing else.
    if (prefecture == "." || prefecture == ".." ||
        prefecture.find_first_of(std::string_view("/\0", 2)) != AnsiString::npos) {
        return std::nullopt;
    }
    std::string utf8;
    if (prefecture.find('%') == AnsiString::npos && ComesBack(prefecture, utf8)) {
        return utf8 + ".dat";
    }
    // Character by character: those that come back stay readable, the rest become %XX.
    std::string name;
    for (size_t i = 0; i < prefecture.size();) {
        const size_t width =
            IsLeadByte(static_cast<unsigned char>(prefecture[i])) && i + 1 < prefecture.size() ? 2
                                                                                               : 1;
        const std::string_view unit = std::string_view(prefecture).substr(i, width);
        if (unit != "%" && ComesBack(unit, utf8)) {
            name += utf8;
        } else {
            for (const char c : unit) {
                static constexpr char kHex[] = "0123456789ABCDEF";
                const auto byte = static_cast<unsigned char>(c);
                name += '%';
                name += kHex[byte >> 4];
                name += kHex[byte & 0xF];
            }
        }
        i += width;
    }
    return name + ".dat";
}

void SearchProgram::LoadPrefecture(const AnsiString& prefecture) {
    auto it = known_.find(prefecture);
    if (it == known_.end()) {
        it = known_.emplace(prefecture, Known{PrefectureFileName(prefecture), {}, nullptr}).first;
    }
    Known& known = it->second;
    const bool inRound = roundsOpen_ > 0;
    if (inRound && known.file && known.checkedInRound == round_) {
        prefectureLines = known.file;
        return;
    }
    if (!known.name) {
        platform::ThrowOpenError(folder_->PathOf(platform::Cp932ToUtf8(prefecture) + ".dat"),
                                 EINVAL);
    }
    platform::FileStamp stamp;
    platform::ByteBuffer bytes;
    try {
        if (!folder_->ReadUnlessSame(*known.name, known.file ? &known.stamp : nullptr, stamp,
                                     bytes)) {
            prefectureLines = known.file;
            if (inRound) known.checkedInRound = round_;
            return;
        }
    } catch (const platform::Exception&) {
        known.file.reset();
        throw;
    }
    // The program's own file: read back as it was written, whatever its first bytes look like.
    prefectureLines = std::make_shared<PrefectureFile>(std::move(bytes));
    known.stamp = stamp;
    known.file = prefectureLines;
    if (inRound) known.checkedInRound = round_;
}

void SearchProgram::ShowExceptionDialog(const platform::Exception& e,
                                        platform::WindowHandle owner) const {
    const std::string title = platform::Application ? platform::Application->Title() : "";
    platform::MessageBoxA(owner,
                          e.Message() + "\n\n例外（" + e.ClassName() +
                              "）が発生したため、アプリケーションを終了します！",
                          "例外 - " + title, platform::MB_OK | platform::MB_ICONERROR);
    if (platform::Application) platform::Application->Terminate();
}

bool SearchProgram::HasFieldTooLong(std::string_view line) {
    LineFields fields;
    fields.Reset(line);
    for (size_t f = 0; f < fields.Count(); ++f) {
        if (fields[f].size() > kMaxFieldBytes) return true;
    }
    return false;
}

void SearchProgram::CheckFieldSizes(std::string_view line, size_t index) const {
    // No real list comes near the limit; a field beyond it is a broken or crafted list.
    if (HasFieldTooLong(line)) {
        throw platform::EStringListError("ファイル " + places_.sourceList + " の " +
                                         std::to_string(index + 1) + " 行目に " +
                                         std::to_string(kMaxFieldBytes) +
                                         " バイトを超える項目があります。");
    }
}

namespace {

// Text put together in room lent by another buffer, moving to a buffer of its own once it
// outgrows the room.
class LentText {
  public:
    // `expected`: room enough for most texts, taken at once when the lent room is outgrown.
    LentText(char* room, size_t size, size_t expected)
        : room_(room), roomSize_(size), expected_(expected) {}

    // In the loop that makes every line: inlined, as the buffer's own append is.
    [[gnu::always_inline]] void append(std::string_view bytes) {
        if (!moved_ && size_ + bytes.size() <= roomSize_) {
            __builtin_memcpy(room_ + size_, bytes.data(), bytes.size());
            size_ += bytes.size();
            return;
        }
        Grow(bytes);
    }
    [[gnu::always_inline]] void push_back(char c) {
        if (!moved_ && size_ < roomSize_) {
            room_[size_++] = c;
            return;
        }
        Move();
        own_.push_back(c);
    }
    void clear() {
        size_ = 0;
        own_.clear();
    }
    std::string_view view() const { return moved_ ? own_.view() : std::string_view(room_, size_); }
    // The text in a buffer of its own, copied only when it is still in the lent room.
    platform::ByteBuffer Take() {
        if (moved_) return std::move(own_);
        return platform::ByteBuffer(view());
    }

  private:
    [[gnu::noinline]] void Grow(std::string_view bytes) {
        Move();
        own_.append(bytes);
    }
    void Move() {
        if (moved_) return;
        own_.reserve(std::max({roomSize_ * 2, expected_, size_t{1} << 16}));
        own_.append(std::string_view(room_, size_));
        moved_ = true;
    }

    char* room_;
    size_t roomSize_;
    size_t expected_;
    size_t size_ = 0;
    bool moved_ = false;
    platform::ByteBuffer own_;
};

}  // namespace

namespace {

// What a run of codes does to a range, whatever the range was: the range takes its codes one by
// one as Widen does, where an empty range takes the next code whole.
class CodesMet {
  public:
    void Add(std::string_view code) {
        if (!any_) {
            all_ = {AnsiString(code), AnsiString(code), {}};
            any_ = true;
        } else {
            Widen(all_, code);
        }
        if (!fromFirstNonEmpty_.minimum.empty() || !fromFirstNonEmpty_.maximum.empty() ||
            !code.empty()) {
            Widen(fromFirstNonEmpty_, code);
        }
    }
    void ApplyTo(CodeRange& range) const {
        if (!any_) return;
        if (range.minimum.empty() && range.maximum.empty()) {
            // Codes before the first one that is not empty leave an empty range as it was.
            range.minimum = fromFirstNonEmpty_.minimum;
            range.maximum = fromFirstNonEmpty_.maximum;
            return;
        }
        if (bytescan::CompareBytes(range.minimum, all_.minimum) > 0) range.minimum = all_.minimum;
        if (bytescan::CompareBytes(range.maximum, all_.maximum) < 0) range.maximum = all_.maximum;
    }

  private:
    bool any_ = false;
    CodeRange all_;                // every code
    CodeRange fromFirstNonEmpty_;  // the codes from the first that is not empty on
};

// The second part of a large list, cut on a thread of its own while the first part is built:
// its lines as the prefecture files hold them, in runs of one prefecture, for the build to
// write in order once the first part is done.
struct PartBuilt {
    struct Run {
        AnsiString prefecture;
        size_t begin = 0, end = 0;  // in `lines`; empty when the run's first record failed
        CodesMet codes;
    };
    std::vector<Run> runs;
    platform::ByteBuffer lines;
    // Where the part stopped early: a line with a field too long (and its number in the part),
    // or what a record raised.
    std::optional<std::string_view> tooLong;
    size_t tooLongIndex = 0;
    std::exception_ptr failure;
};

PartBuilt BuildPart(std::string_view text) {
    PartBuilt part;
    part.lines.reserve(text.size());
    SourceRecords records;
    try {
        bytescan::ForEachLine(text, [&](std::string_view line) {
            records.Take(line);
            if (line.size() > SearchProgram::kMaxFieldBytes && SearchProgram::HasFieldTooLong(line)) {
                part.tooLong = line;
                part.tooLongIndex = records.Index();
                return false;
            }
            const std::string_view prefecture = records.Prefecture();
            if (part.runs.empty() || part.runs.back().prefecture != prefecture) {
                part.runs.push_back(
                    {AnsiString(prefecture), part.lines.size(), part.lines.size(), {}});
            }
            PartBuilt::Run& run = part.runs.back();
            run.codes.Add(records.AppendLine(part.lines));
            run.end = part.lines.size();
            return true;
        });
    } catch (...) {
        part.failure = std::current_exception();
    }
    return part;
}

// Where a list is cut in two for building: the start of the first line past its middle, as the
// line walk sees lines; the end when there is none.
size_t MiddleLineStart(std::string_view text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* q = bytescan::FindLineBreak(begin + text.size() / 2, end);
    if (q == end) return text.size();
    // An LF right after a CR ends the same line as the CR.
    if (*q == '\r' && q + 1 < end && q[1] == '\n') ++q;
    return static_cast<size_t>(q + 1 - begin);
}

}  // namespace

AnsiString SearchProgram::BuildPrefectureFiles() {
    AnsiString names;
    // Every prefecture gets one file and one range, in order of first appearance, even when its
    // records come in several runs.
    std::vector<CodeRange> met;
    std::vector<bool> written;
    std::unordered_map<AnsiString, size_t> byName;
    const auto meet = [&](const AnsiString& name, bool& added) {
        const auto [it, inserted] = byName.try_emplace(name, met.size());
        if (inserted) {
            met.push_back({{}, {}, name});
            written.push_back(false);
        }
        added = inserted;
        return it->second;
    };
    // The lines of the prefecture in progress, as its file holds them. One buffer for all,
    // kept from one prefecture to the next: fresh pages for each prefecture's lines made most of
    // a build's page faults (prepare 608 → 335 page faults, with the list walked unindexed). It
    // lies in the room the list's buffer has left after the list, whose large pages are there
    // already (prepare of the national list 189 → 121 page faults, 13.2 → 12.0 ms).
    // A list too large for that room has its own buffer from the start.
    const size_t expected = sourceText_.size() / 8;
    const size_t room = sourceText_.capacity() - sourceText_.size();
    LentText lines(sourceText_.data() + sourceText_.size(), expected <= room ? room : 0, expected);
    // The lines of the prefecture in progress when they are a run of the second part, written
    // from there instead of copied.
    std::optional<std::string_view> partLines;
    const auto pending = [&] { return partLines ? *partLines : lines.view(); };
    const auto save = [&](size_t p) {
        const std::optional<std::string> name = PrefectureFileName(met[p].prefecture);
        if (!name) {
            platform::ThrowCreateError(
                workFolder_.PathOf(platform::Cp932ToUtf8(met[p].prefecture) + ".dat"), EINVAL);
        }
        workFolder_.Write(*name, pending(),
                          written[p] ? platform::WriteMode::append : platform::WriteMode::truncate);
        written[p] = true;
    };

    // Files kept from an earlier build are no longer this run's answers.
    known_.clear();
    std::optional<size_t> current;
    AnsiString currentName;
    // The second part of a large list and the thread that cuts it; that thread is done before
    // the part goes.
    std::optional<PartBuilt> second;
    std::jthread cutting;
    // A record's prefecture, as the records before it leave the build.
    const auto enter = [&](std::string_view prefecture) {
        bool added = false;
        if (prefecture.size() != currentName.size() ||
            !bytescan::SameBytes(prefecture.data(), currentName.data(), prefecture.size())) {
            if (current) {
                save(*current);
                lines.clear();
                partLines.reset();
            }
            currentName.assign(prefecture);
            current = meet(currentName, added);
            if (added) names.append(currentName).push_back('\n');
        } else if (!current) {
            current = meet(currentName, added);  // records before any name
        }
    };
    try {
        // A folder that cannot be used shows up at the first save.
        workFolder_.Open(PrefectureFolder());
        const std::string_view text = sourceText_.view();
        // A large list is cut in two: the second part on a thread of its own, written in order
        // once the first is (prepare of the list 16 times over 67 → 49 ms). Not for the national
        // list, whose second part's lines would raise the peak of memory by half the list.
        const size_t middle =
            oneThread_ || text.size() < kHalvedFrom || platform::UsableProcessors() < 2
                ? text.size()
                : MiddleLineStart(text);
        if (middle < text.size()) {
            cutting =
                std::jthread([&second, part = text.substr(middle)] { second = BuildPart(part); });
        }
        SourceRecords records;
        // The lines found 64 bytes at a time (the national list's lines 386 → 200 µs).
        bytescan::ForEachLine(text.substr(0, middle), [&](std::string_view line) {
            records.Take(line);
            if (line.size() > kMaxFieldBytes) CheckFieldSizes(line, records.Index());
            enter(records.Prefecture());
            Widen(met[*current], records.AppendLine(lines));
            return true;
        });
        if (cutting.joinable()) {
            cutting.join();
            const std::string_view done = second->lines.view();
            for (const PartBuilt::Run& run : second->runs) {
                enter(run.prefecture);
                const std::string_view bytes = done.substr(run.begin, run.end - run.begin);
                if (!partLines && lines.view().empty()) {
                    partLines = bytes;
                } else {
                    if (partLines) lines.append(*std::exchange(partLines, std::nullopt));
                    lines.append(bytes);
                }
                run.codes.ApplyTo(met[*current]);
            }
            if (second->tooLong) {
                CheckFieldSizes(*second->tooLong, records.Index() + 1 + second->tooLongIndex);
            }
            if (second->failure) std::rethrow_exception(second->failure);
        }
        bool added = false;
        if (!current) current = meet(currentName, added);
        save(*current);
        if (partLines) lines.append(*std::exchange(partLines, std::nullopt));
    } catch (const platform::Exception& e) {
        if (partLines) lines.append(*std::exchange(partLines, std::nullopt));
        ShowExceptionDialog(e, nullptr);
    }

    rangeIndex = std::move(met);
    prefectureLines = std::make_shared<PrefectureFile>(lines.Take());
    return names;
}

TStringList SearchProgram::RangeIndex() const {
    TStringList index;
    std::string line;
    for (const CodeRange& r : rangeIndex) {
        line.clear();
        AppendCommaField(line, r.minimum);
        line.push_back(',');
        AppendCommaField(line, r.maximum);
        line.push_back(',');
        AppendCommaField(line, r.prefecture);
        index.Add(line);
    }
    return index;
}

AnsiString SearchProgram::ListCities(AnsiString prefecture) {
    try {
        LoadPrefecture(prefecture);
    } catch (const platform::Exception& e) {
        ShowExceptionDialog(e, ownerWindow);
    }
    return prefectureLines->Cities();
}

AnsiString SearchProgram::ListEntries(AnsiString city) {
    return prefectureLines->Entries(city);
}

AnsiString SearchProgram::FindPostalCode(AnsiString city, AnsiString entry) {
    AnsiString result = prefectureLines->CodeOf(city, entry);
    return result.empty() ? NoMatch() : result;
}

AnsiString SearchProgram::FindByPostalCode(AnsiString postalCode) {
    AnsiString result;
    bool firstHit = true;
    try {
        for (const CodeRange& range : rangeIndex) {
            if (postalCode < range.minimum || postalCode > range.maximum) continue;
            LoadPrefecture(range.prefecture);
            prefectureLines->AppendOffices(postalCode, range.prefecture, result, firstHit);
        }
    } catch (const platform::Exception& e) {
        ShowExceptionDialog(e, ownerWindow);
    }
    return result.empty() ? NoMatch() : result;
}
