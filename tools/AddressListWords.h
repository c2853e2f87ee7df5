/*
 * Turns the failure of an address list check into one English phrase, chosen by its cause. Each
 * cause reads just the fields that belong to it, such as path, error number, column or reason, and
 * the caller adds the program's name and the line end.
 */
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "data/address/AddressListFile.h"

// The tool's words for what stopped the check of an address list, in English.
inline std::string AddressListWords(const addresslist::Failure& failure) {
    using addresslist::Cause;
    const std::string quoted = "'" + failure.path + "'";
    switch (failure.cause) {
        case Cause::none:
            return {};
        case Cause::notAFile:
            return quoted + " is not a file that can be read";
        case Cause::cannotRead:
            return quoted + " cannot be read: " + std::strerror(failure.error);
        case Cause::readCut:
            return quoted + " could not be read to its end";
        case Cause::utf16:
            return quoted + " is UTF-16 text; save it as CSV in UTF-8 or Shift-JIS first";
        // With column 7 asked for and widest 5: 'the list has no column 7: its first rows have 5
        // at most'.
        case Cause::noColumn:
            return "the list has no column " + std::to_string(failure.column) +
                   ": its first rows have " + std::to_string(failure.widest) + " at most";
        case Cause::sameFile:
            return "the output may not be the list itself: " + quoted;
        case Cause::placeRefused:
            return quoted + " cannot take the result: " + failure.why;
        case Cause::cannotOpen:
            // Opening a FIFO for writing without waiting gives ENXIO when it has no reader;
            // strerror's text for it speaks of a device and would mislead.
            return quoted + " cannot be written: " +
                   (failure.error == ENXIO ? "nothing reads from it"
                                           : std::strerror(failure.error));
        case Cause::notWritten:
            return quoted + " could not be written: " + std::strerror(failure.error);
        case Cause::stopped:
            return "stopped";
    }
    // Reached just by a value outside the enumerators; the switch has no default, so a compiler
    // can warn about a new cause.
    return {};
}
