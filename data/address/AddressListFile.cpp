#include "data/address/AddressListFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/CodePage.h"

namespace addresslist {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr size_t kBlock = 1 << 16;

Run Failed(Outcome outcome, std::string message) {
    Run run;
    run.outcome = outcome;
    run.message = std::move(message);
    return run;
}

// Opens a regular file for reading; null with the reason otherwise (a folder, a device, a FIFO
// could not be read twice).
File OpenList(const std::string& path, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "'" + path + "' is not a file that can be read";
        return nullptr;
    }
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) error = "'" + path + "' cannot be read: " + std::strerror(errno);
    return f;
}

bool Tell(std::FILE* f, addresscsv::EncodingSniffer& sniffer) {
    std::vector<char> block(kBlock);
    for (size_t got; (got = std::fread(block.data(), 1, block.size(), f)) > 0;) {
        sniffer.Feed(std::string_view(block.data(), got));
    }
    return std::ferror(f) == 0;
}

}  // namespace

Run CheckFile(const addresscheck::AddressPlacer& placer, const std::string& input,
              const std::string& output, const addresscsv::Columns& columns,
              const addresscsv::Sink& sink, const Progress& progress, const Each& each) {
    std::string error;
    File in = OpenList(input, error);
    if (!in) return Failed(Outcome::unreadable, error);
    addresscsv::EncodingSniffer sniffer;
    if (!Tell(in.get(), sniffer)) {
        return Failed(Outcome::unreadable,
                      "'" + input + "' cannot be read: " + std::strerror(errno));
    }
    if (sniffer.Utf16()) {
        return Failed(Outcome::utf16,
                      "'" + input + "' is UTF-16 text; save it as CSV in UTF-8 or Shift-JIS first");
    }
    std::error_code ec;
    const auto size = static_cast<double>(std::filesystem::file_size(input, ec));
    std::rewind(in.get());

    if (!output.empty() && std::filesystem::exists(output, ec) &&
        std::filesystem::equivalent(input, output, ec)) {
        return Failed(Outcome::sameFile, "the output may not be the list itself: '" + output + "'");
    }
    const std::string partial = output + ".part";
    File out;
    if (!output.empty()) {
        out.reset(std::fopen(partial.c_str(), "wb"));
        if (!out) {
            return Failed(Outcome::notWritten,
                          "'" + partial + "' cannot be written: " + std::strerror(errno));
        }
    }
    Run run;
    bool writeFailed = false;
    const addresscsv::Sink write = out ? addresscsv::Sink([&](std::string_view bytes) {
        writeFailed =
            writeFailed || std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size();
    })
                                       : sink;
    const bool finished = addresscsv::CheckList(
        [&in](char* buffer, size_t n) { return std::fread(buffer, 1, n, in.get()); }, write,
        sniffer.Result(), columns,
        [&](const addresscsv::AddressRow& row) {
            const addresscheck::Result result =
                placer.Check(row.address, row.code, row.name, columns.split);
            ++run.counts[static_cast<size_t>(result.verdict)];
            if (each) each(row, result);
            return addresscheck::Columns(result);
        },
        [&](uint64_t read) {
            if (writeFailed) return false;
            return !progress ||
                   progress(size > 0 ? std::min(1.0, static_cast<double>(read) / size) : 1.0);
        });
    const bool readFailed = std::ferror(in.get()) != 0;
    if (out) {
        writeFailed = std::fclose(out.release()) != 0 || writeFailed;
        if (finished && !writeFailed && !readFailed) {
            std::filesystem::rename(partial, output, ec);
            writeFailed = static_cast<bool>(ec);
        }
        if (!finished || writeFailed || readFailed) std::filesystem::remove(partial, ec);
    }
    if (readFailed)
        return Failed(Outcome::unreadable, "'" + input + "' could not be read to its end");
    if (writeFailed) return Failed(Outcome::notWritten, "'" + output + "' could not be written");
    if (!finished) return Failed(Outcome::stopped, "stopped");
    return run;
}

bool Preview(const std::string& path, size_t rows, std::vector<std::vector<std::string>>& fields,
             std::string& error) {
    fields.clear();
    File in = OpenList(path, error);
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
