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

// True when the first of the files that holds a record is a record of the area list; when none
// does, when one is named as Japan Post names the area list's files. Files that cannot be read
// tell nothing but their names.
bool IsAreaInput(const std::vector<std::string>& paths);

// One file: a whole new list. Two: a month's added and removed records, applied to the stored
// list. The summary counts areas.
listimport::ImportOutcome Import(const listimport::ImportRequest& request,
                                 listimport::ImportDialog& dialog);

}  // namespace areaimport
