#pragma once

#include <QIcon>

namespace ui {

// Registers the window's pictures (the library is static, so the linker would drop them).
void InitResources();

// The application icon in all its sizes.
QIcon ApplicationIcon();

}  // namespace ui
