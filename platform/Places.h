#pragma once

#include <string>

namespace platform {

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
};

// The places for a program folder (the folder of the executable, no trailing "/"): a portable
// folder keeps everything in its data/ folder.
ProgramPlaces ResolvePlaces(const std::string& programFolder);

}  // namespace platform
