#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/address/AddressCsv.h"
#include "data/address/AddressText.h"

// Places a written address among the area list's towns (and, given a name, the offices) and
// says whether the postal code given with it is right.
namespace savedbytes {
class Reader;
}

namespace addresscheck {

// One record of the area list, as UTF-8: the code's seven digits, and the town as shown
// (placeholders already made empty).
struct AreaEntry {
    std::string_view code;
    std::string_view prefecture;
    std::string_view city;
    std::string_view town;
    // The town as the list writes it, when it says more than the town shown (「…の次に番地が
    // くる場合」 is shown empty, like the city's default).
    std::string_view listTown = {};
    // Its number in the list, handed back by AreaRecordOf.
    uint32_t record = UINT32_MAX;
};

// One office of the office list, as UTF-8. Its town may be followed by its block.
struct OfficeEntry {
    std::string_view code;
    std::string_view prefecture;
    std::string_view city;
    std::string_view town;
    std::string_view name;
};

enum class Verdict { match, assigned, mismatch, several, none, uncertain };
inline constexpr int kVerdicts = 6;
// 一致, 付与, 不一致, 候補複数, 該当なし, 要確認
const char* VerdictName(Verdict verdict);

enum class Kind { none, area, office };

struct Result {
    Verdict verdict = Verdict::none;
    std::string code;  // seven digits, or empty
    Kind kind = Kind::none;
    std::vector<std::string> candidates;  // seven digits each, when there is more than one
    // The prefecture, city and town of the record the row was placed on, as the list writes
    // them; empty when it was placed nowhere.
    std::string placedAt;
    // The address cut where the record places it, when asked for: prefecture, city and town as
    // the list writes them, and the rest as written.
    std::vector<std::string> split;
};

// The columns a result adds to its row.
addresscsv::Added Columns(const Result& result);

class AddressPlacer {
  public:
    // Takes what it needs from the entries; they need not outlive it.
    AddressPlacer(const std::vector<AreaEntry>& areas, const std::vector<OfficeEntry>& offices);
    // The same one entry at a time: every area, then every office, then Finish.
    AddressPlacer() = default;
    void AddArea(const AreaEntry& area);
    void AddOffice(const OfficeEntry& office);
    // A city name the list has retired while its towns live on under `present`; `town` empty
    // for the city's default. Read with those of the table shipped with the program.
    void AddFormerName(std::string_view prefecture, std::string_view city, std::string_view town,
                       std::string_view present);
    void Finish();

    // The tables made, for a file to hold beside the lists, and a placer read back from them.
    // FromSaved throws savedbytes::BadSavedBytes when the bytes cannot be such tables.
    std::string Saved() const;
    // `saved` keeps the bytes alive for the placer's life; towns are read from them as needed.
    static AddressPlacer FromSaved(std::string_view bytes,
                                   std::shared_ptr<const void> saved = nullptr);

    // The codes an address (UTF-8) has: area codes in list order, or the office codes of the
    // offices of that name at that place.
    struct Placed {
        std::vector<uint32_t> codes;
        Kind kind = Kind::none;
        std::vector<uint32_t> areaCodes;  // the address's area codes, whatever the kind
        uint32_t city = UINT32_MAX;       // where the address was placed
        std::string town;                 // the town found there, normalised; may be empty
        // The town was not read: the code is the city's for a town it does not list.
        bool uncertain = false;
        // Where the area codes came from: one record of the city's, or none.
        uint32_t record = UINT32_MAX;
        uint32_t office = UINT32_MAX;     // the office when one gave the code
        size_t cityEnd = 0, townEnd = 0;  // bytes of the normalised address
    };
    Placed Place(std::string_view address, std::string_view name = {}) const;

    // The area record (its AreaEntry::record) an address reads as: a town of the list, or the
    // city's lots, to which the check gives one area code for sure; UINT32_MAX for anything
    // else (no town read, the city's default, several codes, an office).
    uint32_t AreaRecordOf(std::string_view address) const;

    // With `split`, the result says where the address is cut.
    Result Check(std::string_view address, std::string_view code, std::string_view name,
                 bool split = false) const;

  private:
    struct TownRecord {
        addresstext::Town town;
        uint32_t code;
        std::string shown;  // as the list writes it
        // Under a city's former name: the city that has the town now.
        uint32_t presentCity = UINT32_MAX;
        uint32_t listRecord = UINT32_MAX;
    };
    struct City {
        std::string name;
        std::string shownPrefecture, shownCity;
        std::string shortName;  // without its 郡 part, when that leaves it unique; else empty
        uint32_t prefecture;
        // Read from saved tables at the city's first use (TownsOf): a check of a few rows reads
        // the towns of a few cities.
        mutable std::vector<TownRecord> towns;
        // The records whose town starts with a character, by that character's bytes; and those
        // without a town.
        mutable std::unordered_map<uint32_t, std::vector<uint32_t>> byFirst;
        mutable std::vector<uint32_t> nameless;
        std::string_view savedTowns = {};
        const std::vector<uint32_t>& Starting(std::string_view text) const;
    };
    // Its texts lie in officeTexts_ or in the saved tables: a check reads tens of thousands of
    // offices at its start, and a string each would be most of that start.
    struct Office {
        uint32_t city;
        std::string_view town;  // normalised, with the block when the list joins them
        uint32_t code;
        std::string_view shownTown;
        std::string_view key;  // the name without its legal form, owner or prefecture
    };
    // What the records of a city give for the rest of an address after the city.
    struct TownReading {
        std::vector<uint32_t> codes;
        uint32_t record = UINT32_MAX;  // the one record, when one was picked
        std::string townBase;          // normalised
        size_t used = 0;               // bytes of the rest read as the town
        bool uncertain = false;
    };

    // The prefecture and city an address starts with; false when it cannot be told.
    bool FindCity(std::string_view address, uint32_t& city, size_t& used) const;
    // Whether an office is where an address was placed: in its city, and in its town when one
    // was found.
    static bool At(const Office& office, const Placed& placed);
    // Whether an office at the placed address carries the code.
    bool OfficeAt(const Placed& placed, uint32_t code) const;
    TownReading AreaCodes(const City& city, std::string_view rest) const;
    // The records of one town, given what follows its name.
    void TownCodes(const City& city, std::string_view streets, std::string_view after,
                   TownReading& reading) const;

    uint32_t CityOf(std::string_view prefecture, std::string_view city, bool add);
    // A city's towns by their first character, once every town is in.
    static void IndexTowns(const City& city);
    // The city with its towns, read from the saved tables at its first use.
    const City& TownsOf(uint32_t city) const;
    // The cities the list has retired, each with the towns that live on under another name.
    void AddFormerNames();
    // The city as the list writes it now, for a record of a city.
    const std::string& ShownCity(const City& city, const TownRecord& record) const;

    struct FormerName {
        std::string prefecture, city, town, present;
    };
    std::vector<FormerName> formerNames_;  // besides the shipped table

    std::unordered_map<std::string, uint32_t> prefectureIndex_;
    std::unordered_map<std::string, uint32_t> cityIndex_;  // prefecture index, LF, city
    std::string lastPrefecture_, lastCity_;
    uint32_t lastCityIndex_ = UINT32_MAX;
    std::vector<std::string> prefectures_;
    std::vector<City> cities_;
    // The cities whose name or short name starts with a character, by that character's bytes,
    // in list order: a row looks at these, not at every city.
    std::unordered_map<uint32_t, std::vector<uint32_t>> citiesByFirst_;
    void IndexCities();
    // Saved tables: what they lie in, and whether each city's towns were read yet.
    std::shared_ptr<const void> saved_;
    std::unique_ptr<std::once_flag[]> townsRead_;
    // Index into offices_; read from saved tables at the first check with a name.
    mutable std::unordered_map<std::string, std::vector<uint32_t>> officesByName_;
    std::string_view savedNames_;
    std::unique_ptr<std::once_flag> namesRead_;
    const std::unordered_map<std::string, std::vector<uint32_t>>& OfficesByName() const;
    std::vector<Office> offices_;
    std::deque<std::string> officeTexts_;  // for offices added, not read from saved tables
    // Indexes into offices_ ordered by code, and by city; list order within each.
    std::vector<uint32_t> officesByCode_;
    std::vector<uint32_t> officesByCity_;
    // The offices whose member (code or city) is the value, from an order above.
    template <auto Member>
    std::span<const uint32_t> OfficesWith(const std::vector<uint32_t>& order, uint32_t value) const;
    template <auto Member>
    std::vector<uint32_t> OfficeOrder() const;
    template <auto Member>
    std::vector<uint32_t> SavedOfficeOrder(savedbytes::Reader& r) const;
    // A name as offices are told apart when written with their legal form, owner or prefecture
    // (医療法人豊田会　刈谷豊田総合病院, 静岡県立富士東高等学校): without them.
    std::string OfficeKey(std::string_view name) const;
    // The codes of the offices at the place whose name, so read, is the given one's.
    std::vector<uint32_t> OfficesByKey(const Placed& placed, std::string_view name,
                                       uint32_t& office) const;
};

}  // namespace addresscheck
