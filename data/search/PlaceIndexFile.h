#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class AreaList;
class TStringList;

// The file the index of both lists is saved in, beside the area list: a versioned header, the
// stamps of the two lists it was made from, and a table of sections, each an id, its place and a
// checksum of its bytes; a checksum of the header and table too. Readers pass over sections
// they do not know, and check only the ones they read.
namespace placefile {

inline constexpr const char* kFileName = "places.idx";
// Larger files are not ours: both lists and their index together are far smaller.
inline constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

enum SectionId : uint32_t {
    kPlacesSection = 1,  // the search's texts and order
    kAreasSection = 2,   // where each record of the area list lies, and its code order
    kPlacerSection = 3,  // the address check's tables
};

// What the index was made from: each list's size, and a hash of the office list's lines and of
// the area list's file state (time, inode and device; its bytes when they came from no file)
// with the former names read beside it.
struct Stamps {
    uint64_t officeLines = 0;
    uint64_t officeHash = 0;
    uint64_t areaBytes = 0;
    uint64_t areaHash = 0;
    bool hasAreas = false;
    bool operator==(const Stamps&) const = default;
};
Stamps StampsOf(const TStringList& offices, const AreaList* areas);

struct Section {
    uint32_t id = 0;
    std::string bytes;
};
std::string Encode(const Stamps& stamps, const std::vector<Section>& sections);

struct Decoded {
    struct Entry {
        uint32_t id;
        std::string_view bytes;  // within the decoded bytes
        uint64_t hash;
    };
    Stamps stamps;
    std::vector<Entry> sections;  // in file order
    // The section's bytes when its checksum holds; nullopt when missing or damaged.
    std::optional<std::string_view> Find(uint32_t id) const;
};
// False, with why, for bytes that are not a whole index of this version.
bool Decode(std::string_view file, Decoded& out, std::string& why);

// The file's place: beside the area list.
std::string PathBeside(const std::string& areaList);

// The areas section of an area list indexed, and that section given back to the list whose
// bytes alone were read; false, and nothing taken, when it cannot be theirs.
std::string SavedAreas(const AreaList& areas);
bool TakeSavedAreas(AreaList& areas, std::string_view section);
// Gives the area list (its bytes read, not indexed) the index saved in the file at `path` when
// the file was made from this very list, whatever the office list; false when it was not.
bool ReadAreaIndex(const std::string& path, AreaList& areas);

}  // namespace placefile
