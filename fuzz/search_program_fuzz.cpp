// Builds the prefecture files from arbitrary list bytes in a private folder, then runs every
// lookup the names, cities and entries lead to: each entry found must lead back to its office
// by its code, and nothing but the list may be left once the data object is gone.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "data/SearchProgram.h"
#include "platform/Application.h"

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

struct ProgramFolder {
    std::string path;
    ProgramFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base ? base : "/tmp") + "/sorvinda-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
        ::mkdir((path + "/data").c_str(), 0755);
    }
    ~ProgramFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ProgramFolder folder;
    const std::string list(reinterpret_cast<const char*>(data), size);
    const DataPlaces places{folder.path + "/data/JIGYOSYO.CSV", folder.path + "/data/prefectures"};
    std::ofstream(places.sourceList, std::ios::binary | std::ios::trunc) << list;

    platform::TApplication app;
    auto recorder = std::make_unique<platform::RecordingPresenter>();
    auto& boxes = recorder->boxes;
    app.SetPresenter(std::move(recorder));
    {
        SearchProgram program(nullptr, places);
        const AnsiString names = program.BuildPrefectureFiles();
        for (const std::string& name : Items(names)) {
            const size_t shown = boxes.size();
            const AnsiString cities = program.ListCities(name);
            if (boxes.size() != shown) continue;  // a name that cannot be a file, or not written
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
                if (boxes.size() != shown) break;
                if (hits.find(name + city + entry) == AnsiString::npos) std::abort();
            }
        }
    }
    // The run made the folder, so it removed it; the list is as it was.
    struct stat st {};
    if (::lstat(places.workFolder.c_str(), &st) == 0) std::abort();
    std::ifstream in(places.sourceList, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (after != list) std::abort();
    return 0;
}
