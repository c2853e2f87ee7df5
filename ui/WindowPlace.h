#pragma once

class QWidget;

namespace ui {

// Puts a window wholly on the screen that holds `anchor`: the first time (`placed` false) over
// the anchor's middle, later where it was left, moved in only as far as needed; a window
// larger than the screen's free area is made to fit.
void KeepOnScreenOf(QWidget& window, const QWidget& anchor, bool& placed);

}  // namespace ui
