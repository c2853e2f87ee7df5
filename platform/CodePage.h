#pragma once

#include <optional>
#include <string>
#include <string_view>

// Ansi text is Shift-JIS as Windows extends it (code page 932), held as bytes.
namespace platform {

// Invalid byte sequences become U+FFFD, one per offending byte, the same way every time.
std::string Cp932ToUtf8(std::string_view ansi);
// The UTF-8 form of text that is all valid code page 932; nullopt at its first invalid sequence.
std::optional<std::string> Cp932ToUtf8Exact(std::string_view ansi);
// Characters code page 932 cannot hold become '?', as the desktop does.
std::string Utf8ToCp932(std::string_view utf8);
// The code page 932 form of the text when it holds every character and gives the same text back;
// nullopt otherwise, found at the first character it cannot hold without converting the rest.
std::optional<std::string> Utf8ToCp932Exact(std::string_view utf8);
std::string Utf16LeToCp932(std::string_view bytes);
std::string Utf16BeToCp932(std::string_view bytes);
std::string Cp932ToUtf16Le(std::string_view ansi);
std::string Cp932ToUtf16Be(std::string_view ansi);

// Whether a byte opens a double-byte character of code page 932 (0x81 to 0x9F, 0xE0 to 0xFC).
// 0xFD to 0xFF stand alone: the converter turns each into one U+FFFD and reads the next byte
// afresh.
constexpr bool IsCp932LeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// True when every byte sequence is valid code page 932 text.
bool IsValidCp932(std::string_view ansi);

}  // namespace platform
