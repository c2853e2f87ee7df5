#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "data/office/AnsiText.h"
#include "data/office/OfficeCodec.h"
#include "data/office/TStringList.h"
#include "data/search/NameSearch.h"
#include "data/search/PlaceIndex.h"

// The offices of the index of both lists, in the office list's order, matched on their own
// name, reading and address only: the readings an area lends an office's address find it in the
// search of places, never by name. Office i is the i-th office of the list.
class OfficeNames {
  public:
    explicit OfficeNames(std::shared_ptr<const PlaceIndex> places);
    // The offices of a list alone.
    explicit OfficeNames(TStringList source);

    std::size_t Size() const { return places_.size(); }
    OfficeFields At(std::size_t office) const { return index_->OfficeAt(places_[office]); }
    // The line of the list an office came from.
    int LineOf(std::size_t office) const { return static_cast<int>(lines_[office]); }

    // The offices every term matches, in list order. An empty query has no hits.
    std::vector<uint32_t> Find(const NameQuery& query) const;

  private:
    static constexpr uint32_t kNoOffice = UINT32_MAX;

    std::shared_ptr<const PlaceIndex> index_;
    std::vector<uint32_t> places_;    // per office, its place in the index
    std::vector<uint32_t> lines_;     // per office, its line, ascending
    std::vector<uint32_t> ordinals_;  // per place, its office or kNoOffice
};

// The hits of a query, one per line as code, prefecture, city and entry separated by tabs,
// CR LF between lines; the no-match text when there is none. Throws BadNameQuery.
AnsiString NameSearchResult(const OfficeNames& offices, std::string_view utf8Query);
