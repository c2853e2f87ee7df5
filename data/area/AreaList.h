#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/area/AreaCodec.h"
#include "data/area/FormerNames.h"
#include "platform/MappedFile.h"

// The stored area list (utf_ken_all.csv) in memory, for lookups by code and for the search.
// Lines that are not records of the stored form are passed over.
class AreaList {
  public:
    // Reads the file; false with the reason (UTF-8) when it cannot be read.
    bool Load(const std::string& path, std::string& error);
    // Takes the bytes of a stored list.
    void Assign(std::string bytes);
    // Reads the file's bytes only; Index or TakeIndex makes it usable. With `keepMapped` the list
    // reads the file in place for its whole life: for short runs, as a file cut short under a
    // mapping takes the process down.
    bool LoadBytes(const std::string& path, std::string& error, bool keepMapped = false);
    void Index();
    // Where each record lies and the code order, as Indexing() gave them for these very bytes;
    // false, and nothing taken, when they cannot be theirs.
    struct Indexing {
        std::vector<uint32_t> starts, lengths, codes, byCode;
    };
    Indexing Indexed() const { return {starts_, lengths_, codes_, byCode_}; }
    bool TakeIndex(Indexing indexing);
    std::string_view Text() const { return bytes_; }
    // The file the bytes were read from, as it was then; null for bytes given.
    const platform::FileIdentity* FileRead() const { return read_ ? &*read_ : nullptr; }

    std::size_t Size() const { return starts_.size(); }
    // The record's stored line.
    std::string_view Record(std::size_t i) const { return bytes_.substr(starts_[i], lengths_[i]); }
    // Calls `take(i, fields)` for every record in list order; the fields live until the next call.
    template <class Take>
    void EachRecord(Take take) const {
        areacodec::LineSplitter splitter;
        areacodec::FieldViews fields;
        std::size_t count = 0;
        for (std::size_t i = 0; i < Size(); ++i) {
            if (splitter.Split(Record(i), fields, count)) take(i, fields);
        }
    }
    // The records carrying the code (seven ASCII digits), in list order.
    std::span<const uint32_t> WithCode(std::string_view code) const;

    // The record's answer to a lookup by code: CODE, PREFECTURE, CITY, TOWN and TOWN READING as
    // stored, separated by tabs.
    std::string CodeLine(std::size_t i) const;
    // The record's address as a user reads it: prefecture, city and displayed town together.
    std::string Address(std::size_t i) const;
    // The lines of every record carrying the code joined by CR LF; empty when there is none.
    std::string CodeAnswer(std::string_view code) const;

    // The stored bytes' size, for the index's budget.
    std::size_t Bytes() const { return bytes_.size(); }

    // The city names imports have retired, from the table beside the list.
    const std::vector<formernames::Name>& FormerNames() const { return formerNames_; }
    void SetFormerNames(std::vector<formernames::Name> names) { formerNames_ = std::move(names); }

  private:
    // The bytes given, or the file mapped; `bytes_` sees them.
    std::shared_ptr<const void> held_;
    std::optional<platform::FileIdentity> read_;
    std::string_view bytes_;
    std::vector<uint32_t> starts_;
    std::vector<uint32_t> lengths_;
    // Record indices ordered by code; codes_[k] is the code of byCode_[k].
    std::vector<uint32_t> codes_;
    std::vector<uint32_t> byCode_;
    std::vector<formernames::Name> formerNames_;
};

// Whether there is an area list at a path, and whether it can be read; each front end words the
// outcome itself.
struct AreaListOpening {
    enum class Outcome { opened, missing, unreadable };
    Outcome outcome = Outcome::missing;
    std::shared_ptr<AreaList> list;  // opened
    std::string reason;              // unreadable: why, UTF-8
};
// An empty path is a missing list. The table of retired names beside it is read too; one that
// cannot be read is none. Without `index` the list opened holds its bytes only; see LoadBytes for
// `keepMapped`.
AreaListOpening OpenAreaList(const std::string& path, bool index = true, bool keepMapped = false);
