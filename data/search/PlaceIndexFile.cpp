/*
 * Writes and reads the file that keeps search tables beside the lists. Encode lays out a fixed
 * header, the stamps of the lists, a table of sections and the sections themselves; Decode checks
 * that frame and hands out views into the file's bytes. Stamps tell whether the lists are still
 * those the tables were made from. ReadAreaIndex goes the whole way for the area list: map,
 * decode, compare stamps, then give the tables to the list.
 */
#include "data/search/PlaceIndexFile.h"

#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "data/area/AreaList.h"
#include "data/office/TStringList.h"
#include "data/search/SavedBytes.h"
#include "platform/MappedFile.h"

namespace placefile {

namespace {

constexpr char kMagic[8] = {'S', 'O', 'R', 'V', 'I', 'D', 'X', '\n'};
// Decode refuses a file with another number, so a change of layout or of a section's content needs
// a new one.
constexpr uint32_t kVersion = 4;
// Four different bytes, so that another byte order reads as another number.
constexpr uint32_t kByteOrder = 0x01020304;
// Magic, version, byte order, size and checksum; the checksum covers the stamps and the table
// of sections that follow.
constexpr std::size_t kFixed = 32;
// The five stamps follow the fixed 32 bytes, making 72. The section count and a zero take 8 more,
// so the table starts at byte 80.
constexpr std::size_t kHeader = kFixed + 5 * 8;
constexpr uint32_t kMaxSections = 64;
constexpr std::size_t kEntry = 32;

}  // namespace

Stamps StampsOf(const TStringList& offices, const AreaList* areas) {
    Stamps stamps;
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    // The LF after each line makes its end count: "ab", "c" and "a", "bc" hash differently.
    for (int i = 0; i < offices.Count(); ++i) {
        const std::string_view line = offices[i];
        XXH3_64bits_update(&state, line.data(), line.size());
        XXH3_64bits_update(&state, "\n", 1);
    }
    stamps.officeLines = static_cast<uint64_t>(offices.Count());
    stamps.officeHash = XXH3_64bits_digest(&state);
    if (areas != nullptr) {
        const std::string_view text = areas->Text();
        stamps.hasAreas = true;
        stamps.areaBytes = text.size();
        // A file read is known by its state, which costs less than its bytes.
        XXH3_64bits_reset(&state);
        // A copy of the file with equal bytes therefore has another stamp, and its index no longer
        // fits.
        if (const platform::FileIdentity* file = areas->FileRead()) {
            const uint64_t identity[] = {file->modifiedNs, file->inode, file->device};
            XXH3_64bits_update(&state, identity, sizeof identity);
        } else {
            XXH3_64bits_update(&state, text.data(), text.size());
        }
        // The placer reads addresses by the names the imports retired, kept in a file of
        // their own: a change there makes the index stale too.
        for (const formernames::Name& name : areas->FormerNames()) {
            for (const std::string* field :
                 {&name.prefecture, &name.city, &name.town, &name.present}) {
                XXH3_64bits_update(&state, field->data(), field->size());
                XXH3_64bits_update(&state, "\t", 1);
            }
        }
        stamps.areaHash = XXH3_64bits_digest(&state);
    }
    return stamps;
}

std::string Encode(const Stamps& stamps, const std::vector<Section>& sections) {
    savedbytes::Writer w;
    // The 8 bytes more for each section leave room for its padding.
    std::size_t room = kHeader + 8 + sections.size() * (kEntry + 8);
    for (const Section& s : sections) room += s.bytes.size();
    w.Bytes().reserve(room);
    w.Raw(kMagic, sizeof kMagic);
    w.U32(kVersion);
    w.U32(kByteOrder);
    w.U64(0);  // size, then checksum, once known
    w.U64(0);
    w.U64(stamps.officeLines);
    w.U64(stamps.officeHash);
    w.U64(stamps.hasAreas ? 1 : 0);
    w.U64(stamps.areaBytes);
    w.U64(stamps.areaHash);
    w.U32(static_cast<uint32_t>(sections.size()));
    w.U32(0);
    uint64_t offset = kHeader + 8 + sections.size() * kEntry;
    for (const Section& s : sections) {
        // Must round as Align does below, or the table points beside the data. With two sections
        // the table ends at 144; a first one of 5 bytes ends at 149, so the second starts at 152.
        offset = (offset + 7) / 8 * 8;
        w.U32(s.id);
        w.U32(0);
        w.U64(offset);
        w.U64(s.bytes.size());
        w.U64(XXH3_64bits(s.bytes.data(), s.bytes.size()));
        offset += s.bytes.size();
    }
    for (const Section& s : sections) {
        w.Align();
        w.Raw(s.bytes.data(), s.bytes.size());
    }
    std::string& out = w.Bytes();
    const uint64_t size = out.size();
    // Runs from the stamps to the end of the table, 112 bytes for two sections. The sections are
    // covered through their own hashes in that table.
    const uint64_t hash =
        XXH3_64bits(out.data() + kFixed, kHeader + 8 + sections.size() * kEntry - kFixed);
    // Fills in the zeros written above: the size at byte 16, after magic, version and byte order,
    // and the checksum at 24.
    std::memcpy(out.data() + 16, &size, sizeof size);
    std::memcpy(out.data() + 24, &hash, sizeof hash);
    // `out` is a reference into the writer, so without the move the whole file would be copied.
    return std::move(out);
}

// A section's hash is checked here and not in Decode, so a section nobody asks for costs nothing.
// Missing and damaged look the same to the caller.
std::optional<std::string_view> Decoded::Find(uint32_t id) const {
    for (const Entry& entry : sections) {
        if (entry.id != id) continue;
        if (XXH3_64bits(entry.bytes.data(), entry.bytes.size()) != entry.hash) return std::nullopt;
        return entry.bytes;
    }
    return std::nullopt;
}

// The sections are views of `file`, whose bytes must outlive `out`. On failure `why` is set and
// `out` may be half filled.
bool Decode(std::string_view file, Decoded& out, std::string& why) {
    out = {};
    if (file.size() < kHeader + 8 || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
        why = "not an index";
        return false;
    }
    try {
        savedbytes::Reader r(file);
        r.Take(sizeof kMagic);
        if (r.U32() != kVersion) {
            why = "another version";
            return false;
        }
        if (r.U32() != kByteOrder) {
            why = "another byte order";
            return false;
        }
        const uint64_t size = r.U64();
        const uint64_t hash = r.U64();
        if (size != file.size()) {
            why = "cut short or grown";
            return false;
        }
        out.stamps.officeLines = r.U64();
        out.stamps.officeHash = r.U64();
        out.stamps.hasAreas = r.U64() != 0;
        out.stamps.areaBytes = r.U64();
        out.stamps.areaHash = r.U64();
        const uint32_t count = r.U32();
        r.U32();
        // The count is not yet covered by a checksum, so it is bounded before it decides how many
        // bytes are hashed.
        if (count > kMaxSections || kHeader + 8 + count * kEntry > file.size()) {
            why = "too many sections";
            return false;
        }
        if (hash != XXH3_64bits(file.data() + kFixed, kHeader + 8 + count * kEntry - kFixed)) {
            why = "damaged";
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t id = r.U32();
            r.U32();
            const uint64_t offset = r.U64();
            const uint64_t length = r.U64();
            const uint64_t sectionHash = r.U64();
            // Subtracting avoids a sum that could wrap. In a file of 200 bytes, offset 152 leaves
            // 48, so a length of 49 is refused.
            if (offset % 8 != 0 || offset > file.size() || length > file.size() - offset) {
                why = "a section out of bounds";
                return false;
            }
            out.sections.push_back({id, file.substr(offset, length), sectionHash});
        }
    } catch (const savedbytes::BadSavedBytes& e) {
        why = e.what();
        return false;
    }
    return true;
}

std::string PathBeside(const std::string& areaList) {
    // "lists/areas" gives the folder "lists", and a bare name gives ".".
    const std::size_t slash = areaList.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : areaList.substr(0, slash);
    return folder + "/" + kFileName;
}

std::string SavedAreas(const AreaList& areas) {
    const AreaList::Indexing indexing = areas.Indexed();
    savedbytes::Writer w;
    // TakeSavedAreas reads the tables back by position, so both must keep this order.
    for (const auto* table :
         {&indexing.starts, &indexing.lengths, &indexing.codes, &indexing.byCode}) {
        w.U32s(*table);
    }
    return std::move(w.Bytes());
}

bool TakeSavedAreas(AreaList& areas, std::string_view section) {
    try {
        savedbytes::Reader r(section);
        AreaList::Indexing indexing;
        indexing.starts = r.U32s();
        indexing.lengths = r.U32s();
        indexing.codes = r.U32s();
        indexing.byCode = r.U32s();
        // Bytes left over mean another layout; testing that first keeps such tables from reaching
        // the list.
        return r.AtEnd() && areas.TakeIndex(std::move(indexing));
    } catch (const savedbytes::BadSavedBytes&) {
        return false;
    }
}

bool ReadAreaIndex(const std::string& path, AreaList& areas) {
    const platform::MappedFile mapped(path, kMaxBytes);
    if (!mapped.Mapped()) return false;
    Decoded decoded;
    std::string why;
    if (!Decode(mapped.Bytes(), decoded, why)) return false;
    // The empty office list is a filler: the area stamps alone are compared, so changed offices do
    // not spoil the area tables.
    const Stamps mine = StampsOf(TStringList(), &areas);
    if (!decoded.stamps.hasAreas || decoded.stamps.areaBytes != mine.areaBytes ||
        decoded.stamps.areaHash != mine.areaHash) {
        return false;
    }
    const std::optional<std::string_view> section = decoded.Find(kAreasSection);
    return section && TakeSavedAreas(areas, *section);
}

}  // namespace placefile
