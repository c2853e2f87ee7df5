#pragma once

#include "platform/Exceptions.h"
#include "platform/WindowHandle.h"

// Where the engine sends a failure it caught and carried on from (a list or prefecture file that
// cannot be read or written, a bad record), as a value: the window shows it and ends the
// program; the query tool words it.
class EngineReporter {
  public:
    virtual ~EngineReporter() = default;
    // `owner`: the window whose lookup failed, or null for the loading and the build. Called on
    // the thread of the work that failed.
    virtual void Failed(const platform::Exception& failure, platform::WindowHandle owner) = 0;
};
