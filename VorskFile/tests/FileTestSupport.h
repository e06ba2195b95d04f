#pragma once
// Helpers of the files library's tests: a scratch directory per test and
// running a check without the privileges of root.

#include <functional>
#include <string>

namespace VorskFile::Testing {

// A fresh directory under /tmp, removed with everything in it at the end.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();

    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return m_Path; }
    // Path() + "/" + name.
    std::string File(const std::string& name) const;
    // Writes `content` to the file `name`; returns its path.
    std::string Create(const std::string& name, const std::string& content) const;

private:
    std::string m_Path;
};

// The content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
bool Exists(const std::string& path);

// Runs `check` in a child process that holds no privileges: as root, the
// child first drops to the unprivileged "nobody" account (uid and gid
// 65534) for good. Returns what the check returned; false when the child
// failed to drop, threw or died.
bool RunUnprivileged(const std::function<bool()>& check);

} // namespace VorskFile::Testing
