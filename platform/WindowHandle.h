#pragma once

namespace platform {

// Stand-in for a native window handle: the window layer stores a QWidget* here.
using WindowHandle = void*;

}  // namespace platform
