#pragma once
// The files a test process holds open, for tests of temporary files whose
// names are removed while they stay open.

#include <string>
#include <vector>

namespace Vorsk::Testing {

// The files this process holds open whose names, as the kernel gives them,
// contain `part`: "<path> (deleted)" once a file's name is gone.
std::vector<std::string> OpenFilesNamed(const std::string& part);

// The files this process holds open whose names are gone and that lie
// directly in `folder`: "<folder>/<name> (deleted)", the name being
// "#<inode>" for a file made without one (O_TMPFILE).
std::vector<std::string> OpenNamelessFilesIn(const std::string& folder);

// The disk buffers' temporary files this process holds open, wherever they
// lie, whose paths contain `part`: nameless files ("#<inode>") and files of
// the buffers' own names ("VorskDiskBuffer-...") whose names are gone.
std::vector<std::string> OpenSpillFiles(const std::string& part = std::string());

} // namespace Vorsk::Testing
