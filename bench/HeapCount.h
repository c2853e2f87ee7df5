#pragma once

#include <cstddef>

// Every allocation through the global operator new is counted, for the memory benchmarks. A
// benchmark program that links this counts its whole heap; keep such programs apart from the
// timed ones.
namespace heapcount {

// Bytes allocated and not yet freed.
std::size_t Live();
// The most that was live since the last ResetPeak.
std::size_t Peak();
// Starts a new peak from what is live now.
void ResetPeak();

}  // namespace heapcount
