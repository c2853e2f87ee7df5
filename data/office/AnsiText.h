#pragma once

#include <string>

// Ansi text: bytes in code page 932. std::string compares byte by byte as unsigned values with
// a proper prefix first, which is exactly the order the data files rely on.
using AnsiString = std::string;
