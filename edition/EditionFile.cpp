/*
 * Reads a published edition from text and decides whether it is newer than the installed one.
 * ParseEditionFile gathers the lines that count, has ParseEdition turn the first into numbers and
 * keeps the second as the location, ignoring the rest. IsNewer then compares such numbers.
 */
#include "edition/EditionFile.h"

#include <algorithm>
#include <charconv>

namespace {

std::string_view Trimmed(std::string_view s) {
    // Counting '\r' as blank lets files with CRLF line ends read the same.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::vector<unsigned>> ParseEdition(std::string_view text) {
    std::vector<unsigned> numbers;
    for (;;) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops at the first character that is no digit, so "5a" fails on the end test;
        // "5..1" and "5.1." fail on an empty part, and a number too large for unsigned on the
        // error.
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
            return std::nullopt;
        }
        numbers.push_back(value);
        if (dot == std::string_view::npos) return numbers;
        text.remove_prefix(dot + 1);
    }
}

std::optional<PublishedEdition> ParseEditionFile(std::string_view contents) {
    std::vector<std::string_view> lines;
    while (!contents.empty()) {
        const auto end = contents.find('\n');
        const std::string_view line = Trimmed(contents.substr(0, end));
        if (!line.empty() && line.front() != '#') lines.push_back(line);
        if (end == std::string_view::npos) break;
        contents.remove_prefix(end + 1);
    }
    if (lines.empty()) return std::nullopt;
    auto numbers = ParseEdition(lines[0]);
    // A malformed first line refuses the whole file; later lines are not tried.
    if (!numbers) return std::nullopt;
    PublishedEdition edition{std::move(*numbers), std::string(lines[0]), {}};
    if (lines.size() > 1) edition.location = std::string(lines[1]);
    return edition;
}

bool IsNewer(const std::vector<unsigned>& published, const std::vector<unsigned>& installed) {
    const std::size_t n = std::max(published.size(), installed.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned a = i < published.size() ? published[i] : 0;
        const unsigned b = i < installed.size() ? installed[i] : 0;
        // The first difference decides, as numbers: 5.10 is newer than 5.9.
        if (a != b) return a > b;
    }
    return false;
}
