/*
 * Answers questions about the running system from Linux sources: folders from the paths of the
 * executable and of the library that holds strlen, values from the environment, and the version
 * from the kernel's release string. The folder functions strip names off a full path, end the
 * result with a slash and give an empty string on failure. Versions are compared by major number
 * first, and just within one platform.
 */
#include <Pavex/PavexSystemInformation.h>

#include <dlfcn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Pavex {

namespace {

std::string WithDelimiter(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

std::string ParentOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    // Keeps the root: the parent of "/bin" is "/", as an empty string would mean that there is
    // none.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::string GetWindowsDirectory()
{
    // The 260-character buffer of the platform is no limit here.
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::string();
    // readlink writes no terminating zero, so the length has to bound the string.
    const std::string executable(buffer, static_cast<std::size_t>(length));
    // Goes up twice: /opt/app/bin/tool gives /opt/app/bin and then /opt/app, returned as
    // /opt/app/.
    const std::string folder = ParentOf(ParentOf(executable));
    return folder.empty() ? std::string() : WithDelimiter(folder);
}

std::string GetSystemDirectory()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&std::strlen), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    char* resolved = realpath(info.dli_fname, nullptr);
    if (resolved == nullptr)
        return std::string();
    const std::string library(resolved);
    // realpath allocated this buffer, so it is freed once copied.
    std::free(resolved);
    const std::string folder = ParentOf(library);
    return folder.empty() ? std::string() : WithDelimiter(folder);
}

// With A unknown and B set to x, "%A%B%" becomes "%Ax". Inserted values are not expanded again.
std::string ExpandEnvironmentStrings(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            result.push_back(text[i++]);
            continue;
        }
        const std::size_t close = text.find('%', i + 1);
        if (close == std::string_view::npos) {
            result.append(text.substr(i));
            break;
        }
        const std::string name(text.substr(i + 1, close - i - 1));
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value != nullptr) {
            result.append(value);
            i = close + 1;
        } else {
            // An unknown name stays; its closing sign may open the next one.
            result.append(text.substr(i, close - i));
            i = close;
        }
    }
    return result;
}

TOSVersionRecord RunningSystemVersion()
{
    TOSVersionRecord version;
    version.PlatformId = VER_PLATFORM_LINUX;
    struct utsname name {};
    if (uname(&name) == 0) {
        int major = 0;
        int minor = 0;
        // One number is enough, and the minor version is then 0. A release of 6.8.0 gives 6 and 8.
        if (std::sscanf(name.release, "%d.%d", &major, &minor) >= 1) {
            version.MajorVersion = major;
            version.MinorVersion = minor;
        }
    }
    return version;
}

bool IsVersionAtLeast(const TOSVersionRecord& asked, const TOSVersionRecord& running)
{
    if (asked.PlatformId != running.PlatformId)
        return false;
    // Asking for 5.9 on 6.1 succeeds here, whatever the minor numbers.
    if (asked.MajorVersion < running.MajorVersion)
        return true;
    return asked.MajorVersion == running.MajorVersion && running.MinorVersion >= asked.MinorVersion;
}

bool IsWindowsVersionAtLeast(const TOSVersionRecord& asked)
{
    return IsVersionAtLeast(asked, RunningSystemVersion());
}

} // namespace Pavex
