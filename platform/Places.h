#pragma once

#include <string>

namespace platform {

// The folder of the running program: that of the application object's ExeName, or of the
// executable itself when there is no application object.
std::string ProgramFolder();

// Where a copy of the program reads its list and keeps its working files.
struct ProgramPlaces {
    // True when the program's own folder is not writable: an installed program.
    bool installed = false;
    // The list this run reads.
    std::string sourceList;
    // Where a new list is written (an import); the same as sourceList for a portable folder.
    std::string ownList;
    // The prefecture folder, made at start and removed at the end.
    std::string workFolder;
    // The folder whose lock a copy holds while it keeps its working files there.
    std::string lockFolder;
    // 0, or why the lock folder of an installed program could not be made or is not the
    // user's own private folder (an errno value).
    int lockFolderError = 0;
    // 0, or why the folder of an installed program's own list is not one of this user's that
    // nobody else may write to (an errno value): a list there is then not read.
    int ownListFolderError = 0;
};

// What ownListFolderError means, in words (English, for the tool).
std::string OwnFolderProblem(int error);

// The places for a program folder (the folder of the executable, no trailing "/").
// A folder the user may write to is portable: everything stays in its data/ folder, followed
// to where it really is when it is a link. Any other folder is an installed copy: the user's
// own list $XDG_DATA_HOME/sorvinda/JIGYOSYO.CSV when there is one, else the installed
// data/JIGYOSYO.CSV, and the working files in $XDG_CACHE_HOME/sorvinda/prefectures; that
// cache folder is made (0700) when missing. With `portableOnly` the folder is taken as portable
// whoever may write to it (a folder named by hand that does not hold the running program).
ProgramPlaces ResolvePlaces(const std::string& programFolder, bool portableOnly = false);

// True when both paths lead to the same folder.
bool SameFolder(const std::string& a, const std::string& b);

// The folder a new list is written to, which holds what else the user keeps of the program's:
// data/ of a portable folder, $XDG_DATA_HOME/sorvinda/ of an installed one. Empty when there is
// no such place (no home, or a folder others may have planted).
std::string OwnFolderOf(const ProgramPlaces& places);

// The area list (utf_ken_all.csv) in OwnFolderOf. Empty when there is no such place.
std::string AreaListOf(const ProgramPlaces& places);

// $XDG_DATA_HOME and $XDG_CACHE_HOME as the desktop defines them: the variable when it holds an
// absolute path, else ~/.local/share and ~/.cache. Empty when there is no home either.
std::string UserDataHome();
std::string UserCacheHome();

}  // namespace platform
