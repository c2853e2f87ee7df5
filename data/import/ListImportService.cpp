/*
 * Replaces a postal-code list in the user's own folder with a newly planned one, from a whole list
 * or a month's pair of change files, and words the outcome for people. ImportOfficeList picks the
 * route; both end in ReplaceList, which finds the folders, takes the locks, reads the current
 * list, lets a planner work out the new one, asks the dialog and only then writes. An
 * ImportOutcome is filled along the way, and the text functions at the end read which of its
 * fields are set, so each early return must leave them matching its status.
 */
#include "data/import/ListImportService.h"

#include <optional>
#include <utility>

#include "data/import/AboutFile.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Places.h"
#include "platform/SafeReplace.h"
#include "platform/System.h"

namespace listimport {

namespace {

// Stamps the status on an outcome as the last step before returning it. Callers that have gathered
// nothing yet leave the second argument out and get an otherwise empty outcome.
ImportOutcome With(ImportStatus status, ImportOutcome outcome = {}) {
    outcome.status = status;
    return outcome;
}

// Text after the last slash: "/a/b.csv" gives "b.csv", a path without a slash comes back whole,
// and one ending in a slash gives an empty name.
std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The locks are locals that live until return, so the planner, the question to the user, the write
// and `afterReplaced` all run while they are held. The planner gets null when no current list
// could be read, and fills the refusal when it returns false.
ImportOutcome ReplaceList(const ImportRequest& request, const std::string& fileName,
                          const Planner& planner, ImportDialog& dialog,
                          const AfterReplaced& afterReplaced) {
    ImportOutcome outcome;
    const platform::ProgramPlaces places =
        platform::ResolvePlaces(request.programFolder, request.portableOnly);
    // Returns before `folder` is set: BadPlaceJa and BadPlaceEn take an empty folder to mean that
    // there is no home folder.
    if (places.ownList.empty()) {
        outcome.problem = "no home folder";
        return With(ImportStatus::badPlace, std::move(outcome));
    }
    outcome.folder = platform::FolderOf(places.ownList);
    outcome.list = outcome.folder + "/" + fileName;
    if (places.ownListFolderError != 0) {
        outcome.problem = platform::SystemErrorText(places.ownListFolderError);
        return With(ImportStatus::badPlace, std::move(outcome));
    }
    if (places.ownFileError != 0) {
        outcome.badFile = places.badOwnFile;
        outcome.fileError = places.ownFileError;
        return With(ImportStatus::badPlace, std::move(outcome));
    }
    // What a list of this kind reads when the user has none of their own: the installed one.
    const std::string installed = platform::FolderOf(places.sourceList) + "/" + fileName;

    // A window keeps its working folder for its whole life; while one runs, its list stays.
    const bool windowHoldsListFolder =
        !places.lockFolder.empty() && platform::SameFolder(places.lockFolder, outcome.folder);
    std::optional<platform::FolderLock> windowLock;
    if (!request.fromWindow && !places.lockFolder.empty() && !windowHoldsListFolder) {
        windowLock.emplace(places.lockFolder);
        if (windowLock->HeldElsewhere()) {
            outcome.holder = Holder::window;
            // The message must name the folder the window is using, not the one the list goes to.
            outcome.folder = places.lockFolder;
            return With(ImportStatus::busy, std::move(outcome));
        }
    }
    // Every writer of the list holds its folder from reading the list to replacing it, so the
    // changes go to the very list they were worked out on.
    if (const int e = platform::MakePrivateFolders(outcome.folder); e != 0) {
        outcome.problem = platform::SystemErrorText(e);
        return With(ImportStatus::badPlace, std::move(outcome));
    }
    std::optional<platform::FolderLock> listLock;
    // Skipped only for a window working in the list's own folder: its own hold on that folder
    // already covers the list, and a second lock would meet the first.
    if (!(request.fromWindow && windowHoldsListFolder)) {
        listLock.emplace(outcome.folder);
        if (listLock->HeldElsewhere()) {
            // The lock tells that someone holds the folder, not who. A replacement under way
            // points to an import, and so does a folder no window would lock; only a shared folder
            // with no replacement going on is put down to a window.
            outcome.holder = platform::ReplacementUnderWay(outcome.list) || !windowHoldsListFolder
                                 ? Holder::import
                                 : Holder::window;
            return With(ImportStatus::busy, std::move(outcome));
        }
        // Not being held elsewhere does not yet mean the lock was obtained; without it nothing may
        // be read or written here.
        if (!listLock->Owned()) {
            outcome.problem = platform::SystemErrorText(listLock->Error());
            return With(ImportStatus::badPlace, std::move(outcome));
        }
    }
    if (request.whileHeld) request.whileHeld();

    // The list as it is now: the user's own, else the installed one. Never read through a link.
    const std::string currentPath = platform::PathExists(outcome.list) ? outcome.list : installed;
    ListInput current;
    Refusal unread;
    const bool haveCurrent = ReadListFile(currentPath, false, current, unread);
    Plan plan;
    if (!planner(haveCurrent ? &current : nullptr, plan, outcome.refusal)) {
        // Changes need a list to go to: say why the one there could not be read.
        if (outcome.refusal.file.empty()) {
            outcome.refusal = haveCurrent ? outcome.refusal : unread;
            if (outcome.refusal.file.empty()) outcome.refusal.file = currentPath;
        }
        return With(ImportStatus::refused, std::move(outcome));
    }
    outcome.summary = plan.summary;
    // Returns before the question and the write, so an identical list leaves the file and its
    // backup as they were.
    if (plan.summary.unchanged) {
        return With(ImportStatus::unchanged, std::move(outcome));
    }
    if (!dialog.Confirm(plan.summary)) return With(ImportStatus::declined, std::move(outcome));
    if (!platform::ReplaceFile(outcome.list, plan.list, outcome.problem, request.hook,
                               &outcome.backup)) {
        return With(ImportStatus::writeFailed, std::move(outcome));
    }
    // Runs only after a successful write and may add to the outcome, such as a problem with the
    // about file. Such a problem does not undo the replacement, and the status stays `replaced`.
    if (afterReplaced) afterReplaced(outcome);
    if (request.listsReplaced) request.listsReplaced();
    return With(ImportStatus::replaced, std::move(outcome));
}

namespace {

// Two change files that cannot be one month's added and removed records, by the names they go
// by (a zip's member) and, when both were read, their bytes.
bool RefusedPair(const std::vector<std::string>& files, const std::string (&names)[2],
                 const ListInput* inputs, ChangeKindRule kindOf, Refusal& refusal) {
    const auto refuse = [&](Problem problem) {
        refusal = Refusal{problem, files[0], 0, files[1], {}};
        return true;
    };
    // Blank files change nothing: the same twice is harmless.
    if (inputs != nullptr && inputs[0].bytes == inputs[1].bytes && HoldsRecords(inputs[0].bytes)) {
        return refuse(Problem::sameBytes);
    }
    const ChangeKind first = kindOf(names[0]);
    // Two unknown names pass, as does one known beside one unknown; only two names that both claim
    // the same kind contradict each other.
    if (first != ChangeKind::unknown && first == kindOf(names[1])) {
        return refuse(first == ChangeKind::added ? Problem::bothAdded : Problem::bothRemoved);
    }
    return false;
}

}  // namespace

ImportOutcome ReplaceWithChanges(const ImportRequest& request, const std::string& fileName,
                                 ChangeKindRule kindOf, const ChangesPlanner& planner,
                                 ImportDialog& dialog, const AfterReplaced& afterReplaced) {
    const std::vector<std::string>& files = request.files;
    if (files.size() != 2) return With(ImportStatus::wrongUse);
    ImportOutcome outcome;
    // Read once to tell the two apart before asking; the changes are read again under the lock.
    std::string names[2];
    {
        ListInput inputs[2];
        Refusal unread;
        bool read = true;
        // The second file is read even if the first fails, because both names are needed. A failed
        // read is not refused here; the reading under the lock reports it.
        for (std::size_t i = 0; i < 2; ++i) {
            const bool readThis = ReadInput(files[i], inputs[i], unread);
            read = read && readThis;
            names[i] = readThis ? inputs[i].name : InputName(files[i]);
        }
        if (RefusedPair(files, names, read ? inputs : nullptr, kindOf, outcome.refusal)) {
            return With(ImportStatus::refused, std::move(outcome));
        }
    }
    const std::optional<int> added =
        dialog.ChooseAdded(files[0], files[1], AddedIndexOf(kindOf(names[0]), kindOf(names[1])));
    // Past this check the index is 0 or 1, which keeps both `a` and `1 - a` within the two inputs.
    if (!added || (*added != 0 && *added != 1)) return With(ImportStatus::stopped);
    const auto a = static_cast<std::size_t>(*added);
    ListInput inputs[2];
    return ReplaceList(
        request, fileName,
        [&](const ListInput* current, Plan& plan, Refusal& refused) {
            for (std::size_t i = 0; i < 2; ++i) {
                if (!ReadInput(files[i], inputs[i], refused)) return false;
            }
            // Checked again because the files may have changed since the first reading, while the
            // user was choosing.
            if (RefusedPair(files, {inputs[0].name, inputs[1].name}, inputs, kindOf, refused)) {
                return false;
            }
            // With `a` 1, the second file goes in as the added records and the first as the
            // removed ones.
            return planner(inputs[a], inputs[1 - a], current, plan, refused);
        },
        dialog, afterReplaced);
}

// For 3 May 2024 the second part reads "、2024年5月3日に読み込み", with no zero padding.
std::string ListDescription(std::size_t offices, const platform::LocalDate& imported) {
    return about_file::OfficesCounted(offices, "、" + std::to_string(imported.year) + "年" +
                                                   std::to_string(imported.month) + "月" +
                                                   std::to_string(imported.day) + "日に読み込み");
}

// Starts from the folder's own about file if there is one, else from the program's, but writes
// only to the folder's own. Returns an empty string on success or when there is nothing to
// rewrite, else the problem in words.
std::string DescribeListInAbout(const std::string& folder, const std::string& programAbout,
                                const std::string& description) {
    // An about file is a few lines; one larger than this is no about file of ours to rewrite.
    constexpr std::size_t kMaxAboutBytes = std::size_t{1} << 20;
    const std::string own = folder + "/about.dat";
    const bool haveOwn = platform::PathExists(own);
    // Asks for one byte beyond the limit, so that a file of exactly 1,048,576 bytes passes and a
    // longer one shows itself by its size.
    const std::optional<std::string> bytes =
        platform::ReadFileHead(haveOwn ? own : programAbout, kMaxAboutBytes + 1);
    if (!bytes) {
        // Without an about file the About box has nothing to show either.
        return haveOwn ? own + " is no regular file that can be read" : std::string();
    }
    if (bytes->size() > kMaxAboutBytes) return own + " is too large to be an about file";
    // The description is converted first because it is put among the file's raw bytes, which are
    // not UTF-8.
    const std::optional<std::string> rewritten =
        about_file::WithComments(*bytes, platform::Utf8ToCp932(description));
    if (!rewritten) return {};  // no version line: the About box shows neither line
    std::string problem;
    if (!platform::ReplaceFile(own, *rewritten, problem)) return problem;
    return {};
}

ImportOutcome ImportOfficeList(const ImportRequest& request, ImportDialog& dialog) {
    const std::vector<std::string>& files = request.files;
    // Called after the write, when `summary.after` is the number of records now in the list.
    const AfterReplaced describe = [&request](ImportOutcome& outcome) {
        outcome.aboutProblem =
            DescribeListInAbout(outcome.folder, request.programFolder + "/data/about.dat",
                                ListDescription(outcome.summary.after, platform::Today()));
    };
    if (files.size() == 1) {
        ListInput input;
        Refusal refusal;
        return ReplaceList(
            request, "JIGYOSYO.CSV",
            [&](const ListInput* current, Plan& plan, Refusal& refused) {
                // Read under the lock too: a file given while another run writes it is read whole.
                if (!ReadInput(files[0], input, refused)) return false;
                return PlanImport(input, current, plan, refused);
            },
            dialog, describe);
    }
    // Any count but one comes here, none included; ReplaceWithChanges answers `wrongUse` unless
    // there are exactly two.
    return ReplaceWithChanges(
        request, "JIGYOSYO.CSV", ChangeKindOf,
        [](const ListInput& added, const ListInput& removed, const ListInput* current, Plan& plan,
           Refusal& refused) { return PlanUpdate(added, removed, current, plan, refused); },
        dialog, describe);
}

std::string BusyJa(const ImportOutcome& o) {
    if (o.holder == Holder::window) {
        return "「" + o.folder +
               "」を使う Sorvinda が起動しています。終了してからもう一度お試しください。";
    }
    return "ほかの読み込みが「" + o.folder +
           "」の郵便番号データを置き換えています。終わってからもう一度お試しください。";
}

std::string BusyEn(const ImportOutcome& o) {
    if (o.holder == Holder::window) {
        return "a window is running on '" + o.folder + "'; close it before replacing the list";
    }
    return "another import is replacing the list in '" + o.folder + "'; try again when it is done";
}

// The bad file is tested first because the folder is already set by then, and the last text would
// otherwise be chosen with an empty problem.
std::string BadPlaceJa(const ImportOutcome& o) {
    if (!o.badFile.empty()) return platform::OwnFileProblemJa(o.badFile, o.fileError);
    if (o.folder.empty()) {
        return "ホームフォルダーがわからないため、郵便番号データを置く場所がありません。";
    }
    return "フォルダー \"" + o.folder + "\" を使用できません。" + o.problem;
}

std::string BadPlaceEn(const ImportOutcome& o) {
    if (!o.badFile.empty()) return platform::OwnFileProblemEn(o.badFile, o.fileError);
    if (o.folder.empty()) return "no home folder, so no place for a list of the user's own";
    return "cannot use the folder '" + o.folder + "': " + o.problem;
}

// Three cases: a backup was made, one was not made for a stated reason, or neither field is set,
// which gives an empty string here where BackupEn has a sentence.
std::string BackupJa(const ImportOutcome& o) {
    if (o.backup.backupMade) return "以前のデータは " + FileName(o.list) + ".bak に残しています。";
    if (!o.backup.noBackup.empty()) {
        return "以前のデータの控え（.bak）は作っていません（" + o.backup.noBackup + "）。";
    }
    return {};
}

std::string BackupEn(const ImportOutcome& o) {
    if (o.backup.backupMade) return "the previous list is kept as " + o.list + ".bak";
    if (!o.backup.noBackup.empty()) return "no backup of the previous list: " + o.backup.noBackup;
    return "there was no previous list to keep";
}

}  // namespace listimport
