#pragma once
// The free space a compaction may use on the file system of a folder
// (statvfs: the blocks available to an unprivileged caller), with a hook
// through which tests give a size of their own.

#include <cstdint>
#include <string>

namespace Tolvan::Testing {

// Answers in place of the file system while installed (null removes it).
// For tests only.
using AvailableSpaceHook = std::uint64_t (*)(const std::string& folder);
void SetAvailableSpaceHook(AvailableSpaceHook hook) noexcept;

} // namespace Tolvan::Testing

namespace Tolvan::Detail {

// Bytes the caller may still write on the file system holding `folder`
// (0 when it cannot be asked).
std::uint64_t AvailableSpace(const std::string& folder);

} // namespace Tolvan::Detail
