#pragma once
// Helpers of the files library's tests: the shared scratch directory and file
// readers, and running a check without the privileges of root.

#include <VorskBase/VorskException.h>

#include "VorskTestSupport.h"

#include <functional>
#include <string>

namespace VorskFile::Testing {

using Vorsk::Testing::ReadFile;
using Vorsk::Testing::ScratchDirectory;
using Vorsk::Testing::WriteFile;

bool Exists(const std::string& path);

// An exception's text as UTF-8, for comparisons with expected messages.
std::string Utf8Text(const Vorsk::BaseException& e);

// How messages quote a system error: " (<system text>)".
std::string SystemText(int error);

// Runs `check` in a child process that holds no privileges: as root, the
// child first drops to the unprivileged "nobody" account (uid and gid
// 65534) for good. Returns what the check returned; false when the child
// failed to drop, threw or died.
bool RunUnprivileged(const std::function<bool()>& check);

} // namespace VorskFile::Testing
