#pragma once

#include <cstddef>

namespace platform {

// From this size on a buffer is worth preparing.
constexpr std::size_t kLargeBuffer = std::size_t{1} << 20;
// Room for a large buffer: this much extra capacity lets the system back it with huge pages.
constexpr std::size_t kLargeBufferSlack = std::size_t{2} << 20;

// Maps every page of a freshly reserved large buffer in one request, in huge
// pages where the system offers them on request. On virtual machines each first touch of a
// page can cost microseconds, which for a list of some megabytes adds up to more than reading
// it. Only a hint: nothing changes if the system declines. The first `bytes` are mapped; huge
// pages may take up the rest of the capacity. A fresh `prepare` of the national list: 36.4 →
// 30.0 ms, 1321 → 496 page faults.
void PopulatePages(void* data, std::size_t bytes, std::size_t capacity = 0);

}  // namespace platform
