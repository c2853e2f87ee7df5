/*
 * Builds zip archives and the office list bytes that go into them. Office turns UTF-8 values into
 * one Shift-JIS record, ListBytes joins records into a file's content, and WriteZip stores such
 * content as named members.
 */
#include "TestZip.h"

#include <zip.h>

#include "TestFiles.h"

namespace testfiles {

bool WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& members) {
    int code = 0;
    // Truncating drops the members of an archive already at this path.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (zip == nullptr) return false;
    for (const auto& [name, bytes] : members) {
        // The library reads the buffer only when the archive is closed; the members outlive it.
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        if (source == nullptr) {
            zip_discard(zip);
            return false;
        }
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when adding succeeds; after a failure it is
            // still the caller's to free, before the archive is discarded.
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    // The file is written here, so errors in compressing or writing show up only in this result.
    return zip_close(zip) == 0;
}

std::string Office(std::string_view localCode, std::string_view business,
                   std::string_view prefecture, std::string_view city, std::string_view town,
                   std::string_view block, std::string_view code) {
    // The code goes in unquoted and unconverted, so it should be plain digits.
    std::string line(localCode);
    line += ",\"" + Sjis("ｼﾞｷﾞｮｳｼｮ") + "\"";
    for (std::string_view v : {business, prefecture, city, town, block, code}) {
        line += ",\"" + Sjis(v) + "\"";
    }
    line += ",\"000  \",\"" + Sjis("中央") + "\",0,0,0";
    return line;
}

std::string ListBytes(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& r : records) bytes += r + "\r\n";
    return bytes;
}

}  // namespace testfiles
