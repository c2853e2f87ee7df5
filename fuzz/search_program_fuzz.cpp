// Builds the prefecture files from arbitrary list bytes in a private folder, then runs every
// lookup the names, cities and entries lead to: each entry found must lead back to its office
// by its code, and nothing but the list may be left once the data object is gone.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "TestFiles.h"
#include "data/office/SearchProgram.h"

namespace {

constexpr size_t kMaxEach = 64;  // names, cities per name, entries per city

std::vector<std::string> Items(std::string_view text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start < text.size() && items.size() < kMaxEach) {
        const size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) std::abort();  // every item ends with LF
        items.emplace_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return items;
}

// The failures the engine reports, counted: no application object, no boxes.
struct Failures final : EngineReporter {
    void Failed(const platform::Exception&, platform::WindowHandle) override { ++count; }
    size_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testfiles::ProgramFiles folder;
    const DataPlaces places{folder.DataPath("JIGYOSYO.CSV"), folder.DataPath("prefectures")};
    const std::string list(reinterpret_cast<const char*>(data), size);
    folder.WriteSource(list);

    Failures failures;
    {
        SearchProgram program(failures, nullptr, places);
        const AnsiString names = program.BuildPrefectureFiles();
        for (const std::string& name : Items(names)) {
            const size_t shown = failures.count;
            const AnsiString cities = program.ListCities(name);
            if (failures.count != shown) continue;  // a name that cannot be a file, or not written
            // Every office reached by city and entry, then looked up by its code.
            std::vector<std::tuple<std::string, std::string, AnsiString>> found;
            for (const std::string& city : Items(cities)) {
                for (const std::string& entry : Items(program.ListEntries(city))) {
                    const AnsiString code = program.FindPostalCode(city, entry);
                    if (code == SearchProgram::NoMatch()) {
                        // Listed, so it is there: only an empty code reads as no match.
                        continue;
                    }
                    found.emplace_back(city, entry, code);
                }
            }
            for (const auto& [city, entry, code] : found) {
                const AnsiString hits = program.FindByPostalCode(code);
                if (failures.count != shown) break;
                if (hits.find(name + city + entry) == AnsiString::npos) std::abort();
            }
        }
    }
    // The run made the folder, so it removed it; the list is as it was.
    struct stat st {};
    if (::lstat(places.workFolder.c_str(), &st) == 0) std::abort();
    if (testfiles::ReadFile(places.sourceList) != list) std::abort();
    return 0;
}
