#pragma once

#include <string>
#include <vector>

// check FILE --address N[,N...] [--code N] [--name N] [--header] [--output OUT]: the postal
// code of every address of a list, and whether the one given is right.
inline bool IsAddressCheckCommand(const std::string& verb) {
    return verb == "check";
}
// Runs it (args start with the verb) for the program in `programFolder`; gives the exit code.
int RunAddressCheck(const std::string& programFolder, const std::vector<std::string>& args);
