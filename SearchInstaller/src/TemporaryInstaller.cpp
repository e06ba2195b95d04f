#include "TemporaryInstaller.h"

#include <ZorvoSearchInstaller/CompanionProgram.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZorvoSearchInstaller {

TemporaryInstaller::~TemporaryInstaller()
{
    Remove();
}

std::string TemporaryInstaller::TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    struct stat status {};
    if (folder != nullptr && folder[0] == '/' && ::stat(folder, &status) == 0 && S_ISDIR(status.st_mode))
        return folder;
    return "/tmp";
}

bool TemporaryInstaller::Write(const InstallerImage& image)
{
    Remove();
    std::string folder = TemporaryFolder();
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder += std::string("/") + TEMPORARY_INSTALLER_PREFIX + ".XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
        return false;
    m_Folder = folder;

    std::string file = folder + "/" + TEMPORARY_INSTALLER_PREFIX + "XXXXXX";
    const int descriptor = ::mkostemp(file.data(), O_CLOEXEC);
    if (descriptor < 0) {
        Remove();
        return false;
    }
    m_File = file;
    bool written = true;
    std::size_t done = 0;
    while (written && done < image.bytes.size()) {
        const ssize_t count = ::write(descriptor, image.bytes.data() + done, image.bytes.size() - done);
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
            written = false;
    }
    written = written && ::fchmod(descriptor, S_IRWXU) == 0;
    written = ::close(descriptor) == 0 && written;
    if (!written) {
        Remove();
        return false;
    }
    return true;
}

void TemporaryInstaller::Remove() noexcept
{
    if (!m_File.empty()) {
        ::unlink(m_File.c_str());
        m_File.clear();
    }
    if (!m_Folder.empty()) {
        // With whatever the installer left beside itself (the folder is this
        // user's alone; links inside are removed, not followed).
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        m_Folder.clear();
    }
}

} // namespace ZorvoSearchInstaller
