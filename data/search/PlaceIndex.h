#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/area/AreaList.h"
#include "data/office/TStringList.h"
#include "data/search/NameSearch.h"

// Both of Japan Post's lists in one search: every area and every office, matched on what the
// user knows. Places are held in code order, areas before offices within a code, then in their
// list's order, so hits come out in that order. Not copyable: hold it by pointer.
class PlaceIndex {
  public:
    enum class Kind : uint8_t { area, office };
    static constexpr std::string_view kAreaKind = "地域";
    static constexpr std::string_view kOfficeKind = "事業所";

    // What a hit shows, UTF-8. `place` is the displayed town of an area, the entry (town and
    // block, U+3000, name) of an office.
    struct Place {
        Kind kind = Kind::area;
        std::string code;
        std::string prefecture;
        std::string city;
        std::string place;
        // The reading of what `place` names: the displayed town's for an area, the name's (as the
        // list writes it) for an office.
        std::string reading;
    };

    // `offices`: the office list's lines (Ansi); lines that are not offices with a code of seven
    // digits are left out. `areas` may be null: offices alone.
    PlaceIndex(TStringList offices, std::shared_ptr<const AreaList> areas);
    // The index as Saved() wrote it for these same lists, read in place: `saved` holds the bytes
    // `section` lies in for as long as the index lives. Throws std::runtime_error, `offices`
    // left as they were, when the section cannot belong to these lists.
    PlaceIndex(TStringList&& offices, std::shared_ptr<const AreaList> areas,
               std::shared_ptr<const void> saved, std::string_view section);
    PlaceIndex(const PlaceIndex&) = delete;
    PlaceIndex& operator=(const PlaceIndex&) = delete;

    std::size_t Size() const { return tagged_.size(); }
    Kind KindOf(std::size_t place) const {
        return (tagged_[place] & kOfficeTag) != 0 ? Kind::office : Kind::area;
    }
    // The record of the area list, or the line of the office list, a place came from.
    uint32_t ListIndex(std::size_t place) const { return tagged_[place] & ~kOfficeTag; }
    Place At(std::size_t place) const;
    // An office's fields as the office list holds them (Ansi).
    OfficeFields OfficeAt(std::size_t place) const;
    const AreaList* Areas() const { return areas_.get(); }
    bool HasAreas() const { return areas_ != nullptr && areas_->Size() != 0; }
    // An area's address block: 〒NNN-NNNN, LF, prefecture, city and displayed town.
    std::string AddressBlock(std::size_t place) const;

    // The places every term matches, in the order above. An empty query has no hits.
    std::vector<uint32_t> Find(const NameQuery& query) const;

    // A place's normalised texts, each ended by LF: for an office its name, its reading and its
    // address, then the readings of its address the area list lends it.
    std::string_view TextOf(std::size_t place) const {
        return haystack_.substr(starts_[place], starts_[place + 1] - starts_[place]);
    }

    // Bytes held, the lists' own copies included.
    std::size_t Bytes() const;

    // The search's tables, for a file to hold beside the lists.
    std::string Saved() const;

  private:
    static constexpr uint32_t kOfficeTag = 0x80000000u;

    TStringList offices_;
    std::shared_ptr<const AreaList> areas_;
    // Built here, or read from a file and kept alive by `saved_`; the views below see one.
    std::vector<uint32_t> ownTagged_, ownCodes_, ownStarts_;
    std::string ownHaystack_;
    std::shared_ptr<const void> saved_;

    std::span<const uint32_t> tagged_;  // per place: list index, with kOfficeTag for an office
    std::span<const uint32_t> codes_;   // per place: its code as a number, ascending
    // Per place: its normalised texts, each ended by LF; place i spans starts_[i] to
    // starts_[i + 1].
    std::string_view haystack_;
    std::span<const uint32_t> starts_;
};

// The hits of a query over both lists, one per line as KIND, CODE, PREFECTURE, CITY and PLACE
// separated by tabs, CR LF between lines; the no-match text when there is none. UTF-8.
std::string PlaceSearchResult(const PlaceIndex& index, std::string_view utf8Query);
// The same lines for hits found otherwise.
std::string PlaceHitLines(const PlaceIndex& index, const std::vector<uint32_t>& hits);
