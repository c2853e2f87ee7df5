#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/office/AnsiText.h"
#include "data/office/SearchProgram.h"
#include "platform/System.h"

// The query tool's verbs, and the sessions that answer its lookups, one at a time or a batch of
// them.
namespace query_tool {

inline constexpr int kBadUse = 1;
inline constexpr int kEngineFailure = 2;
inline constexpr std::string_view kTitle = "Sorvinda";

class Session;
struct Answer;

// What a verb takes and who answers it.
struct Verb {
    enum class Kind {
        lookup,       // answered by a session
        whole,        // works on the whole list: prefectures, prepare, batch
        listCommand,  // runs in the loadable part: import, update, check
    };
    std::string_view name;
    std::string_view arguments;  // as usage shows them
    std::string_view what;       // as usage shows it; LF goes on under it
    Kind kind;
    std::size_t fewest;  // arguments
    std::size_t most;
    bool needsOffices;  // the office list and its prefecture files
    bool needsModule;   // the loadable part
    bool typedWords;    // takes its arguments as typed (UTF-8), never in Shift-JIS
    // A lookup's answer to the words of its query.
    Answer (*answer)(Session&, const std::vector<std::string>& query,
                     const std::vector<AnsiString>& args);

    bool Takes(std::size_t count) const;
};

// In the order usage lists them.
std::span<const Verb> Verbs();
const Verb* FindVerb(std::string_view name);

// Messages go to stderr whole, whatever bytes they hold.
void WriteError(const std::string& text);
void PrintUsage();

// A lookup of areas alone (the words start with the verb); gives the exit code.
int AnswerAreas(const std::vector<std::string>& args, const std::string& areaPath);
// Builds the prefecture files of the list in `data` and answers the verb; gives the exit code.
int AnswerFromOffices(const Verb& verb, const std::vector<std::string>& args,
                      const DataPlaces& data, const std::string& areaPath,
                      platform::PrivateTemporaryFolder& work);

}  // namespace query_tool
