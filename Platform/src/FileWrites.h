#pragma once
// Whole buffers written to descriptors, for the platform's file writers.

#include <string_view>

namespace Platform::FileWrites {

// Writes all of `bytes`, going on after interrupted and partial writes.
// 0 or an errno value.
int WriteAll(int fd, std::string_view bytes);

} // namespace Platform::FileWrites
