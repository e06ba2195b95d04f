#include <Platform/LibraryFolder.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace Platform {

std::string LibraryFolderOf(const void* address)
{
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return "./";
    std::string path = info.dli_fname;
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) != nullptr)
        path = resolved;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

} // namespace Platform
