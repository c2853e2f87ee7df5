#pragma once

#include <QString>
#include <string_view>

#include "data/office/AnsiText.h"
#include "platform/CodePage.h"

// Ansi text at the window's edge: Shift-JIS bytes in the data, Unicode in the controls.
inline QString FromAnsi(std::string_view ansi) {
    return QString::fromStdString(platform::Cp932ToUtf8(ansi));
}

inline AnsiString ToAnsi(const QString& text) {
    return platform::Utf8ToCp932(text.toStdString());
}
