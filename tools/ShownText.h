#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text from the command line or a list, made safe to print on a terminal: control characters
// (and bytes that are not UTF-8) written as escapes, long text cut with "…".
namespace shown_text {

// A value: at most `maxCharacters` characters of it, then "…".
std::string Value(std::string_view utf8, std::size_t maxCharacters = 64);

// The bytes as valid UTF-8, whole: each byte that is not part of a UTF-8 character written as
// its escape (\xed), everything else as it is.
std::string Utf8(std::string_view bytes);

// A message that may carry a long value inside: its start and its end around "…", so the
// reason at the end stays readable.
std::string Message(std::string_view utf8, std::size_t maxCharacters = 320);

}  // namespace shown_text
