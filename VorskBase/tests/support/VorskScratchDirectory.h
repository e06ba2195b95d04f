#pragma once
// A fresh private folder for a test's files, removed with everything in it
// at the end; apart from the rest of the test support so that the fuzz
// targets, which link no test framework, use it too.

#include <string>

namespace Vorsk::Testing {

// A folder under TMPDIR (or /tmp); permissions a test took away inside it
// are given back first, so that the removal succeeds.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();

    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return m_Path; }
    // Path() + "/" + name.
    std::string File(const std::string& name) const { return m_Path + "/" + name; }
    // Writes `content` to the file `name`; returns its path.
    std::string Create(const std::string& name, const std::string& content) const;

private:
    std::string m_Path;
};

} // namespace Vorsk::Testing
