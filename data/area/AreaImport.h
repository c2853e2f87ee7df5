#pragma once

#include <string>
#include <vector>

#include "data/area/AreaUpdate.h"

// Bringing in Japan Post's area list, or a month's changes to it, from the files a user gives:
// zipped or plain, either form. The same files as for the office list; which list they are for
// is told from their records.
namespace areaimport {

// True when the first of the files that holds a record is a record of the area list. Files
// that cannot be read tell nothing.
bool IsAreaInput(const std::vector<std::string>& paths);

// Why files were refused, in words: Japanese for the window, English for the query tool.
struct Refusal {
    std::string ja;
    std::string en;
};

// One file: a whole new list in place of the stored one at `current` (which may be missing).
// Two files: the added and the removed records, in that order, applied to the stored list.
bool Plan(const std::vector<std::string>& paths, const std::string& current, areacodec::Plan& plan,
          Refusal& refusal);

// Which of two change files holds the added records, by their names (the zip member's, else the
// file's): 0 or 1, or -1 when the names do not tell.
int AddedIndex(const std::string& first, const std::string& second);

}  // namespace areaimport
