#pragma once

#include <functional>
#include <string>

// The handshake with the version checker: it is started beside the program and answers through
// a folder "sorvinda_2" in the user's own temporary directory.

enum class Verdict { updateComing, carryOn };

// The wait both checks share: polls until the handshake folder is gone (carryOn) or holds the
// "update" folder (updateComing), handling window messages between polls. It also ends as
// carryOn once `checkerRunning` reports that the version checker has ended without leaving a
// verdict (removing its folder then), so a checker that dies cannot hold us forever.
Verdict WaitForVerdict(const std::string& handshakeFolder, const std::string& updateMarker,
                       const std::function<bool()>& checkerRunning);

// The check at start, before any window exists: false only when an update was announced.
bool RunStartupEditionCheck();

// The Help menu command's work between disabling its item and enabling it again. The caller
// shows the error box on `failed` and closes the main window on `updateComing`.
enum class MenuCheckOutcome { failed, updateComing, carryOn };
MenuCheckOutcome RunMenuEditionCheck();

// Where both sides of the handshake find their folders. Empty when the user has no private
// temporary directory or the path would not fit the path buffers.
std::string HandshakeFolderPath();
std::string UpdateMarkerPath(const std::string& handshakeFolder);

// Removes a handshake folder with everything in it, never following links; 0 on success.
int RemoveHandshakeFolder(const std::string& handshakeFolder);

// The version checker's file, relative to the program's folder.
inline constexpr const char* kVersionCheckerFile = "sub_program/version_checker";
