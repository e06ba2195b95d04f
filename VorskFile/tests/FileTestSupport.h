#pragma once
// Helpers of the files library's tests: the shared scratch directory and file
// readers, and running a check without the privileges of root.

#include "VorskTestSupport.h"

#include <functional>
#include <string>

namespace VorskFile::Testing {

using Vorsk::Testing::ReadFile;
using Vorsk::Testing::ScratchDirectory;
using Vorsk::Testing::WriteFile;

bool Exists(const std::string& path);

// Runs `check` in a child process that holds no privileges: as root, the
// child first drops to the unprivileged "nobody" account (uid and gid
// 65534) for good. Returns what the check returned; false when the child
// failed to drop, threw or died.
bool RunUnprivileged(const std::function<bool()>& check);

} // namespace VorskFile::Testing
