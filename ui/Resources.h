#pragma once

#include <QFont>
#include <QIcon>

namespace ui {

// Registers the window's pictures (the library is static, so the linker would drop them).
void InitResources();

// The application icon in all its sizes, each read when first wanted.
QIcon ApplicationIcon();
// The same icon as the windows' icon: it names the window system only the sizes up to 128 px
// (so the 256 px picture is not read as each window is made); a larger size asked for
// still comes from the 256 px picture.
QIcon WindowIcon();

// A 16 x 16 toolbar and menu picture ("exit", "about"), with its 32 x 32 drawing for screens
// at twice the density.
QIcon ToolIcon(const QString& name);
// The picture of the search: 16 px, and 32 px for screens at twice the density.
QIcon FindOfficeIcon();

// "ＭＳ Ｐゴシック" at 12 px, falling back to the closest Japanese font the system has.
QFont WindowFont();

}  // namespace ui
