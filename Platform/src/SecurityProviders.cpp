/*
 * Keeps one process-wide table of security packages and named entry points, and offers it in the
 * manner of a loaded library. A caller opens the provider, asks for an entry point by name and
 * calls the pointer it gets. Enumeration copies the table into one allocated block, which the
 * caller gives back through the release entry point. Registration and lookup share one mutex.
 */
#include <Platform/SecurityProviders.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <strings.h>
#include <vector>

namespace Platform {

namespace SecurityProvidersDetail {

struct Package {
    std::string name;
    std::string comment;
    std::uint32_t maxTokenSize;
    std::uint32_t capabilities;
    std::uint16_t version;
    std::uint16_t rpcId;
};

// The lock guards both vectors; nothing may keep a reference into them after releasing it.
struct Registry {
    std::mutex lock;
    std::vector<Package> packages;
    std::vector<std::pair<std::string, void*>> entryPoints;
};

Registry& Packages()
{
    // Built at first use, so a registration from another file's static constructor finds it ready.
    static Registry registry;
    return registry;
}

// One block: the descriptions, then their texts.
std::int32_t Enumerate(std::uint32_t* count, SecurityPackageInfo** packages)
{
    if (count == nullptr || packages == nullptr)
        return SECURITY_STATUS_INSUFFICIENT_MEMORY;
    Registry& registry = Packages();
    std::lock_guard<std::mutex> hold(registry.lock);
    std::size_t size = registry.packages.size() * sizeof(SecurityPackageInfo);
    // The 2 is for the terminators: a name of 4 and a comment of 3 characters add 9 bytes.
    for (const Package& package : registry.packages)
        size += package.name.size() + package.comment.size() + 2;
    // malloc(0) may return null, which would pass for a lack of memory; an empty table is a
    // success with count 0.
    auto* block = static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size));
    if (block == nullptr)
        return SECURITY_STATUS_INSUFFICIENT_MEMORY;
    auto* infos = reinterpret_cast<SecurityPackageInfo*>(block);
    char* texts = reinterpret_cast<char*>(block + registry.packages.size() * sizeof(SecurityPackageInfo));
    for (std::size_t i = 0; i < registry.packages.size(); ++i) {
        const Package& package = registry.packages[i];
        infos[i] = {package.capabilities, package.version, package.rpcId, package.maxTokenSize, texts, nullptr};
        std::memcpy(texts, package.name.c_str(), package.name.size() + 1);
        texts += package.name.size() + 1;
        // The comment's place is known only once the name and its terminator are laid down before
        // it.
        infos[i].comment = texts;
        std::memcpy(texts, package.comment.c_str(), package.comment.size() + 1);
        texts += package.comment.size() + 1;
    }
    *count = static_cast<std::uint32_t>(registry.packages.size());
    *packages = infos;
    return SECURITY_STATUS_OK;
}

std::int32_t Free(void* buffer)
{
    std::free(buffer);
    return SECURITY_STATUS_OK;
}

int s_Provider;  // the address is the handle of the one provider library

} // namespace SecurityProvidersDetail

void* OpenSecurityProvider(const char* fileName)
{
    if (fileName == nullptr || ::strcasecmp(fileName, "security.dll") != 0) {
        errno = ENOENT;
        return nullptr;
    }
    return &SecurityProvidersDetail::s_Provider;
}

// The handle is the address of a static, so there is nothing to release and it stays valid.
void CloseSecurityProvider(void*) noexcept
{
}

void* SecurityProviderEntryPoint(void* provider, const char* name) noexcept
{
    if (provider != &SecurityProvidersDetail::s_Provider || name == nullptr)
        return nullptr;
    // The two built-in names are answered before the table is searched.
    if (std::strcmp(name, "EnumerateSecurityPackagesA") == 0)
        return reinterpret_cast<void*>(&SecurityProvidersDetail::Enumerate);
    if (std::strcmp(name, "FreeContextBuffer") == 0)
        return reinterpret_cast<void*>(&SecurityProvidersDetail::Free);
    auto& registry = SecurityProvidersDetail::Packages();
    std::lock_guard<std::mutex> hold(registry.lock);
    for (const auto& [entryName, function] : registry.entryPoints) {
        if (entryName == name)
            return function;
    }
    return nullptr;
}

void RegisterSecurityEntryPoint(const std::string& name, void* function)
{
    // The lookup would never reach table entries with these names, so none are stored.
    if (name == "EnumerateSecurityPackagesA" || name == "FreeContextBuffer")
        return;
    auto& registry = SecurityProvidersDetail::Packages();
    std::lock_guard<std::mutex> hold(registry.lock);
    // Dropping the old entry first keeps one function per name, and makes a null function an
    // unregistration.
    std::erase_if(registry.entryPoints, [&](const auto& entry) { return entry.first == name; });
    if (function != nullptr)
        registry.entryPoints.emplace_back(name, function);
}

void RegisterSecurityPackage(const std::string& name, const std::string& comment, std::uint32_t maxTokenSize,
                             std::uint32_t capabilities, std::uint16_t version, std::uint16_t rpcId)
{
    // Called before the lock is taken: it locks the same mutex, which is not recursive.
    UnregisterSecurityPackage(name);
    auto& registry = SecurityProvidersDetail::Packages();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.packages.push_back({name, comment, maxTokenSize, capabilities, version, rpcId});
}

void UnregisterSecurityPackage(const std::string& name)
{
    auto& registry = SecurityProvidersDetail::Packages();
    std::lock_guard<std::mutex> hold(registry.lock);
    // Case is ignored here, so registering "abc" replaces "ABC"; entry point names are compared
    // exactly.
    std::erase_if(registry.packages,
                  [&](const SecurityProvidersDetail::Package& package) { return ::strcasecmp(package.name.c_str(), name.c_str()) == 0; });
}

} // namespace Platform
