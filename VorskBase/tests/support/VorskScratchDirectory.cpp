/*
 * Makes a uniquely named directory for one test and removes it with all its content on
 * destruction, even where the test took permissions away.
 */
#include "VorskScratchDirectory.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace Vorsk::Testing {

ScratchDirectory::ScratchDirectory()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the X's in place, so the pattern must be a writable string and then holds
    // the real path.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vorsk-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch directory " + pattern + ": " + std::strerror(errno));
    m_Path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(m_Path, fs::perms::owner_all, fs::perm_options::add, ignored);
    // Each folder gets its rights back before the increment that descends into it.
    for (auto entry = fs::recursive_directory_iterator(m_Path, ignored); entry != fs::recursive_directory_iterator();
         entry.increment(ignored)) {
        // Changing a link's permissions would follow it to a target perhaps outside the tree.
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(m_Path, ignored);
}

std::string ScratchDirectory::Create(const std::string& name, const std::string& content) const
{
    const std::string path = File(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

} // namespace Vorsk::Testing
