#pragma once
// The security support providers: a process-wide table of security
// packages (authentication protocols) that provider code registers, and
// the entry points callers take from it by name, as the design took them
// from the platform's security library. Nothing is registered by default.
//
// Entry points (by name):
//   "EnumerateSecurityPackagesA"  EnumerateSecurityPackagesFunction
//   "FreeContextBuffer"           FreeContextBufferFunction

#include <Platform/PlatformExport.h>

#include <cstdint>
#include <string>

namespace Platform {

// One package as the enumeration describes it.
struct PLATFORM_EXPORT SecurityPackageInfo {
    std::uint32_t capabilities;
    std::uint16_t version;
    std::uint16_t rpcId;
    std::uint32_t maxTokenSize;
    char* name;
    char* comment;
};

// Status of the entry points: 0 on success.
inline constexpr std::int32_t SECURITY_STATUS_OK = 0;
inline constexpr std::int32_t SECURITY_STATUS_INSUFFICIENT_MEMORY = static_cast<std::int32_t>(0x80090300);

// Fills a block of every registered package (freed with FreeContextBuffer).
using EnumerateSecurityPackagesFunction = std::int32_t (*)(std::uint32_t* count, SecurityPackageInfo** packages);
using FreeContextBufferFunction = std::int32_t (*)(void* buffer);

// The provider library of that file name: only "security.dll" exists. A
// handle, or null (ENOENT) for another name.
PLATFORM_EXPORT void* OpenSecurityProvider(const char* fileName);
PLATFORM_EXPORT void CloseSecurityProvider(void* provider) noexcept;
// The entry point of that name, or null.
PLATFORM_EXPORT void* SecurityProviderEntryPoint(void* provider, const char* name) noexcept;

// Registers a package (a package of the same name, compared without
// regard to ASCII case, is replaced); removes one.
PLATFORM_EXPORT void RegisterSecurityPackage(const std::string& name, const std::string& comment,
                                             std::uint32_t maxTokenSize, std::uint32_t capabilities = 0,
                                             std::uint16_t version = 1, std::uint16_t rpcId = 0);
PLATFORM_EXPORT void UnregisterSecurityPackage(const std::string& name);

} // namespace Platform
