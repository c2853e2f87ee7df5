#pragma once

#include <string>

#include "data/AnsiText.h"
#include "data/TStringList.h"
#include "platform/MessageBox.h"

namespace platform {
class Exception;
}

// The postal data of one run: loads the national list, writes one file per prefecture under
// data/prefectures, keeps each prefecture's code range in memory and answers the lookups.
// Arguments and results are Ansi text.
class SearchProgram {
  public:
    explicit SearchProgram(platform::WindowHandle ownerWindow);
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

    const std::string& BaseDir() const { return baseDir; }
    const TStringList& SourceLines() const { return sourceLines; }
    const TStringList& PrefectureLines() const { return prefectureLines; }
    const TStringList& RangeIndex() const { return rangeIndex; }

  private:
    std::string PrefectureFolder() const;
    // The file of a prefecture; false when the name cannot be a file name here.
    bool PrefecturePath(const AnsiString& prefecture, std::string& path) const;
    void ShowExceptionDialog(const platform::Exception& e, platform::WindowHandle owner) const;

    platform::WindowHandle ownerWindow;
    std::string baseDir;  // native path of the program folder, no trailing separator
    TStringList sourceLines;
    TStringList prefectureLines;
    TStringList rangeIndex;
};
