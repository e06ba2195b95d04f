#include "FileTestSupport.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace VorskFile::Testing {

ScratchDirectory::ScratchDirectory()
{
    char pattern[] = "/tmp/vorsk-file-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_Path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    // Restores permissions that a test took away, then removes the tree.
    const std::string command = "chmod -R u+rwx '" + m_Path + "' 2>/dev/null; rm -rf '" + m_Path + "'";
    [[maybe_unused]] const int ignored = std::system(command.c_str());
}

std::string ScratchDirectory::File(const std::string& name) const
{
    return m_Path + "/" + name;
}

std::string ScratchDirectory::Create(const std::string& name, const std::string& content) const
{
    const std::string path = File(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

bool Exists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

bool RunUnprivileged(const std::function<bool()>& check)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        bool passed = false;
        if (::geteuid() == 0) {
            const gid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                ::setresuid(nobody, nobody, nobody) != 0)
                ::_exit(2);
        }
        try {
            passed = check();
        } catch (...) {
            passed = false;
        }
        ::_exit(passed ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace VorskFile::Testing
