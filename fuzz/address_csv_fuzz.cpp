// Reads arbitrary bytes as an address list and checks what must hold for any input: the rows
// do not depend on the pieces the bytes arrive in, they put the input back together, and read
// again, every row written holds the fields it had with the five added ones after them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/address/AddressCsv.h"

namespace {

addresscsv::Source From(std::string_view bytes, size_t piece) {
    return [bytes, piece, at = size_t{0}](char* buffer, size_t size) mutable {
        const size_t n = std::min({size, piece, bytes.size() - at});
        std::copy_n(bytes.data() + at, n, buffer);
        at += n;
        return n;
    };
}

struct Read {
    std::vector<std::string> raws;  // raw bytes of each row
    std::vector<bool> tooLong;      // the row came in pieces and was not read as fields
    std::string joined;             // rows and line ends put back together
    bool bom = false;
};

Read Rows(std::string_view bytes, size_t piece) {
    addresscsv::RowReader reader(From(bytes, piece), piece);
    Read read;
    addresscsv::Row row;
    while (reader.Next(row)) {
        std::string raw(row.raw);
        while (!row.ended && reader.Piece(row)) raw.append(row.raw);
        if (!row.ended) std::abort();
        read.joined.append(raw);
        read.joined.append(row.lineEnd);
        read.raws.push_back(std::move(raw));
        read.tooLong.push_back(row.tooLong);
        if (row.openQuote && !row.lineEnd.empty()) std::abort();
    }
    read.bom = reader.ByteOrderMark();
    if (reader.BytesRead() != bytes.size()) std::abort();
    return read;
}

std::string Check(std::string_view bytes, size_t piece, addresscsv::Encoding encoding) {
    std::string out;
    addresscsv::CheckList(
        From(bytes, piece), [&](std::string_view b) { out.append(b); }, encoding,
        addresscsv::Columns{{2, 1}, 3, 9, false},
        [](const addresscsv::AddressRow& row) {
            return addresscsv::Added{row.address, row.code, "k,\"", row.name, row.address, {}};
        });
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const Read whole = Rows(bytes, 1 << 16);
    const Read small = Rows(bytes, 3);
    if (whole.raws != small.raws || whole.tooLong != small.tooLong || whole.bom != small.bom) {
        std::abort();
    }
    if ((whole.bom ? "\xEF\xBB\xBF" + whole.joined : whole.joined) != bytes) std::abort();

    const std::string out = Check(bytes, 1 << 16, addresscsv::Encoding::utf8);
    if (Check(bytes, 1, addresscsv::Encoding::utf8) != out) std::abort();

    // Each row again, with the same fields and the five added after them.
    const Read again = Rows(out, 1 << 16);
    if (again.raws.size() != whole.raws.size() || again.bom != whole.bom) std::abort();
    std::vector<std::string> before, after;
    for (size_t r = 0; r < whole.raws.size(); ++r) {
        if (whole.raws[r].empty()) {
            if (!again.raws[r].empty()) std::abort();
            continue;
        }
        addresscsv::SplitFields(whole.raws[r], before);
        addresscsv::SplitFields(again.raws[r], after);
        if (after.size() != before.size() + 5 ||
            !std::equal(before.begin(), before.end(), after.begin()) ||
            after[before.size() + 2] != "k,\"") {
            std::abort();
        }
        // A row too long to hold is not placed.
        const std::string address =
            whole.tooLong[r] ? std::string()
                             : (before.size() >= 2 ? before[1] : std::string()) + before[0];
        if (after[before.size()] != address) std::abort();
    }

    addresscsv::EncodingSniffer sniffer;
    sniffer.Feed(bytes);
    Check(bytes, 1 << 16, sniffer.Result());
    return 0;
}
