#pragma once

#include "data/office/EngineReporter.h"

// The program's way of reporting the engine's failures: the exception dialog (the message, the
// class, and that the program ends; "例外 - " and the title as caption, the error icon), then the
// request to end the program. The request only ends the message loop at its next turn, so the
// engine goes on and returns what it has.
class ExceptionDialog final : public EngineReporter {
  public:
    void Failed(const platform::Exception& failure, platform::WindowHandle owner) override;
};
