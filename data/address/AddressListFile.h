#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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

// Why a run, a preview or a place failed, with what each front end needs to word it in its own
// language.
enum class Cause {
    none,
    notAFile,      // `path` is no regular file
    cannotRead,    // `path` cannot be opened or read: `error`
    readCut,       // `path` could not be read to its end
    utf16,         // `path` is UTF-16 text
    noColumn,      // no row of the first ones has `column`; the widest has `widest`
    sameFile,      // the output `path` is the list itself
    placeRefused,  // the output `path` cannot take a result: `why`
    cannotOpen,    // the output `path` cannot be written: `error` (ENXIO: nothing reads it)
    notWritten,    // the output `path` could not be written: `error`
    stopped,
};

struct Failure {
    Cause cause = Cause::none;
    std::string path;  // the list or the output, as given
    int error = 0;     // errno
    std::string why;   // UTF-8, from the platform
    size_t column = 0;
    size_t widest = 0;

    static Failure Of(Cause cause, std::string path = {}, int error = 0) {
        Failure failure;
        failure.cause = cause;
        failure.path = std::move(path);
        failure.error = error;
        return failure;
    }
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
    Failure failure;  // when refused
};

// What writing the result of `input` to `output` would do, told before anything is read.
OutputCheck CheckOutput(const std::string& input, const std::string& output);

struct Run {
    Outcome outcome = Outcome::done;
    Failure failure;  // when not done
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
             Failure& failure);

// The counts as one line: 一致 N、付与 N、…
std::string CountsLine(const std::array<size_t, addresscheck::kVerdicts>& counts);

}  // namespace addresslist
