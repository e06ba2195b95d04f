#pragma once
// The files a test process holds open, for tests of temporary files whose
// names are removed while they stay open.

#include <string>
#include <vector>

namespace Vorsk::Testing {

// The files this process holds open whose names, as the kernel gives them,
// contain `part`: "<path> (deleted)" once a file's name is gone.
std::vector<std::string> OpenFilesNamed(const std::string& part);

} // namespace Vorsk::Testing
