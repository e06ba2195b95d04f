/*
 * Implements the helpers that file tests use to look at paths, build expected message texts and
 * run a check in a forked child, whose exit code carries the result back.
 */
#include "FileTestSupport.h"

#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace VorskFile::Testing {

// Because lstat does not follow links, a symbolic link whose target is gone still counts as
// existing.
bool Exists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

std::string Utf8Text(const Vorsk::BaseException& e)
{
    return Platform::NarrowToUtf8(e.What());
}

std::string SystemText(int error)
{
    return " (" + Platform::SystemErrorTextUtf8(error) + ")";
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
            // Groups go first and the user id last, since after giving up root the process may no
            // longer change its groups.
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
    // A wait interrupted by a signal is started again.
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace VorskFile::Testing
