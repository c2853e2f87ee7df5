#pragma once

#include <cstddef>

namespace platform {

// Maps every page of a freshly reserved buffer in one request. On virtual machines each first
// touch of a page can cost microseconds, which for a list of some megabytes adds up to more
// than reading it. Only a hint: nothing changes if the system declines.
void PopulatePages(void* data, std::size_t bytes);

}  // namespace platform
