#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/address/AddressCheck.h"
#include "data/address/AddressCsv.h"

// Checking an address list kept in a file, for the query tool and the window alike.
namespace addresslist {

enum class Outcome {
    done,
    stopped,     // the caller stopped it; nothing was written
    unreadable,  // the list cannot be read
    utf16,       // the list is UTF-16 text
    sameFile,    // the output would overwrite the list
    notWritten,  // the output cannot be written
    noColumn,    // a column asked for is beyond every one of the list's first rows
};

// What writing a list's result to a place would do.
enum class Destination {
    newFile,   // makes a new file
    replaces,  // replaces the file there
    stream,    // writes to a device or a FIFO as it is
    sameFile,  // refused: it is the list itself
    refused,   // refused: a folder, a socket, a disk device, or what cannot be looked at
};

struct OutputCheck {
    Destination destination = Destination::newFile;
    std::string message;  // UTF-8, when refused
};

// What writing the result of `input` to `output` would do, told before anything is read.
OutputCheck CheckOutput(const std::string& input, const std::string& output);

struct Run {
    Outcome outcome = Outcome::done;
    std::string message;  // UTF-8, when not done
    std::array<size_t, addresscheck::kVerdicts> counts{};
};

// Called after each row with the share of the list read, from 0 to 1; false stops the run.
using Progress = std::function<bool(double share)>;
// Called for each data row with what it gave.
using Each = std::function<void(const addresscsv::AddressRow& row, const addresscheck::Result&)>;

// Reads the list twice (once to tell its encoding, once to check it), so that no more than a
// row is held at a time (a row too long to hold is passed on in pieces, not placed). The result
// goes to `output` through a temporary file beside it that takes its name only once whole, with
// the mode of the file it replaces, else the list's, never wider than the list's; a device or a
// FIFO is written to as it is (see CheckOutput). Without `output` it goes to `sink`. The list
// is never changed.
Run CheckFile(const addresscheck::AddressPlacer& placer, const std::string& input,
              const std::string& output, const addresscsv::Columns& columns,
              const addresscsv::Sink& sink = {}, const Progress& progress = {},
              const Each& each = {});

// The first `rows` rows of a list (blank rows left out), their fields as UTF-8, for a preview.
// False with the reason when the list cannot be read.
bool Preview(const std::string& path, size_t rows, std::vector<std::vector<std::string>>& fields,
             std::string& error);

// The counts as one line: 一致 N、付与 N、…
std::string CountsLine(const std::array<size_t, addresscheck::kVerdicts>& counts);

}  // namespace addresslist
