#include "data/SearchProgram.h"

#include <cerrno>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/CommaText.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"

namespace {

constexpr std::string_view kFullWidthSpace = "\x81\x40";

struct PrefectureRange {
    AnsiString name;
    AnsiString minimum;
    AnsiString maximum;
    bool written = false;
};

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
    : ownerWindow(owner), baseDir(ProgramFolder()), places(std::move(where)) {
    try {
        sourceLines.LoadFromFile(places.sourceList);
    } catch (const platform::Exception& e) {
        ShowExceptionDialog(e, nullptr);
    }
}

SearchProgram::~SearchProgram() {
    sourceLines.Clear();
    prefectureLines.Clear();
    rangeIndex.Clear();
    workFolder.Close();
}

std::string SearchProgram::PrefectureFolder() const {
    return places.workFolder;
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
    const std::optional<std::string> name = PrefectureFileName(prefecture);
    if (!name) {
        platform::ThrowOpenError(workFolder.PathOf(platform::Cp932ToUtf8(prefecture) + ".dat"),
                                 EINVAL);
    }
    // The program's own file: read back as it was written, whatever its first bytes look like.
    prefectureLines.LoadAnsiFromBytes(workFolder.Read(*name));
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

void SearchProgram::CheckFieldSizes(size_t line) const {
    // No real list comes near the limit; a field beyond it is a broken or crafted list.
    LineFields fields;
    fields.Reset(sourceLines[line]);
    for (size_t f = 0; f < fields.Count(); ++f) {
        if (fields[f].size() > kMaxFieldBytes) {
            throw platform::EStringListError(
                "ファイル " + places.sourceList + " の " + std::to_string(line + 1) + " 行目に " +
                std::to_string(kMaxFieldBytes) + " バイトを超える項目があります。");
        }
    }
}

AnsiString SearchProgram::BuildPrefectureFiles() {
    AnsiString names;
    // Every prefecture gets one file and one range, in order of first appearance, even when its
    // records come in several runs.
    std::vector<PrefectureRange> prefectures;
    std::unordered_map<AnsiString, size_t> byName;
    const auto find_or_add = [&](std::string_view name, bool& added) {
        auto [it, inserted] = byName.try_emplace(AnsiString(name), prefectures.size());
        if (inserted) prefectures.push_back({AnsiString(name), {}, {}, false});
        added = inserted;
        return it->second;
    };
    const auto save = [&](PrefectureRange& p) {
        const std::optional<std::string> name = PrefectureFileName(p.name);
        if (!name) {
            platform::ThrowCreateError(workFolder.PathOf(platform::Cp932ToUtf8(p.name) + ".dat"),
                                       EINVAL);
        }
        prefectureLines.WriteAnsiText([&](std::string_view bytes) {
            workFolder.Write(
                *name, bytes,
                p.written ? platform::WriteMode::append : platform::WriteMode::truncate);
        });
        p.written = true;
    };

    LineFields fields;
    std::string_view simple[8];
    bool isSimple = false;
    // Fields are read in the same order either way, so a short line fails at the same field.
    const auto field = [&](size_t index) { return isSimple ? simple[index] : fields[index]; };
    std::string line;
    std::string entry;
    constexpr size_t kNone = static_cast<size_t>(-1);
    size_t current = kNone;
    AnsiString currentName;
    try {
        // A folder that cannot be used shows up at the first save.
        workFolder.Open(PrefectureFolder());
        for (size_t i = 0; i < static_cast<size_t>(sourceLines.Count()); ++i) {
            if (sourceLines[i].size() > kMaxFieldBytes) CheckFieldSizes(i);
            isSimple = SplitSimpleFields(sourceLines[i], 8, simple);
            if (!isSimple) fields.Reset(sourceLines[i]);
            const std::string_view prefecture = field(3);
            bool added = false;
            if (prefecture != currentName) {
                if (current != kNone) {
                    save(prefectures[current]);
                    prefectureLines.Clear();
                }
                currentName.assign(prefecture);
                current = find_or_add(prefecture, added);
                if (added) names.append(prefecture).push_back('\n');
            } else if (current == kNone) {
                current = find_or_add(currentName, added);  // records before any name
            }

            PrefectureRange& range = prefectures[current];
            const std::string_view code = field(7);
            if (range.minimum.empty() && range.maximum.empty()) {
                range.minimum.assign(code);
                range.maximum.assign(code);
            } else {
                if (range.minimum > code) range.minimum.assign(code);
                if (range.maximum < code) range.maximum.assign(code);
            }

            line.clear();
            AppendCommaField(line, code);
            line.push_back(',');
            AppendCommaField(line, field(4));
            line.push_back(',');
            entry.clear();
            entry.append(field(5)).append(field(6)).append(kFullWidthSpace).append(field(2));
            AppendCommaField(line, entry);
            prefectureLines.Add(line);
        }
        bool added = false;
        if (current == kNone) current = find_or_add(currentName, added);
        save(prefectures[current]);
    } catch (const platform::Exception& e) {
        ShowExceptionDialog(e, nullptr);
    }

    for (const PrefectureRange& p : prefectures) {
        line.clear();
        AppendCommaField(line, p.minimum);
        line.push_back(',');
        AppendCommaField(line, p.maximum);
        line.push_back(',');
        AppendCommaField(line, p.name);
        rangeIndex.Add(line);
    }
    return names;
}

AnsiString SearchProgram::ListCities(AnsiString prefecture) {
    try {
        LoadPrefecture(prefecture);
    } catch (const platform::Exception& e) {
        ShowExceptionDialog(e, ownerWindow);
    }

    // Each city once, at its first appearance, even when its lines are interrupted.
    AnsiString result;
    AnsiString previous;
    bool previousPlain = false;
    std::unordered_set<AnsiString> listed;
    LineFields fields;
    for (size_t i = 0; i < static_cast<size_t>(prefectureLines.Count()); ++i) {
        const std::string_view line = prefectureLines[i];
        if (previousPlain) {
            // Most lines repeat the city of the line before: tell so without splitting.
            const auto rest = AfterPlainFirstField(line);
            if (rest && PlainFieldEquals(*rest, previous).value_or(false)) continue;
        }
        fields.Reset(line);
        const std::string_view city = fields[1];
        if (city == previous) continue;
        previous.assign(city);
        previousPlain = IsPlainValue(previous);
        if (listed.insert(previous).second) result.append(city).push_back('\n');
    }
    return result;
}

// Whether field 1 of a line can be told apart from a plain city without splitting the line.
static bool SurelyOtherCity(std::string_view line, std::string_view plainCity) {
    const auto rest = AfterPlainFirstField(line);
    return rest && PlainFieldEquals(*rest, plainCity) == std::optional<bool>(false);
}

AnsiString SearchProgram::ListEntries(AnsiString city) {
    AnsiString result;
    const bool plain = IsPlainValue(city);
    LineFields fields;
    for (size_t i = 0; i < static_cast<size_t>(prefectureLines.Count()); ++i) {
        const std::string_view line = prefectureLines[i];
        if (plain && SurelyOtherCity(line, city)) continue;
        fields.Reset(line);
        if (fields[1] == city) result.append(fields[2]).push_back('\n');
    }
    return result;
}

AnsiString SearchProgram::FindPostalCode(AnsiString city, AnsiString entry) {
    AnsiString result;
    LineFields fields;
    const bool plain = IsPlainValue(city);
    for (size_t i = 0; i < static_cast<size_t>(prefectureLines.Count()); ++i) {
        const std::string_view line = prefectureLines[i];
        if (plain && SurelyOtherCity(line, city)) continue;
        fields.Reset(line);
        if (fields[1] == city && fields[2] == entry) {
            result.assign(fields[0]);
            break;
        }
    }
    return result.empty() ? NoMatch() : result;
}

AnsiString SearchProgram::FindByPostalCode(AnsiString postalCode) {
    AnsiString result;
    bool firstHit = true;
    const bool plainCode = IsPlainValue(postalCode);
    try {
        LineFields range;
        LineFields fields;
        for (size_t r = 0; r < static_cast<size_t>(rangeIndex.Count()); ++r) {
            range.Reset(rangeIndex[r]);
            if (postalCode < range[0] || postalCode > range[1]) continue;
            const AnsiString prefecture(range[2]);
            LoadPrefecture(prefecture);
            for (size_t i = 0; i < static_cast<size_t>(prefectureLines.Count()); ++i) {
                const std::string_view line = prefectureLines[i];
                if (plainCode && PlainFieldEquals(line, postalCode) == std::optional<bool>(false)) {
                    continue;  // another code, told without splitting
                }
                fields.Reset(line);
                if (fields[0] != postalCode) continue;
                if (!firstHit) result.append("\r\n");
                firstHit = false;
                result.append(prefecture).append(fields[1]).append(fields[2]);
            }
        }
    } catch (const platform::Exception& e) {
        ShowExceptionDialog(e, ownerWindow);
    }
    return result.empty() ? NoMatch() : result;
}
