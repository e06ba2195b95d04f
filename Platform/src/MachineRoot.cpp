#include <Platform/MachineRoot.h>

#include <cstdlib>

namespace Platform {

std::string MachineRoot()
{
    const char* root = std::getenv("KYTO_ROOT");
    std::string text = root != nullptr && *root == '/' ? root : "";
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

std::string InMachineRoot(const std::string& path)
{
    return MachineRoot() + path;
}

std::string SeenFromMachineRoot(const std::string& path)
{
    const std::string root = MachineRoot();
    if (root.empty() || path.compare(0, root.size(), root) != 0)
        return path;
    if (path.size() == root.size())
        return "/";
    return path[root.size()] == '/' ? path.substr(root.size()) : path;
}

} // namespace Platform
