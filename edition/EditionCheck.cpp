#include "edition/EditionCheck.h"

#include <chrono>
#include <thread>

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/System.h"

namespace {

// The desktop's path buffers hold 259 characters and the terminating zero; longer paths are
// treated like a temporary directory that cannot be had.
constexpr std::size_t kMaxPath = 260;

std::string Fitting(std::string path) {
    return path.size() < kMaxPath ? path : std::string();
}

void PumpMessages() {
    if (platform::Application != nullptr) platform::Application->ProcessMessages();
}

// Between two looks at the folder: short enough for the window to stay responsive, long
// enough that the wait costs next to no processor time.
void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

enum class Launch { failed, started };

// Creates the handshake folder afresh and starts the checker. Its process id is kept only to
// notice a checker that ended without answering.
Launch CreateFolderAndLaunch(const std::string& folder, pid_t& child) {
    if (!platform::CreateDirectory(folder)) return Launch::failed;
    // A failed start leaves the folder; the next check removes it.
    if (platform::ShellExecute(kVersionCheckerFile, &child) <= 32) return Launch::failed;
    return Launch::started;
}

Verdict WaitForChild(const std::string& folder, const std::string& marker, pid_t child) {
    const Verdict verdict =
        WaitForVerdict(folder, marker, [child] { return !platform::ChildHasEnded(child); });
    if (verdict == Verdict::carryOn) {
        // It usually ends right after removing its folder; reaping it then leaves no dead
        // process behind for every check from the menu. One that lingers is not waited for.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (!platform::ChildHasEnded(child) && std::chrono::steady_clock::now() < until) {
            PumpMessages();
            Pause();
        }
    }
    return verdict;
}

}  // namespace

std::string HandshakeFolderPath() {
    const std::string temp = platform::GetTempPath();
    if (temp.empty() || temp.size() >= kMaxPath) return {};
    const std::string folder = Fitting(temp + "sorvinda_2");
    // Both paths must fit before anything is created, or the folder would be left behind.
    if (folder.empty() || UpdateMarkerPath(folder).empty()) return {};
    return folder;
}

std::string UpdateMarkerPath(const std::string& handshakeFolder) {
    if (handshakeFolder.empty()) return {};
    return Fitting(handshakeFolder + "/update");
}

int RemoveHandshakeFolder(const std::string& handshakeFolder) {
    return platform::RemoveTree(handshakeFolder);
}

Verdict WaitForVerdict(const std::string& handshakeFolder, const std::string& updateMarker,
                       const std::function<bool()>& checkerRunning) {
    for (;;) {
        if (!platform::PathIsDirectory(handshakeFolder)) return Verdict::carryOn;
        if (platform::PathIsDirectory(updateMarker)) return Verdict::updateComing;
        if (!checkerRunning()) {
            // It may have answered between the tests above and its end: look once more.
            if (!platform::PathIsDirectory(handshakeFolder)) return Verdict::carryOn;
            if (platform::PathIsDirectory(updateMarker)) return Verdict::updateComing;
            // It ended without answering. The folder is ours again, and left there it would
            // only cancel the next check.
            RemoveHandshakeFolder(handshakeFolder);
            return Verdict::carryOn;
        }
        PumpMessages();
        Pause();
    }
}

bool RunStartupEditionCheck() {
    const std::string folder = HandshakeFolderPath();
    if (folder.empty()) return true;
    if (platform::PathIsDirectory(folder)) {
        // Left over from an earlier run: cleared, and no check in this one.
        RemoveHandshakeFolder(folder);
        return true;
    }
    pid_t child = -1;
    if (CreateFolderAndLaunch(folder, child) == Launch::failed) return true;
    // No window exists yet; the main window takes the foreground itself when it shows.
    return WaitForChild(folder, UpdateMarkerPath(folder), child) != Verdict::updateComing;
}

MenuCheckOutcome RunMenuEditionCheck() {
    const std::string folder = HandshakeFolderPath();
    if (folder.empty()) return MenuCheckOutcome::failed;
    if (platform::PathIsDirectory(folder) && RemoveHandshakeFolder(folder) != 0) {
        return MenuCheckOutcome::failed;
    }
    pid_t child = -1;
    if (CreateFolderAndLaunch(folder, child) == Launch::failed) return MenuCheckOutcome::failed;
    return WaitForChild(folder, UpdateMarkerPath(folder), child) == Verdict::updateComing
               ? MenuCheckOutcome::updateComing
               : MenuCheckOutcome::carryOn;
}
