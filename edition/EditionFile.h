#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The newest published edition as the edition file beside the version checker states it:
//   line 1: the edition, numbers joined by dots ("5.1.0")
//   line 2 (optional): where to get it (an address or a folder)
// Blank lines and lines starting with "#" are skipped.
struct PublishedEdition {
    std::vector<unsigned> numbers;
    std::string text;
    std::string location;
};

// Nothing when the text holds no well-formed edition.
std::optional<PublishedEdition> ParseEditionFile(std::string_view contents);

// Parses "5.0.0"; nothing unless it is one or more dot-separated decimal numbers.
std::optional<std::vector<unsigned>> ParseEdition(std::string_view text);

// Compares number by number, a missing number counting as 0 ("5.0" equals "5.0.0").
bool IsNewer(const std::vector<unsigned>& published, const std::vector<unsigned>& installed);
