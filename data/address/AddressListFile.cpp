/*
 * Runs a list on disk through the checker, and also gives its first rows for a preview and its
 * totals as text. CheckFile reads one open handle three times, for the encoding, the width and the
 * check itself, and rewinds it before the second and third pass. It opens the output only once the
 * list has proved readable and wide enough, and commits it after the last row. A failure comes
 * back as a cause with its details.
 */
#include "data/address/AddressListFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/CodePage.h"
#include "platform/SafeReplace.h"

namespace addresslist {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr size_t kBlock = 1 << 16;

// Starts from a fresh Run, so counts gathered before a failure are not handed back.
Run Failed(Outcome outcome, Failure failure) {
    Run run;
    run.outcome = outcome;
    run.failure = std::move(failure);
    return run;
}

// Opens a regular file for reading; null with the reason otherwise (a folder, a device, a FIFO
// could not be read twice).
File OpenList(const std::string& path, Failure& failure) {
    std::error_code ec;
    // A path that does not exist also gives false here and is reported as notAFile.
    if (!std::filesystem::is_regular_file(path, ec)) {
        failure = Failure::Of(Cause::notAFile, path);
        return nullptr;
    }
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        const int error = errno;  // before the path is copied
        failure = Failure::Of(Cause::cannotRead, path, error);
    }
    return f;
}

// The rows that show how many columns a list has.
constexpr size_t kWidthRows = 100;

// The source borrows the handle, which must stay open while it is used. A read error looks like
// the end of the file to the reader, so CheckFile asks ferror afterwards.
addresscsv::Source SourceOf(std::FILE* f) {
    return [f](char* buffer, size_t n) { return std::fread(buffer, 1, n, f); };
}

// The first column asked for that none of the first rows has; 0 when every one is there.
size_t MissingColumn(const addresscsv::Columns& columns, size_t widest) {
    std::vector<size_t> asked = columns.address;
    asked.push_back(columns.code);
    asked.push_back(columns.name);
    // Column 0 means none and can never exceed widest. With address columns 2 and 3, code 5 and a
    // widest row of 4 fields, the answer is 5.
    for (const size_t column : asked) {
        if (column > widest) return column;
    }
    return 0;
}

// Reads the whole file, as one malformed byte near its end can still change the encoding. False
// means a read error, which fread's 0 alone does not tell from the end.
bool Tell(std::FILE* f, addresscsv::EncodingSniffer& sniffer) {
    std::vector<char> block(kBlock);
    for (size_t got; (got = std::fread(block.data(), 1, block.size(), f)) > 0;) {
        sniffer.Feed(std::string_view(block.data(), got));
    }
    return std::ferror(f) == 0;
}

}  // namespace

OutputCheck CheckOutput(const std::string& input, const std::string& output) {
    std::string why;
    const platform::OutputPlace place = platform::InspectOutput(output, &why);
    if (place == platform::OutputPlace::refused) {
        Failure failure = Failure::Of(Cause::placeRefused, output);
        failure.why = why;
        return {Destination::refused, std::move(failure)};
    }
    std::error_code ec;
    // Compares the files themselves, not the spelling of the paths, so a link to the input is
    // found too. This needs something to exist at the output path.
    if (place != platform::OutputPlace::none && std::filesystem::equivalent(input, output, ec)) {
        return {Destination::sameFile, Failure::Of(Cause::sameFile, output)};
    }
    return {place == platform::OutputPlace::none   ? Destination::newFile
            : place == platform::OutputPlace::file ? Destination::replaces
                                                   : Destination::stream,
            {}};
}

Run CheckFile(const addresscheck::AddressPlacer& placer, const std::string& input,
              const std::string& output, const addresscsv::Columns& columns,
              const addresscsv::Sink& sink, const Progress& progress, const Each& each) {
    Failure opening;
    File in = OpenList(input, opening);
    if (!in) return Failed(Outcome::unreadable, std::move(opening));
    if (!output.empty()) {
        OutputCheck place = CheckOutput(input, output);
        if (place.destination == Destination::sameFile) {
            return Failed(Outcome::sameFile, std::move(place.failure));
        }
        if (place.destination == Destination::refused) {
            return Failed(Outcome::notWritten, std::move(place.failure));
        }
    }
    addresscsv::EncodingSniffer sniffer;
    if (!Tell(in.get(), sniffer)) {
        const int error = errno;
        return Failed(Outcome::unreadable, Failure::Of(Cause::cannotRead, input, error));
    }
    // Must come before Result is used, which knows no UTF-16 and would name one of the other
    // encodings.
    if (sniffer.Utf16()) return Failed(Outcome::utf16, Failure::Of(Cause::utf16, input));
    std::rewind(in.get());
    const size_t widest = addresscsv::WidestRow(SourceOf(in.get()), kWidthRows);
    // A list with nothing but blank rows has a widest of 0 and skips this test, so it goes through
    // with nothing counted.
    if (const size_t missing = widest > 0 ? MissingColumn(columns, widest) : 0) {
        Failure failure = Failure::Of(Cause::noColumn);
        failure.column = missing;
        failure.widest = widest;
        return Failed(Outcome::noColumn, std::move(failure));
    }
    std::error_code ec;
    const auto size = static_cast<double>(std::filesystem::file_size(input, ec));
    std::rewind(in.get());

    platform::OutputFile out;
    if (!output.empty()) {
        // The result holds the list's data: nobody may read it who may not read the list.
        const auto listMode = static_cast<mode_t>(std::filesystem::status(input, ec).permissions() &
                                                  std::filesystem::perms::all);
        // The mask above leaves out the set-user-ID, set-group-ID and sticky bits. If the mode
        // cannot be read, only the owner gets access.
        if (const int e = out.Open(output, ec ? 0600 : listMode)) {
            return Failed(Outcome::notWritten, Failure::Of(Cause::cannotOpen, output, e));
        }
    }
    Run run;
    bool writeFailed = false;
    const addresscsv::Sink write =
        output.empty() ? sink : addresscsv::Sink([&](std::string_view bytes) {
            // A failure sticks, whatever later writes return; the progress callback below then
            // ends the run.
            writeFailed = !out.Write(bytes) || writeFailed;
        });
    const bool finished = addresscsv::CheckList(
        SourceOf(in.get()), write, sniffer.Result(), columns,
        [&](const addresscsv::AddressRow& row) {
            const addresscheck::Result result =
                row.tooLong ? addresscheck::Result{}
                            : placer.Check(row.address, row.code, row.name, columns.split);
            ++run.counts[static_cast<size_t>(result.verdict)];
            if (each) each(row, result);
            return addresscheck::Columns(result);
        },
        [&](uint64_t read) {
            // Stopping here makes CheckList return false as well, so a failed write has to be
            // reported before finished is looked at, or it would pass for a stop by the caller.
            if (writeFailed) return false;
            return !progress ||
                   progress(size > 0 ? std::min(1.0, static_cast<double>(read) / size) : 1.0);
        });
    const bool readFailed = std::ferror(in.get()) != 0;
    int writeError = 0;
    // A cut read also ends CheckList normally, so finished alone does not prove the result whole.
    if (!output.empty() && (writeFailed || (finished && !readFailed))) {
        // Gives the first write's failure too; the temporary goes with `out`.
        writeError = out.Commit();
        writeFailed = writeError != 0;
    }
    if (readFailed) return Failed(Outcome::unreadable, Failure::Of(Cause::readCut, input));
    if (writeFailed) {
        return Failed(Outcome::notWritten,
                      Failure::Of(Cause::notWritten, output, writeError ? writeError : EIO));
    }
    if (!finished) return Failed(Outcome::stopped, Failure::Of(Cause::stopped));
    return run;
}

bool Preview(const std::string& path, size_t rows, std::vector<std::vector<std::string>>& fields,
             Failure& failure) {
    fields.clear();
    File in = OpenList(path, failure);
    if (!in) return false;
    // The encoding is told from the first block alone: a preview needs no more.
    std::vector<char> block(kBlock);
    const size_t got = std::fread(block.data(), 1, block.size(), in.get());
    addresscsv::EncodingSniffer sniffer;
    sniffer.Feed(std::string_view(block.data(), got));
    const bool shiftJis = sniffer.Result() == addresscsv::Encoding::shiftJis;
    size_t at = 0;
    addresscsv::RowReader reader([&](char* buffer, size_t n) {
        n = std::min(n, got - at);
        std::memcpy(buffer, block.data() + at, n);
        at += n;
        return n;
    });
    addresscsv::Row row;
    std::vector<std::string> values;
    // Only one block is read, so fewer rows than asked for may come back. Its 65536 bytes cannot
    // hold a field longer than kLongestField, so no row arrives in pieces here; a larger kBlock
    // would need that handled.
    while (fields.size() < rows && reader.Next(row)) {
        if (row.raw.empty()) continue;
        addresscsv::SplitFields(row.raw, values);
        if (shiftJis) {
            for (std::string& v : values) v = platform::Cp932ToUtf8(v);
        }
        fields.push_back(values);
    }
    return true;
}

// Goes through the verdicts in enum order, zero counts included, so kVerdicts must equal the
// number of enumerators.
std::string CountsLine(const std::array<size_t, addresscheck::kVerdicts>& counts) {
    std::string line;
    for (int v = 0; v < addresscheck::kVerdicts; ++v) {
        if (!line.empty()) line += "、";
        line += addresscheck::VerdictName(static_cast<addresscheck::Verdict>(v));
        line += " " + std::to_string(counts[static_cast<size_t>(v)]);
    }
    return line;
}

}  // namespace addresslist
