#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/office/AnsiText.h"
#include "data/office/EngineReporter.h"
#include "data/office/PrefectureFile.h"
#include "data/office/TStringList.h"
#include "platform/WorkFolder.h"

namespace platform {
class Exception;
}

// Where a run reads the national list and writes its prefecture files.
struct DataPlaces {
    std::string sourceList;  // the list file
    // The prefecture folder: made (or taken over) by the build; what the run wrote goes at the end.
    std::string workFolder;
};

// One line of the range index: the lowest and highest code of a prefecture's records.
struct CodeRange {
    AnsiString minimum;
    AnsiString maximum;
    AnsiString prefecture;
};

// The postal data of one run: loads the national list, writes one file per prefecture under
// data/prefectures, keeps each prefecture's code range in memory and answers the lookups.
// Arguments and results are Ansi text.
class SearchProgram {
  public:
    // Reads the list beside the program: data/JIGYOSYO.CSV, prefecture files in data/prefectures.
    // Failures the engine carries on from go to `reporter`, which must outlive the program.
    SearchProgram(EngineReporter& reporter, platform::WindowHandle ownerWindow);
    SearchProgram(EngineReporter& reporter, platform::WindowHandle ownerWindow, DataPlaces places);
    // A second program over the files `built` wrote, answering lookups on a thread of its own:
    // it keeps its own loaded file and copies, reads through the folder of `built` and writes
    // nothing; its failures go to `reporter`, or to the reporter of `built` when that is null.
    // `built` must outlive it and build no more meanwhile.
    static std::unique_ptr<SearchProgram> ReaderOf(const SearchProgram& built,
                                                   EngineReporter* reporter = nullptr);
    ~SearchProgram();
    SearchProgram(const SearchProgram&) = delete;
    SearchProgram& operator=(const SearchProgram&) = delete;

    // Writes the prefecture files and the range index; returns the prefecture names, each
    // followed by LF.
    AnsiString BuildPrefectureFiles();

    // Loads the prefecture's file and returns its cities, each once, followed by LF.
    AnsiString ListCities(AnsiString prefecture);
    // The entries of a city in the loaded file, each followed by LF.
    AnsiString ListEntries(AnsiString city);
    // The code of the first line of the loaded file with this city and entry, or NoMatch().
    AnsiString FindPostalCode(AnsiString city, AnsiString entry);
    // Every office carrying the code, CR LF between them, or NoMatch().
    AnsiString FindByPostalCode(AnsiString postalCode);

    static const AnsiString& NoMatch();

    // Lookups for queries that all wait together may be answered as of one moment: while a
    // snapshot lasts, each file is checked by a fresh open once, at its first use, and that copy
    // answers the later lookups. Outside a snapshot every use is checked. (Batch of every query
    // 449 → 211 ms.)
    class Snapshot {
      public:
        // A snapshot taken inside another is part of it.
        explicit Snapshot(SearchProgram& program) : program_(program) {
            if (program_.snapshotsOpen_++ == 0) ++program_.snapshot_;
        }
        ~Snapshot() { --program_.snapshotsOpen_; }
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

      private:
        SearchProgram& program_;
    };

    // The file of a prefecture in the working folder: its name in UTF-8 + ".dat" when every
    // character comes back from Unicode as the same bytes; otherwise each other character's
    // bytes, and any "%", written as %XX. So different names never share a file. nullopt for a
    // name that cannot be one file there ("/", NUL, "." or "..").
    static std::optional<std::string> PrefectureFileName(const AnsiString& prefecture);
    // A record with a field longer than this makes the list a bad one.
    static constexpr size_t kMaxFieldBytes = 4096;
    // True when a field of the line, by the comma-text rule, is longer than kMaxFieldBytes.
    static bool HasFieldTooLong(std::string_view line);

    // The places a program folder gives: <folder>/data/JIGYOSYO.CSV and <folder>/data/prefectures.
    static DataPlaces PlacesBeside(const std::string& programFolder);

    const std::string& BaseDir() const { return baseDir; }
    const DataPlaces& Places() const { return places_; }
    // The lines of the list, cut when first asked for: the build walks the text itself.
    const TStringList& SourceLines() const;
    // The list as Ansi text, as its lines are cut from.
    std::string_view SourceText() const { return sourceText_.view(); }
    // The lines of the prefecture file the lookups answer from: the one loaded last.
    TStringList PrefectureLines() const { return prefectureLines->Lines(); }
    const std::vector<CodeRange>& Ranges() const { return rangeIndex; }
    // The range index as text lines "<minimum>,<maximum>,<prefecture>".
    TStringList RangeIndex() const;

  private:
    struct Reading {};

  public:
    SearchProgram(const SearchProgram& built, EngineReporter& reporter, Reading);

  private:
    std::string PrefectureFolder() const;
    // Throws EStringListError naming the line when a field of source line `index` is too long.
    void CheckFieldSizes(std::string_view line, size_t index) const;
    // Makes the prefecture's file the loaded one, reading it unless the copy kept from an
    // earlier read is still what the folder holds. Throws EFOpenError, leaving the loaded one.
    void LoadPrefecture(const AnsiString& prefecture);

    // The data object's own fields keep their established names; what was added since ends in _.
    platform::WindowHandle ownerWindow;
    std::string baseDir;  // native path of the program folder, no trailing separator
    DataPlaces places_;
    EngineReporter& reporter_;
    platform::ByteBuffer sourceText_;  // the list as Ansi text
    mutable TStringList sourceLines;
    mutable bool sourceLinesCut_ = false;
    std::shared_ptr<PrefectureFile> prefectureLines;  // the file loaded last
    std::vector<CodeRange> rangeIndex;
    platform::WorkFolder workFolder_;
    // Where lookups read: our own folder, or the builder's for a reader.
    const platform::WorkFolder* folder_ = &workFolder_;

    // A prefecture's file as read last: its name in the folder, and the stamp it had then.
    struct KeptFile {
        std::optional<std::string> name;  // PrefectureFileName, worked out once per name
        platform::FileStamp stamp;
        std::shared_ptr<PrefectureFile> file;  // null until read
        uint64_t checkedInSnapshot = 0;        // the snapshot whose check this copy passed
    };
    // Every file read is kept, and checked against the folder by a fresh open before each use:
    // batch of every query 2.8 → 1.2 s of CPU.
    std::unordered_map<AnsiString, KeptFile> kept_;
    // The number of the snapshot in progress, or of the last one; the snapshots open now.
    uint64_t snapshot_ = 0;
    int snapshotsOpen_ = 0;
};
