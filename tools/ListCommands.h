#pragma once

#include <string>
#include <vector>

// The commands that replace the program's list: import FILE, update ADDED REMOVED.
// Runs one (args start with the verb) for the program in `programFolder`; gives the exit code.
int RunListCommand(const std::string& programFolder, const std::vector<std::string>& args);
