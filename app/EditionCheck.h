#pragma once

#include <string>

#include "platform/MessageBox.h"

// The handshake with the version checker: it is started beside the program and answers through
// a folder "sorvinda_2" in the user's own temporary directory.

enum class Verdict { updateComing, carryOn };

// Polls until the handshake folder is gone (carryOn) or holds the "update" folder
// (updateComing), handling window messages between polls.
Verdict WaitForVerdict(const std::string& handshakeFolder, const std::string& updateMarker);

// The check at start, before any window exists: false only when an update was announced.
bool RunStartupEditionCheck();

// The Help menu command's work between disabling its item and enabling it again. The caller
// shows the error box on `failed` and closes the main window on `updateComing`.
enum class MenuCheckOutcome { failed, updateComing, carryOn };
MenuCheckOutcome RunMenuEditionCheck(platform::WindowHandle owner);
