/*
 * Runs the import and update verbs. The arguments are split into files and --yes, and a request
 * goes to the area or the office import together with a dialog that answers from the command line
 * instead of asking. The import calls back into the dialog and into a hook that looks for signals
 * between steps. Its outcome is then turned into messages and an exit code, unless a signal was
 * taken, which ends the process as that signal.
 */
#include "tools/ListCommands.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>

#include "data/area/AreaImport.h"
#include "data/import/ListImport.h"
#include "data/import/ListImportService.h"
#include "platform/Module.h"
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

// The command line answers the questions: the files in the order given, --yes to replace.
class CommandLineDialog final : public listimport::ImportDialog {
  public:
    explicit CommandLineDialog(bool yes) : yes_(yes) {}

    // Returns the index of the file with the added records, which is 0 as the first file is taken
    // to be that one. Just byNames == 1, where the names say the opposite, is refused; other
    // values leave the given order standing. The reason is printed here, before the import gives
    // up.
    std::optional<int> ChooseAdded(const std::string& first, const std::string& second,
                                   int byNames) override {
        // Japan Post names the files; a pair given the wrong way round would put back what the
        // month took out.
        if (byNames == 1) {
            Refuse("'" + first + "' holds removed records and '" + second +
                   "' added ones, by their names; give the added records first");
            return std::nullopt;
        }
        return 0;
    }
    // Prints the summary whether or not --yes was given, so a run without it shows what would
    // change and changes nothing. The flush puts the summary ahead of what follows on stderr.
    bool Confirm(const listimport::Summary& summary) override {
        std::cout << listimport::SummaryEn(summary) << std::flush;
        return yes_;
    }

  private:
    bool yes_;
};

}  // namespace

int RunListCommand(const std::string& programFolder, const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool yes = false;
    // --yes may stand anywhere after the verb. Anything else counts as a file, so a mistyped
    // option makes the count wrong: 'import F --ye' has two files and gets the usage text.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--yes") {
            yes = true;
        } else {
            files.push_back(args[i]);
        }
    }
    // Any verb other than import is handled as update, with two files.
    const bool import = args[0] == "import";
    if (files.size() != (import ? 1u : 2u)) {
        return Refuse(import ? "usage: import FILE [--yes]"
                             : "usage: update ADDED REMOVED [--yes]");
    }

    // Asked to end, the run stops at its next step and removes what it wrote, as other verbs do.
    int endSignal = 0;
    // Built in place so that signals are taken from before the import starts; optional so that it
    // can be dropped before the process ends itself.
    std::optional<platform::TerminationRequests> requests(std::in_place);
    listimport::ImportRequest request;
    request.programFolder = programFolder;
    request.portableOnly = !platform::SameFolder(programFolder, platform::ExecutableFolder());
    request.files = files;
    // A nonzero return is an error number that makes the current step fail. The signal is taken
    // once and remembered, so each later step up to the rename fails too. After the rename the
    // hook returns 0, but the signal is still kept for the message below. This rests on
    // ReplaceStep's values following the order of the steps.
    request.hook = [&](platform::ReplaceStep step) {
        if (endSignal == 0) endSignal = requests->TakeSignal();
        // Once the new list is in place, the backup is finished all the same.
        return endSignal != 0 && step <= platform::ReplaceStep::rename ? EINTR : 0;
    };
    CommandLineDialog dialog(yes);
    // The area list's files are told from their records; they go to the area list.
    const listimport::ImportOutcome outcome = areaimport::IsAreaInput(files)
                                                  ? areaimport::Import(request, dialog)
                                                  : listimport::ImportOfficeList(request, dialog);
    // Takes a signal that came after the last step at which the hook looked.
    if (endSignal == 0) endSignal = requests->TakeSignal();
    if (endSignal != 0) {
        std::cerr << "sorvinda-query: interrupted; "
                  << (outcome.status == listimport::ImportStatus::replaced
                          ? "the list was replaced"
                          : "the list is unchanged")
                  << "\n";
        // Both streams are emptied by hand, since a process ended by a signal does not flush them;
        // the summary may still be in stdout's buffer.
        std::cerr.flush();
        std::fflush(stdout);
        requests.reset();
        platform::EndAsSignalled(endSignal);
    }

    using listimport::ImportStatus;
    switch (outcome.status) {
        case ImportStatus::replaced:
            std::cout << "replaced " << outcome.list << " (" << listimport::BackupEn(outcome)
                      << ")\n";
            // The list is already replaced at this point, so this problem and the next are told as
            // warnings and the exit code stays 0.
            if (!outcome.aboutProblem.empty()) {
                std::cerr << "sorvinda-query: the About box still describes the previous list: "
                          << outcome.aboutProblem << "\n";
            }
            if (!outcome.formerNamesProblem.empty()) {
                std::cerr << "sorvinda-query: the retired city names were not kept: "
                          << outcome.formerNamesProblem << "\n";
            }
            return kDone;
        case ImportStatus::unchanged:
            std::cout << listimport::SummaryEn(outcome.summary)
                      << "nothing to change; the list is left as it is\n";
            return kDone;
        // Prints nothing more: ChooseAdded has already told its reason when it returned no index.
        case ImportStatus::stopped:
            return kRefused;
        case ImportStatus::declined:
            return Refuse("nothing changed; run again with --yes to replace the list");
        case ImportStatus::wrongUse:
            return Refuse("usage: update ADDED REMOVED [--yes]");
        case ImportStatus::badPlace:
            return Refuse(listimport::BadPlaceEn(outcome) + "; the list is unchanged");
        case ImportStatus::busy:
            return Refuse(listimport::BusyEn(outcome));
        case ImportStatus::refused:
            return Refuse(listimport::DescribeEn(outcome.refusal) + "; the list is unchanged");
        // Uses the exit code for failed writing, so a script can tell it from a refusal, which
        // gives 1.
        case ImportStatus::writeFailed:
            std::cerr << "sorvinda-query: the list is unchanged: " << outcome.problem << "\n";
            return kWriteFailed;
    }
    // Reached just by a status outside the enumerators; it must not pass for success.
    return kWriteFailed;
}
