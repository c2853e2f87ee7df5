#pragma once

#include <time.h>

// The processor time of this thread in seconds: on a shared machine, what the work itself cost.
inline double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double ThreadCpuMs() {
    return ThreadCpuSeconds() * 1e3;
}
