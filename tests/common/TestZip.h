#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Zip files made by the zip library itself, for the tests of the list import.
namespace testfiles {

// Writes a zip holding the members (name, bytes), deflated. False when the library failed.
bool WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& members);

// One record in the shape of Japan Post's list (13 fields), from UTF-8 values, in Shift-JIS,
// with its own local government code as first field.
std::string Office(std::string_view localCode, std::string_view business,
                   std::string_view prefecture, std::string_view city, std::string_view town,
                   std::string_view block, std::string_view code);

// Records joined, each followed by CR LF.
std::string ListBytes(const std::vector<std::string>& records);

}  // namespace testfiles
