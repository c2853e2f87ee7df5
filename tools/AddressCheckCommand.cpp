/*
 * Runs the check verb: the arguments are parsed into a file, an output and column numbers, and the
 * input file and the output place are judged before the lists are opened. The area list and, when
 * there is one, the office list then go into savedplaces::Open, whose placer CheckFile uses on the
 * rows. The result goes to the output or stdout, while messages and the closing counts go to
 * stderr. A signal taken during the run is kept until CheckFile has returned, so the last message
 * can tell whether the result was written.
 */
#include "tools/AddressCheckCommand.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "data/address/AddressCheck.h"
#include "data/address/AddressCsv.h"
#include "data/address/AddressListFile.h"
#include "data/address/SavedPlaces.h"
#include "data/area/AreaList.h"
#include "data/office/TStringList.h"
#include "data/search/PlaceIndex.h"
#include "data/search/PlaceIndexFile.h"
#include "platform/Files.h"
#include "platform/Places.h"
#include "platform/System.h"
#include "tools/AddressListWords.h"
#include "tools/ToolWords.h"

namespace {

constexpr int kDone = 0;
constexpr int kBadUse = 1;
// Given when the result cannot be put where it was asked for. An output that is the list itself
// counts as bad use instead.
constexpr int kWriteFailed = 2;

constexpr const char* kUsage =
    "usage: check FILE --address N[,N...] [--code N] [--name N] [--header] [--split] [--output "
    "OUT]";

int Refuse(const std::string& message) {
    std::cerr << "sorvinda-query: " << message << "\n";
    return kBadUse;
}

// A column number counted from 1.
bool Column(const std::string& text, size_t& column) {
    // Six digits at most keep the value to 999999, so the sum below cannot overflow. Refusing
    // empty text is what catches '3,,4' and a trailing comma. After a false return the column may
    // hold a part: '12x' leaves 12.
    if (text.empty() || text.size() > 6) return false;
    column = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        column = column * 10 + static_cast<size_t>(c - '0');
    }
    // '0' and '000' pass the digit test but name no column.
    return column >= 1;
}

struct Options {
    std::string file;
    std::string output;
    addresscsv::Columns columns;
};

// False with the reason when the arguments are not a check.
bool Parse(const std::vector<std::string>& args, Options& options, std::string& error) {
    // Starts at 1 because args[0] is the verb.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool valued = a == "--address" || a == "--code" || a == "--name" || a == "--output";
        // Tested once here so that each ++i below stays within args. The value is taken as it
        // stands, even with leading dashes: '--output --split' names an output called '--split'.
        if (valued && i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        if (a == "--address") {
            const std::string& list = args[++i];
            // A second --address replaces the columns of the first instead of adding to them.
            options.columns.address.clear();
            // The <= lets a trailing comma yield one last empty piece, which Column refuses. For
            // '3,4' the pieces start at 0 and 2; after the last one start is 4, past the size of
            // 3, and the loop ends. Without a comma, find gives npos and min turns it into the end
            // of the text.
            for (size_t start = 0; start <= list.size();) {
                const size_t comma = std::min(list.find(',', start), list.size());
                size_t column = 0;
                if (!Column(list.substr(start, comma - start), column)) {
                    error = "--address takes column numbers from 1, separated by commas: '" + list +
                            "'";
                    return false;
                }
                options.columns.address.push_back(column);
                start = comma + 1;
            }
        } else if (a == "--code" || a == "--name") {
            size_t& column = a == "--code" ? options.columns.code : options.columns.name;
            if (!Column(args[++i], column)) {
                error = a + " takes a column number from 1: '" + args[i] + "'";
                return false;
            }
        } else if (a == "--output") {
            options.output = args[++i];
        } else if (a == "--header") {
            options.columns.header = true;
        } else if (a == "--split") {
            // Catches unknown options and a second file name. An argument with a single dash is
            // not an option here and is taken as the file.
            options.columns.split = true;
        } else if (a.starts_with("--") || !options.file.empty()) {
            error = "unexpected '" + a + "'";
            return false;
        } else {
            options.file = a;
        }
    }
    if (options.file.empty() || options.columns.address.empty()) {
        error = "a file and --address are needed";
        return false;
    }
    return true;
}

}  // namespace

int RunAddressCheck(const std::string& programFolder, const std::vector<std::string>& args) {
    Options options;
    std::string error;
    if (!Parse(args, options, error)) return Refuse(error + "\n" + kUsage);

    // Passed to the filesystem calls so that a path that cannot be examined gives false instead of
    // an exception; the code itself is not looked at.
    std::error_code ec;
    // Told before the lists are read, which takes a while.
    if (!std::filesystem::is_regular_file(options.file, ec)) {
        return Refuse(
            AddressListWords(addresslist::Failure::Of(addresslist::Cause::notAFile, options.file)));
    }
    // Stays stream when no --output is given, which means stdout.
    addresslist::Destination destination = addresslist::Destination::stream;
    if (!options.output.empty()) {
        const addresslist::OutputCheck place =
            addresslist::CheckOutput(options.file, options.output);
        if (place.destination == addresslist::Destination::sameFile) {
            return Refuse(AddressListWords(place.failure));
        }
        if (place.destination == addresslist::Destination::refused) {
            std::cerr << "sorvinda-query: " << AddressListWords(place.failure) << "\n";
            return kWriteFailed;
        }
        destination = place.destination;
    }
    const platform::ProgramPlaces places = platform::ResolvePlaces(programFolder);
    // Asked before the path of the area list, so that a folder problem is told with its own reason
    // instead of turning up later as a list that cannot be opened.
    if (places.installed && places.ownListFolderError != 0) {
        return Refuse("no area list is read from '" + platform::FolderOf(places.ownList) +
                      "': " + platform::OwnFolderProblem(places.ownListFolderError));
    }
    const std::string areaPath = platform::AreaListOf(places);
    if (areaPath.empty()) {
        return Refuse("no folder to hold the area list: neither XDG_DATA_HOME nor HOME names one");
    }
    AreaListOpening areas = OpenAreaList(areaPath, false, true);
    // Anything but opened ends the run. There is no falling back to the offices alone, as
    // sorvinda_place_index_make does.
    if (areas.outcome != AreaListOpening::Outcome::opened) {
        return Refuse(AreaListWords(areas, areaPath));
    }
    savedplaces::Request request;
    // A missing office list is no error: the request then goes on without offices loaded.
    if (std::filesystem::exists(places.sourceList, ec)) {
        request.offices.LoadFromFile(places.sourceList);
    }
    request.areas = std::move(areas.list);
    request.indexFile = placefile::PathBeside(areaPath);
    // This run reads just the placer, so the index is not asked for; the placer is dereferenced
    // right after Open.
    request.wantPlacer = true;
    request.wantIndex = false;
    const savedplaces::Places saved = savedplaces::Open(std::move(request));
    const addresscheck::AddressPlacer& placer = *saved.placer;

    // Asked to end while a file is written, the run stops and removes its temporary, as an
    // import does; written to stdout, a device or a FIFO, it ends at once as always.
    std::optional<platform::TerminationRequests> requests;
    if (destination != addresslist::Destination::stream) requests.emplace();
    int endSignal = 0;
    // Counts the calls of the progress callback, not the rows written. Signals are looked for at
    // calls 1, 257, 513 and so on, so one that came while the lists were opened is seen at the
    // first call.
    size_t rows = 0;
    const addresslist::Run run = addresslist::CheckFile(
        placer, options.file, options.output, options.columns,
        [](std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); },
        [&](double) {
            // Every row would cost a system call each.
            if (requests && ++rows % 256 == 1) endSignal = requests->TakeSignal();
            // False tells CheckFile to stop.
            return endSignal == 0;
        });
    // Takes a signal that came after the last look, up to 255 calls ago. By then the file may be
    // complete, hence the two endings of the message.
    if (requests && endSignal == 0) endSignal = requests->TakeSignal();
    if (endSignal != 0) {
        std::cerr << "sorvinda-query: interrupted; "
                  << (run.outcome == addresslist::Outcome::done ? "the result was written"
                                                                : "nothing was written")
                  << "\n";
        std::cerr.flush();
        // Dropped before the process ends itself by the signal, so that the requests are no longer
        // held back when it does.
        requests.reset();
        platform::EndAsSignalled(endSignal);
    }
    if (run.outcome == addresslist::Outcome::notWritten) {
        std::cerr << "sorvinda-query: " << AddressListWords(run.failure) << "\n";
        return kWriteFailed;
    }
    if (run.outcome != addresslist::Outcome::done) return Refuse(AddressListWords(run.failure));
    // stdout is buffered, so a full disk or a closed pipe may show up no sooner than here. The
    // flush comes before the counts, which are then not printed for a result that failed.
    if (std::fflush(stdout) != 0) {
        std::cerr << "sorvinda-query: stdout could not be written\n";
        return kWriteFailed;
    }
    // The counts go to stderr to keep stdout to the result alone. v serves both as verdict and as
    // slot in run.counts, so the verdicts must be numbered from 0 without gaps.
    for (int v = 0; v < addresscheck::kVerdicts; ++v) {
        std::cerr << addresscheck::VerdictName(static_cast<addresscheck::Verdict>(v)) << " "
                  << run.counts[static_cast<size_t>(v)] << "\n";
    }
    return kDone;
}
