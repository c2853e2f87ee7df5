#include "tools/ListCommands.h"

#include <cstdio>
#include <iostream>

#include "data/ListImport.h"
#include "data/area/AreaImport.h"
#include "platform/Places.h"
#include "platform/SafeReplace.h"
#include "platform/System.h"

namespace {

constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kWriteFailed = 2;

int Refuse(const std::string& message) {
    std::cerr << "sorvinda-query: " << message << "\n";
    return kRefused;
}

// The area list: the same files, told apart by their records, and the same safety.
int RunAreaCommand(const std::string& programFolder, const std::vector<std::string>& files,
                   bool import, bool yes) {
    if (!import && areaimport::AddedIndex(files[0], files[1]) == 1) {
        return Refuse("'" + files[0] + "' holds removed records (DEL) and '" + files[1] +
                      "' added ones (ADD); give the added records first");
    }
    const platform::ProgramPlaces places = platform::ResolvePlaces(programFolder);
    const std::string areaList = platform::AreaListOf(places);
    if (areaList.empty()) return Refuse("no folder of the user's own to keep the area list in");
    const platform::FolderLock lock(places.lockFolder);
    if (lock.HeldElsewhere()) {
        return Refuse("a window is running on '" + places.lockFolder +
                      "'; close it before replacing the list");
    }
    areacodec::Plan plan;
    areaimport::Refusal refusal;
    if (!areaimport::Plan(files, areaList, plan, refusal)) {
        return Refuse(refusal.en + "; the area list is unchanged");
    }
    std::cout << areacodec::SummaryEn(plan.summary) << std::flush;
    if (plan.unchanged) {
        std::cout << "the area list is already this one; nothing written\n";
        return kDone;
    }
    if (!yes) return Refuse("nothing changed; run again with --yes to replace the area list");
    std::string error;
    if (!platform::ReplaceFile(areaList, plan.list, error)) {
        std::cerr << "sorvinda-query: the area list is unchanged: " << error << "\n";
        return kWriteFailed;
    }
    std::cout << "replaced " << areaList << " (the previous list is kept as " << areaList
              << ".bak)\n";
    return kDone;
}

}  // namespace

int RunListCommand(const std::string& programFolder, const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool yes = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--yes") {
            yes = true;
        } else {
            files.push_back(args[i]);
        }
    }
    const bool import = args[0] == "import";
    if (files.size() != (import ? 1u : 2u)) {
        return Refuse(import ? "usage: import FILE [--yes]"
                             : "usage: update ADDED REMOVED [--yes]");
    }

    if (areaimport::IsAreaInput(files)) return RunAreaCommand(programFolder, files, import, yes);

    // Japan Post names the files; a pair given the wrong way round would put back what the
    // month took out.
    if (!import && listimport::AddedIndex(listimport::InputName(files[0]),
                                          listimport::InputName(files[1])) == 1) {
        return Refuse("'" + files[0] + "' holds removed records (JDEL) and '" + files[1] +
                      "' added ones (JADD); give the added records first");
    }

    const platform::ProgramPlaces places = platform::ResolvePlaces(programFolder);
    // A window running on this folder reads the list and owns its prefecture files.
    const platform::FolderLock lock(places.lockFolder);
    if (lock.HeldElsewhere()) {
        return Refuse("a window is running on '" + places.lockFolder +
                      "'; close it before replacing the list");
    }

    listimport::Plan plan;
    listimport::Refusal refusal;
    const bool planned =
        import ? listimport::PlanImport(files[0], places.sourceList, plan, refusal)
               : listimport::PlanUpdate(files[0], files[1], places.sourceList, plan, refusal);
    if (!planned) return Refuse(listimport::DescribeEn(refusal) + "; the list is unchanged");

    std::cout << listimport::SummaryEn(plan.summary) << std::flush;
    if (!yes) return Refuse("nothing changed; run again with --yes to replace the list");

    std::string error;
    if (!platform::ReplaceFile(places.ownList, plan.list, error)) {
        std::cerr << "sorvinda-query: the list is unchanged: " << error << "\n";
        return kWriteFailed;
    }
    std::cout << "replaced " << places.ownList << " (the previous list is kept as "
              << places.ownList << ".bak)\n";
    return kDone;
}
