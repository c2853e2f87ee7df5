#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/import/ListImport.h"
#include "platform/SafeReplace.h"
#include "platform/System.h"

// Replacing a list of the program, the same way for the window and the query tool: read the
// user's files, check them, work out what changes against the list as it is at that moment,
// ask, replace with a backup, and say what became of it. Only the asking and the showing are
// the caller's (and, for the window, reading the new list again).
namespace listimport {

// How a run asks its user. The window shows boxes; the tool answers from its command line.
class ImportDialog {
  public:
    virtual ~ImportDialog() = default;
    // Two change files: which one holds the added records (0 or 1). `byNames` is what their names
    // tell (-1: nothing). nullopt stops the run before anything is read.
    virtual std::optional<int> ChooseAdded(const std::string& first, const std::string& second,
                                           int byNames) = 0;
    // What the new list changes; true to replace the list.
    virtual bool Confirm(const Summary& summary) = 0;
};

enum class ImportStatus {
    replaced,
    unchanged,    // the new list is the current one: nothing written
    stopped,      // the user stopped it before anything was read
    declined,     // the user said no to the summary
    wrongUse,     // neither one whole list nor two change files
    badPlace,     // no folder of the user's own to write the list in: `problem` or `badFile`
                  // says why
    busy,         // another process holds the list: `holder` says which
    refused,      // bad input: `refusal`
    writeFailed,  // `problem` names the step and the system's reason; the list is unchanged
};

// Who holds a list that a run could not take.
enum class Holder { window, import };

struct ImportOutcome {
    ImportStatus status = ImportStatus::stopped;
    Refusal refusal;
    std::string problem;  // UTF-8
    Holder holder = Holder::window;
    std::string folder;  // the folder that holds the list (or could not be used)
    // A list in that folder that is not the user's own alone (badPlace), and why: an errno value
    // as platform::ProgramPlaces::ownFileError gives it.
    std::string badFile;
    int fileError = 0;
    std::string list;  // the list file written, or that would have been
    Summary summary;
    platform::ReplaceReport backup;
    // Why the about file beside a replaced office list still describes the one before (UTF-8);
    // empty when it describes the new one, or there is no about file to keep up to date.
    std::string aboutProblem;
    // Why the table of city names a replaced area list retired (beside it) could not be written
    // (UTF-8); empty when it was, or had nothing to add.
    std::string formerNamesProblem;
};

// What a run is asked to do, and by whom.
struct ImportRequest {
    std::string programFolder;
    // The window holds its working folder for its whole life; the tool must not find it held.
    bool fromWindow = false;
    // A portable folder given by hand (the tool's --data) is never taken as installed.
    bool portableOnly = false;
    // One whole list (zip or CSV), or two change files (added and removed records).
    std::vector<std::string> files;
    // Tests only: see platform::ReplaceHook.
    platform::ReplaceHook hook;
    // Tests only: called once the list is held, before it is read.
    std::function<void()> whileHeld;
};

// The new content of a list, from the list as it is when the run holds it: `current` is null
// when there is none (or it is no regular file).
using Planner = std::function<bool(const ListInput* current, Plan& plan, Refusal& refusal)>;

// Called once the list is replaced, while the run still holds it.
using AfterReplaced = std::function<void(ImportOutcome& outcome)>;

// The safe road for any list kept beside the office list: `fileName` in the list's folder.
ImportOutcome ReplaceList(const ImportRequest& request, const std::string& fileName,
                          const Planner& planner, ImportDialog& dialog,
                          const AfterReplaced& afterReplaced = {});

// What a change file's name says it holds, by the rule of one list.
using ChangeKindRule = ChangeKind (*)(const std::string& name);

// The new content of a list from a month's changes, read whole, and the list as it is when the
// run holds it (null when there is none).
using ChangesPlanner = std::function<bool(const ListInput& added, const ListInput& removed,
                                          const ListInput* current, Plan& plan, Refusal& refusal)>;

// A month's changes to the list `fileName`: one file of added records and one of removed ones.
// Two files of the same kind by their names, or holding the same bytes, are refused before
// anything is asked. Which one holds the added records is told by their names, else asked.
ImportOutcome ReplaceWithChanges(const ImportRequest& request, const std::string& fileName,
                                 ChangeKindRule kindOf, const ChangesPlanner& planner,
                                 ImportDialog& dialog, const AfterReplaced& afterReplaced = {});

// The office list (JIGYOSYO.CSV): a whole new list, or a month's changes. The about file
// beside the list it writes (the user's own copy of the program's, for an installed copy) then
// describes the new list.
ImportOutcome ImportOfficeList(const ImportRequest& request, ImportDialog& dialog);

// The database description of an imported office list (UTF-8):
// 事業所の個別郵便番号データ（22,245件、2026年6月5日に読み込み）.
std::string ListDescription(std::size_t offices, const platform::LocalDate& imported);

// Makes the about file in `folder` describe the office list there with `description` (UTF-8),
// starting from that file, else from the program's own (`programAbout`). Returns why it could
// not (UTF-8), or nothing.
std::string DescribeListInAbout(const std::string& folder, const std::string& programAbout,
                                const std::string& description);

// The parts of an outcome that are the same wherever it is shown: why the list could not be
// held or written, and what became of the previous list.
std::string BusyJa(const ImportOutcome& outcome);
std::string BusyEn(const ImportOutcome& outcome);
std::string BadPlaceJa(const ImportOutcome& outcome);
std::string BadPlaceEn(const ImportOutcome& outcome);
std::string BackupJa(const ImportOutcome& outcome);
std::string BackupEn(const ImportOutcome& outcome);

}  // namespace listimport
