#pragma once

#include "platform/Application.h"

// The start-up's last resort: call it inside a catch block. A platform exception is shown with
// the standard exception display; any other thrown value as an Exception with empty text.
void ShowEscapedException(platform::TApplication& application) noexcept;
