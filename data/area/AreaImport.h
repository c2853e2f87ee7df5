#pragma once

#include <string>
#include <vector>

#include "data/import/ListImportService.h"

// Bringing in Japan Post's area list, or a month's changes to it, from the files a user gives:
// zipped or plain, either form, by the same road and with the same safety as the office list.
// Which list files are for is told from their records.
namespace areaimport {

// The area list's file, beside the user's own office list.
inline constexpr const char* kFileName = "utf_ken_all.csv";

// True when the first of the files that holds a record is a record of the area list. Files
// that cannot be read tell nothing.
bool IsAreaInput(const std::vector<std::string>& paths);

// One file: a whole new list. Two: a month's added and removed records, applied to the stored
// list. The summary counts areas.
listimport::ImportOutcome Import(const listimport::ImportRequest& request,
                                 listimport::ImportDialog& dialog);

// Which of two change files holds the added records, by their names (the zip member's, else the
// file's): 0 or 1, or -1 when the names do not tell.
int AddedIndex(const std::string& first, const std::string& second);

}  // namespace areaimport
