/*
 * Turns the files of a request into a new stored area list. Import hands listimport a planning
 * callback, in which areacodec checks the input and builds the new list, and Planned passes the
 * result on in listimport's terms. Planned also works out the table of retired city names, which
 * the callback from WriteNames writes once the list has been replaced. Both callbacks share one
 * NamesTable, a local of Import, so the table is filled during planning and read afterwards.
 */
#include "data/area/AreaImport.h"

#include <algorithm>

#include "data/area/AreaUpdate.h"
#include "data/area/FormerNames.h"
#include "data/import/ListImport.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/SafeReplace.h"

namespace areaimport {

namespace {

using listimport::ListInput;
using listimport::Named;
using listimport::Refusal;

// Gives back false so that a planning callback can refuse in a single return statement.
bool Refuse(Refusal& refusal, std::string file, const areacodec::Error& error) {
    areacodec::Error words = error;
    words.line = 0;  // the refusal names the line itself
    // The line comes from `error`, as the one in `words` is 0 by now.
    refusal = Refusal{listimport::Problem::areaList, std::move(file), error.line,
                      areacodec::DescribeEn(words), areacodec::DescribeJa(words)};
    return false;
}

// The summary the road shows and asks with.
listimport::Summary Told(const areacodec::Plan& plan) {
    listimport::Summary s;
    s.areas = true;
    s.before = plan.summary.before;
    s.after = plan.summary.after;
    s.added = plan.summary.added;
    s.removed = plan.summary.removed;
    for (const std::string& p : plan.summary.prefectures) {
        // Prefecture names are UTF-8 in the area plan but CP932 in the summary handed on.
        s.prefectures.push_back(platform::Utf8ToCp932(p));
    }
    s.notInList = plan.summary.notInList;
    s.unchanged = plan.unchanged;
    s.reordered = plan.summary.reordered;
    return s;
}

// The table of retired names as it stands beside the list read now, with those the new list
// retires added.
struct NamesTable {
    std::string before;
    std::string after;
};

bool Planned(areacodec::Plan& area, const ListInput* current, listimport::Plan& plan,
             NamesTable& names) {
    plan.summary = Told(area);
    // `area` gives up its list here, so the code below reads the new list from `plan.list`.
    plan.list = std::move(area.list);
    // Drops what an earlier call may have left. With both texts empty after the early return
    // below, WriteNames has nothing to write.
    names = {};
    if (current == nullptr || plan.summary.unchanged) return true;
    std::vector<formernames::Name> retired = formernames::Retired(current->bytes, plan.list);
    // One byte more than the limit is asked for, so that the size tells a table of exactly 1048576
    // bytes, which is taken, from a longer one, which is passed over.
    const std::optional<std::string> table =
        platform::ReadFileHead(formernames::BesideList(current->path), formernames::kMaxBytes + 1);
    if (table && table->size() <= formernames::kMaxBytes) {
        names.before = *table;
        // Earlier entries are simply appended, since Write sorts them all and drops doubles.
        for (formernames::Name& n : formernames::Parse(*table)) retired.push_back(std::move(n));
    }
    names.after = formernames::Write(std::move(retired));
    return true;
}

// Written under the lock that replaced the list, as the list is: whole or not at all.
listimport::AfterReplaced WriteNames(const NamesTable& names) {
    // `names` is held by reference because this callback is made before planning has filled the
    // table. The NamesTable has to outlive the callback.
    return [&names](listimport::ImportOutcome& outcome) {
        const std::string path = outcome.folder + "/" + formernames::kFileName;
        // A table read from beside an installed list goes to the user's own folder too.
        if (names.after.empty() || (names.after == names.before && platform::PathExists(path))) {
            return;
        }
        std::string problem;
        if (!platform::ReplaceFile(path, names.after, problem)) {
            // The list is already replaced at this point, so a table that could not be written is
            // noted in the outcome and does not undo the import.
            outcome.formerNamesProblem = path + ": " + problem;
        }
    };
}

}  // namespace

bool IsAreaInput(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        ListInput input;
        Refusal ignored;
        if (!listimport::ReadInput(path, input, ignored)) continue;
        if (!listimport::HoldsRecords(input.bytes)) continue;
        // The first file with a record decides alone. Given an empty file and then a readable one
        // with records, the second decides and the names are not consulted.
        return areacodec::LooksLikeAreaList(input.bytes);
    }
    // No record tells: Japan Post's names for the area list's files do.
    return std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
        return areacodec::IsAreaFileName(listimport::InputName(path));
    });
}

listimport::ImportOutcome Import(const listimport::ImportRequest& request,
                                 listimport::ImportDialog& dialog) {
    const std::vector<std::string>& files = request.files;
    NamesTable names;
    // A single file is a whole list; any other number goes to ReplaceWithChanges below.
    if (files.size() == 1) {
        ListInput input;
        return listimport::ReplaceList(
            request, kFileName,
            [&](const ListInput* current, listimport::Plan& plan, Refusal& refused) {
                // Read under the lock too: a file given while another run writes it is read whole.
                if (!listimport::ReadInput(files[0], input, refused)) return false;
                areacodec::Plan area;
                areacodec::Error error;
                // With no stored list the new one is compared with empty text, so a first import
                // needs no road of its own.
                if (!areacodec::PlanImport(input.bytes, current ? current->bytes : "", area,
                                           error)) {
                    return Refuse(refused, Named(input), error);
                }
                return Planned(area, current, plan, names);
            },
            dialog, WriteNames(names));
    }
    return listimport::ReplaceWithChanges(
        request, kFileName, areacodec::ChangeKindOf,
        [&names](const ListInput& addedInput, const ListInput& removedInput,
                 const ListInput* current, listimport::Plan& plan, Refusal& refused) {
            if (current == nullptr) {
                refused = Refusal{listimport::Problem::areaList, kFileName, 0,
                                  "there is no area list yet; import the whole list "
                                  "(ken_all.zip or utf_ken_all.zip) first",
                                  "地域の一覧がまだありません。先に全件のファイル（ken_all.zip "
                                  "または utf_ken_all.zip）を読み込んでください。"};
                return false;
            }
            areacodec::Plan area;
            areacodec::Error error;
            int which = 0;
            if (!areacodec::PlanUpdate(addedInput.bytes, removedInput.bytes, current->bytes, area,
                                       error, which)) {
                // PlanUpdate sets `which` to 0 for the added file, 1 for the removed one and -1
                // for the stored list, which is named by its path.
                return Refuse(refused,
                              which == 0   ? Named(addedInput)
                              : which == 1 ? Named(removedInput)
                                           : current->path,
                              error);
            }
            return Planned(area, current, plan, names);
        },
        dialog, WriteNames(names));
}

}  // namespace areaimport
