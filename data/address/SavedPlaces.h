#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/address/AddressCheck.h"
#include "data/office/TStringList.h"

class AreaList;
class PlaceIndex;

// The index of both lists kept in a file beside the area list, so that a search or a check
// starts at the cost of reading it, not of making it. A file made from other lists (changed by
// hand since), of another version, or damaged is never used: the index is made again and the
// file with it.
namespace savedplaces {

struct Request {
    TStringList offices;
    // The area list with its bytes read (OpenAreaList without indexing); null: offices alone.
    std::shared_ptr<AreaList> areas;
    std::string indexFile;  // empty: none read or written
    bool wantPlacer = false;
    // Without the search's index the file's other sections are left unread (a check).
    bool wantIndex = true;
    // The caller holds the lock of the file's folder; otherwise it is taken to write the file,
    // and the file is left as it is when someone else holds it.
    bool folderHeld = false;
};

struct Places {
    std::shared_ptr<const PlaceIndex> index;  // always when made, when asked for when read
    std::shared_ptr<const addresscheck::AddressPlacer> placer;  // when asked for
    // When not asked for: the placer read from the same file, or made from the index, for a
    // caller that learns only later whether it needs one (a search that reads as an address).
    std::function<std::shared_ptr<const addresscheck::AddressPlacer>()> placerLater;
    bool read = false;       // from the file
    bool written = false;    // made and put in the file
    std::string writeError;  // why a file could not be written, UTF-8
};

// The index of the lists, read from the file when it was made from these very lists, else
// made (and saved when the folder can be held).
Places Open(Request request);

// Makes the index of the lists and writes the file, replacing what is there; false with why.
bool Remake(Request request, std::string& error);

// Remake for the office list and the area list at these paths (either may be missing), the file
// beside the area list; for the writers of the lists, which hold that folder.
bool RemakeFor(const std::string& officeList, const std::string& areaList, std::string& error);

// RemakeFor the lists a program folder reads; true when there is no place for the file.
bool RemakeForProgram(const std::string& programFolder, bool portableOnly, std::string& error);

}  // namespace savedplaces
