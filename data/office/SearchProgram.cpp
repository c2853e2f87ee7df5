#include "data/office/SearchProgram.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/office/ByteScan.h"
#include "data/office/CommaText.h"
#include "data/office/NameList.h"
#include "data/office/PrefectureLine.h"
#include "data/office/SourceRecords.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Places.h"
#include "platform/System.h"

namespace {

// The range of a prefecture takes in one more code.
void Widen(CodeRange& range, std::string_view code) {
    if (range.minimum.empty() && range.maximum.empty()) {
        range.minimum.assign(code);
        range.maximum.assign(code);
        return;
    }
    if (range.minimum > code) range.minimum.assign(code);
    if (range.maximum < code) range.maximum.assign(code);
}

}  // namespace

const AnsiString& SearchProgram::NoMatch() {
    static const AnsiString text(kNoMatchText);
    return text;
}

DataPlaces SearchProgram::PlacesBeside(const std::string& programFolder) {
    return {programFolder + "/data/JIGYOSYO.CSV", programFolder + "/data/prefectures"};
}

SearchProgram::SearchProgram(EngineReporter& reporter, platform::WindowHandle owner)
    : SearchProgram(reporter, owner, PlacesBeside(platform::ProgramFolder())) {}

SearchProgram::SearchProgram(EngineReporter& reporter, platform::WindowHandle owner,
                             DataPlaces where)
    : ownerWindow(owner),
      baseDir(platform::ProgramFolder()),
      places_(std::move(where)),
      reporter_(reporter),
      prefectureLines(std::make_shared<PrefectureFile>()) {
    try {
        platform::ByteBuffer bytes = platform::ReadWholeFileBytes(places_.sourceList);
        const TextEncoding encoding = TStringList::EncodingOf(bytes.view());
        sourceText_ = encoding == TextEncoding::ansi
                          ? std::move(bytes)
                          : platform::ByteBuffer(TStringList::AnsiTextOf(bytes.view(), encoding));
    } catch (const platform::Exception& e) {
        reporter_.Failed(e, nullptr);
    }
}

const TStringList& SearchProgram::SourceLines() const {
    if (!sourceLinesCut_) {
        sourceLines.LoadAnsiFromBytes(std::string(sourceText_.view()));
        sourceLinesCut_ = true;
    }
    return sourceLines;
}

SearchProgram::SearchProgram(const SearchProgram& built, EngineReporter& reporter, Reading)
    : ownerWindow(built.ownerWindow),
      baseDir(built.baseDir),
      places_(built.places_),
      reporter_(reporter),
      // Lookups that come before any prefecture is chosen answer from the same lines.
      prefectureLines(std::make_shared<PrefectureFile>(built.prefectureLines->Text())),
      rangeIndex(built.rangeIndex),
      folder_(&built.workFolder_) {}

std::unique_ptr<SearchProgram> SearchProgram::ReaderOf(const SearchProgram& built,
                                                       EngineReporter* reporter) {
    return std::make_unique<SearchProgram>(built, reporter != nullptr ? *reporter : built.reporter_,
                                           Reading{});
}

SearchProgram::~SearchProgram() {
    sourceLines.Clear();
    prefectureLines.reset();
    kept_.clear();
    rangeIndex.clear();
    workFolder_.Close();
}

std::string SearchProgram::PrefectureFolder() const {
    return places_.workFolder;
}

namespace {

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
        const size_t width = platform::IsCp932LeadByte(static_cast<unsigned char>(prefecture[i])) &&
                                     i + 1 < prefecture.size()
                                 ? 2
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
    auto it = kept_.find(prefecture);
    if (it == kept_.end()) {
        it = kept_.emplace(prefecture, KeptFile{PrefectureFileName(prefecture), {}, nullptr}).first;
    }
    KeptFile& kept = it->second;
    const bool inSnapshot = snapshotsOpen_ > 0;
    if (inSnapshot && kept.file && kept.checkedInSnapshot == snapshot_) {
        prefectureLines = kept.file;
        return;
    }
    if (!kept.name) {
        platform::ThrowOpenError(folder_->PathOf(platform::Cp932ToUtf8(prefecture) + ".dat"),
                                 EINVAL);
    }
    platform::FileStamp stamp;
    platform::ByteBuffer bytes;
    try {
        if (!folder_->ReadUnlessSame(*kept.name, kept.file ? &kept.stamp : nullptr, stamp, bytes)) {
            prefectureLines = kept.file;
            if (inSnapshot) kept.checkedInSnapshot = snapshot_;
            return;
        }
    } catch (const platform::Exception&) {
        kept.file.reset();
        throw;
    }
    // The program's own file: read back as it was written, whatever its first bytes look like.
    prefectureLines = std::make_shared<PrefectureFile>(std::move(bytes));
    kept.stamp = stamp;
    kept.file = prefectureLines;
    if (inSnapshot) kept.checkedInSnapshot = snapshot_;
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
        throw platform::EStringListError(
            "ファイル " + places_.sourceList + " の " + std::to_string(index + 1) + " 行目に " +
            std::to_string(kMaxFieldBytes) + " バイトを超える項目があります。");
    }
}

namespace {

// Text put together in the spare room of another buffer, moving to a buffer of its own once it
// outgrows that room.
class TextInSpareRoom {
  public:
    // `expected`: room enough for most texts, taken at once when the spare room is outgrown.
    TextInSpareRoom(char* room, size_t size, size_t expected)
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
    void push_back(char c) { append(std::string_view(&c, 1)); }
    void clear() {
        size_ = 0;
        own_.clear();
    }
    std::string_view view() const { return moved_ ? own_.view() : std::string_view(room_, size_); }
    // The text in a buffer of its own, copied only when it is still in the spare room.
    platform::ByteBuffer Take() {
        if (moved_) return std::move(own_);
        return platform::ByteBuffer(view());
    }

  private:
    [[gnu::noinline]] void Grow(std::string_view bytes) {
        if (!moved_) {
            own_.reserve(std::max({roomSize_ * 2, expected_, size_t{1} << 16}));
            own_.append(std::string_view(room_, size_));
            moved_ = true;
        }
        own_.append(bytes);
    }

    char* room_;
    size_t roomSize_;
    size_t expected_;
    size_t size_ = 0;
    bool moved_ = false;
    platform::ByteBuffer own_;
};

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
    // a build's page faults (prepare 608 → 335 page faults). It lies in the room the list's
    // buffer has left after the list, whose large pages are there already (prepare of the
    // national list 189 → 121 page faults, 13.2 → 12.0 ms). A list too large for that room has
    // its own buffer from the start.
    const size_t expected = sourceText_.size() / 8;
    const size_t room = sourceText_.capacity() - sourceText_.size();
    TextInSpareRoom lines(sourceText_.data() + sourceText_.size(), expected <= room ? room : 0,
                          expected);
    const auto save = [&](size_t p) {
        const std::optional<std::string> name = PrefectureFileName(met[p].prefecture);
        if (!name) {
            platform::ThrowCreateError(
                workFolder_.PathOf(platform::Cp932ToUtf8(met[p].prefecture) + ".dat"), EINVAL);
        }
        workFolder_.Write(*name, lines.view(),
                          written[p] ? platform::WriteMode::append : platform::WriteMode::truncate);
        written[p] = true;
    };

    // Files kept from an earlier build are no longer this run's answers.
    kept_.clear();
    std::optional<size_t> current;
    AnsiString currentName;
    std::string scratch;
    try {
        // A folder that cannot be used shows up at the first save.
        workFolder_.Open(PrefectureFolder());
        SourceRecords records;
        bytescan::ForEachLine(sourceText_.view(), [&](std::string_view line) {
            records.Take(line);
            if (line.size() > kMaxFieldBytes) CheckFieldSizes(line, records.Index());
            const std::string_view prefecture = records.Prefecture();
            bool added = false;
            if (prefecture != currentName) {
                if (current) {
                    save(*current);
                    lines.clear();
                }
                currentName.assign(prefecture);
                current = meet(currentName, added);
                if (added) names.append(currentName).push_back('\n');
            } else if (!current) {
                current = meet(currentName, added);  // records before any name
            }
            const SourceRecord& record = records.Record();
            prefecture_line::Append(lines, record, scratch);
            Widen(met[*current], record.code);
            return true;
        });
        bool added = false;
        if (!current) current = meet(currentName, added);
        save(*current);
    } catch (const platform::Exception& e) {
        reporter_.Failed(e, nullptr);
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
        reporter_.Failed(e, ownerWindow);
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
        reporter_.Failed(e, ownerWindow);
    }
    return result.empty() ? NoMatch() : result;
}
