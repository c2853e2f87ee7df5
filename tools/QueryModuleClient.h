#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/office/AnsiText.h"
#include "platform/Module.h"
#include "tools/QueryModule.h"

// The tool's side of the library that answers name queries and replaces the list, found
// beside the tool's real executable and loaded at the first verb that needs it.
class QueryModuleClient {
  public:
    struct NameAnswer {
        enum Kind { found, badQuery, failed } kind;
        std::string text;  // found: Ansi result; otherwise the reason, UTF-8
    };

    QueryModuleClient();
    ~QueryModuleClient();
    QueryModuleClient(const QueryModuleClient&) = delete;
    QueryModuleClient& operator=(const QueryModuleClient&) = delete;

    // Why the library cannot be used; empty when it can.
    const std::string& Error() const { return error_; }

    // The index of both lists below is made at the first name query or search and serves both:
    // the offices of `sourceText` (Ansi) and the area list at `areaPath` (none when missing).
    // A name query over the offices; the found text is Ansi.
    NameAnswer Name(std::string_view sourceText, const std::string& areaPath,
                    std::string_view utf8Query);
    // A search of both lists; the found text is UTF-8.
    NameAnswer Search(std::string_view sourceText, const std::string& areaPath,
                      std::string_view utf8Query);
    // import, update or check (args start with the verb); the exit code.
    int ListCommand(const std::string& programFolder, const std::vector<std::string>& args);

  private:
    explicit QueryModuleClient(const std::string& path);
    template <class Fn>
    Fn Find(const char* name);
    // Makes the index when there is none yet; false with why when it cannot be made.
    bool MakePlaces(std::string_view sourceText, const std::string& areaPath, std::string& why);

    platform::LoadedModule module_;
    std::string error_;
    SorvindaNameQueryFn query_ = nullptr;
    SorvindaBytesFreeFn freeBytes_ = nullptr;
    SorvindaListCommandFn listCommand_ = nullptr;
    SorvindaPlaceIndexMakeFn makePlaces_ = nullptr;
    SorvindaPlaceIndexFreeFn freePlaces_ = nullptr;
    SorvindaPlaceQueryFn queryPlaces_ = nullptr;
    SorvindaPlaceIndex* places_ = nullptr;
    std::string unreadableAreas_;  // why the area list could not be read: offices alone
};

// Runs import, update or check through the library; a library that cannot be loaded is told on
// stderr and gives exit code 2.
int RunListCommandInModule(const std::string& programFolder, const std::vector<std::string>& args);
