#pragma once

// The address list the check's benchmark runs over, made from the area list's records; the
// tests check the same rows.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "data/address/AddressCheck.h"
#include "data/address/AddressCsv.h"
#include "data/address/AddressText.h"
#include "data/area/AreaCodec.h"

namespace address_list_maker {

// A list as an office would keep it: a header, then name, address and code, the address written
// the ways people write it (with or without the prefecture, 丁目 in words or dashes, a floor),
// the code right, wrong or missing. The same list every time.
inline std::string MakeList(const std::vector<std::string>& records, size_t rows) {
    std::minstd_rand draw(20260301);
    const auto pick = [&](uint32_t n) {
        return std::uniform_int_distribution<uint32_t>(0, n - 1)(draw);
    };
    std::string csv = "名前,住所,郵便番号\r\n";
    areacodec::LineSplitter splitter;
    areacodec::FieldViews f;
    size_t count = 0;
    for (size_t row = 0; row < rows; ++row) {
        const std::string& record = records[pick(static_cast<uint32_t>(records.size()))];
        splitter.Split(record, f, count);
        const std::string_view shown =
            areacodec::DisplayedTown(f[areacodec::kCity], f[areacodec::kTown]);
        const std::string_view base = shown.substr(0, shown.find("（"));
        const addresstext::Town town = addresstext::SplitTown(addresstext::Normalise(shown));
        std::string address;
        if (pick(10) != 0) address += f[areacodec::kPrefecture];
        address += f[areacodec::kCity];
        address += base;
        if (town.note == addresstext::Note::chome && !town.chome.empty()) {
            address += std::to_string(town.chome[0].first) + (pick(2) ? "丁目" : "-");
            address += std::to_string(1 + pick(20)) + "-" + std::to_string(1 + pick(30));
        } else if (town.note == addresstext::Note::floor) {
            address += std::to_string(town.floor) + "階";
        } else {
            address += std::to_string(1 + pick(50)) + "番地" + std::to_string(1 + pick(9));
        }
        std::string code(f[areacodec::kCode]);
        const uint32_t kind = pick(10);
        if (kind < 5) {
            code.clear();
        } else if (kind < 9) {
            code = addresstext::ShownCode(code);
        } else {
            code[6] = code[6] == '9' ? '0' : static_cast<char>(code[6] + 1);
        }
        csv += "会社" + std::to_string(row) + ",\"" + address + "\"," + code + "\r\n";
    }
    return csv;
}

// Checks a list made above, held in memory: `write` takes the output's bytes, `place` gives a
// row's added columns.
template <class Write, class Place>
void CheckMadeList(const std::string& csv, Write write, Place place) {
    size_t at = 0;
    addresscsv::CheckList(
        [&](char* buffer, size_t size) {
            const size_t n = std::min(size, csv.size() - at);
            std::copy_n(csv.data() + at, n, buffer);
            at += n;
            return n;
        },
        write, addresscsv::Encoding::utf8, addresscsv::Columns{{2}, 3, 1, true}, place);
}

}  // namespace address_list_maker
