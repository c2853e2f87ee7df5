// Command-line front end over the postal data engine, for scripts and for checking whole lists.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Places.h"
#include "platform/System.h"
#include "tools/QueryModuleClient.h"
#include "tools/QuerySession.h"
#include "tools/ShownText.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    using namespace query_tool;
    platform::TApplication app;
    app.SetTitle(std::string(kTitle));
    bool folderByHand = false;
    if (!args.empty() && args[0] == "--data") {
        if (args.size() < 2) {
            PrintUsage();
            return kBadUse;
        }
        app.SetExeName(args[1] + "/sorvinda-query");
        args.erase(args.begin(), args.begin() + 2);
        folderByHand = true;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        PrintUsage();
        return args.empty() ? kBadUse : 0;
    }
    const std::string verb = args[0];
    // A folder named by hand must hold a program or a list: a mistyped one must not lead to the
    // user's own list.
    if (folderByHand) {
        const std::string folder = platform::FolderOf(app.ExeName());
        std::error_code ignored;
        if (!std::filesystem::is_directory(folder, ignored) ||
            !(std::filesystem::exists(folder + "/data/JIGYOSYO.CSV", ignored) ||
              std::filesystem::exists(folder + "/Sorvinda", ignored))) {
            WriteError("sorvinda-query: '" + shown_text::Message(folder, 160) +
                       "' is no folder holding the program or its list (data/JIGYOSYO.CSV)\n");
            return kBadUse;
        }
    }
    const Verb* command = FindVerb(verb);
    if (command != nullptr && command->kind == Verb::Kind::listCommand) {
        return RunListCommandInModule(platform::FolderOf(app.ExeName()), args);
    }
    if (command == nullptr ||
        (command->kind == Verb::Kind::whole && !command->Takes(args.size() - 1))) {
        WriteError("sorvinda-query: unknown command or wrong number of arguments: '" +
                   shown_text::Value(verb) + "'\n");
        PrintUsage();
        return kBadUse;
    }
    const std::string programFolder = platform::FolderOf(app.ExeName());
    // An installed copy reaches its data folder through a link.
    std::error_code ignored;
    if (!std::filesystem::is_directory(programFolder + "/data", ignored)) {
        WriteError("sorvinda-query: no data folder in '" + shown_text::Message(programFolder, 160) +
                   "'\n");
        return kBadUse;
    }
    // Only the folder that holds the tool itself may be an installed copy.
    const platform::ProgramPlaces places = platform::ResolvePlaces(
        programFolder, !platform::SameFolder(programFolder, platform::ExecutableFolder()));
    if (places.installed && places.ownListFolderError != 0) {
        WriteError("sorvinda-query: cannot use the folder '" +
                   shown_text::Message(platform::FolderOf(places.ownList), 160) +
                   "': " + platform::SystemErrorText(places.ownListFolderError) + "\n");
        return kBadUse;
    }
    // A lookup of areas alone needs neither the office list nor its prefecture files.
    if (!command->needsOffices) return AnswerAreas(args, platform::AreaListOf(places));
    // Prefecture files of our own, never those of a window or of another query, and a folder
    // we may write to even when the program's is read-only. Made before any thread starts.
    platform::PrivateTemporaryFolder work("sorvinda-query-");
    if (work.Path().empty()) {
        WriteError("sorvinda-query: no private temporary folder: " +
                   platform::SystemErrorText(work.Error()) + "\n");
        return kEngineFailure;
    }

    return AnswerFromOffices(*command, args,
                             DataPlaces{places.sourceList, work.Path() + "/prefectures"},
                             platform::AreaListOf(places), work);
}
