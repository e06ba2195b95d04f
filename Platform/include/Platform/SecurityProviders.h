#pragma once
// The security support providers: a process-wide table of security
// packages (authentication protocols) that provider code registers, and
// the entry points callers take from it by name, as the design took them
// from the platform's security library. Nothing is registered by default:
// a package's code registers the package and the entry points it serves.
//
// Entry points (by name):
//   "EnumerateSecurityPackagesA"  EnumerateSecurityPackagesFunction
//   "FreeContextBuffer"           FreeContextBufferFunction
// and, once a package registers them:
//   "AcquireCredentialsHandleW"   AcquireCredentialsHandleWFunction
//   "InitializeSecurityContextW"  InitializeSecurityContextWFunction
//   "DeleteSecurityContext"       DeleteSecurityContextFunction
//   "FreeCredentialsHandle"       FreeCredentialsHandleFunction

#include <cstdint>
#include <string>

namespace Platform {

// One package as the enumeration describes it.
struct SecurityPackageInfo {
    std::uint32_t capabilities;
    std::uint16_t version;
    std::uint16_t rpcId;
    std::uint32_t maxTokenSize;
    char* name;
    char* comment;
};

// Status of the entry points: 0 on success, negative on failure.
inline constexpr std::int32_t SECURITY_STATUS_OK = 0;
inline constexpr std::int32_t SECURITY_STATUS_CONTINUE_NEEDED = 0x00090312;
inline constexpr std::int32_t SECURITY_STATUS_INSUFFICIENT_MEMORY = static_cast<std::int32_t>(0x80090300);
inline constexpr std::int32_t SECURITY_STATUS_INVALID_HANDLE = static_cast<std::int32_t>(0x80090301);
inline constexpr std::int32_t SECURITY_STATUS_PACKAGE_NOT_FOUND = static_cast<std::int32_t>(0x80090305);
inline constexpr std::int32_t SECURITY_STATUS_INVALID_TOKEN = static_cast<std::int32_t>(0x80090308);
inline constexpr std::int32_t SECURITY_STATUS_NO_CREDENTIALS = static_cast<std::int32_t>(0x8009030E);
inline constexpr std::int32_t SECURITY_STATUS_BUFFER_TOO_SMALL = static_cast<std::int32_t>(0x80090321);

// ---- Credentials and security contexts ---------------------------------------

// A credentials or context handle: two words the package chooses; both 0
// for "none".
struct SecurityHandle {
    std::uintptr_t lower = 0;
    std::uintptr_t upper = 0;
};
using CredentialsHandle = SecurityHandle;
using ContextHandle = SecurityHandle;

// An expiry time, in 100 ns units since 1601-01-01 UTC.
using SecurityTimeStamp = std::int64_t;

// Buffer types and the version of a buffer list.
inline constexpr std::uint32_t SECURITY_BUFFER_VERSION = 0;
inline constexpr std::uint32_t SECURITY_BUFFER_TOKEN = 2;

// One buffer: `size` bytes at `bytes`. An output token buffer is the
// caller's, `size` bytes large; the package sets `size` to what it wrote.
struct SecurityBuffer {
    std::uint32_t size;
    std::uint32_t type;
    void* bytes;
};

struct SecurityBufferList {
    std::uint32_t version;
    std::uint32_t count;
    SecurityBuffer* buffers;
};

// Credentials use and data representation.
inline constexpr std::uint32_t SECURITY_CREDENTIALS_OUTBOUND = 2;
inline constexpr std::uint32_t SECURITY_NATIVE_REPRESENTATION = 0x10;

// An account's name, domain and password, in 16-bit characters with
// lengths in characters (not counting a terminator).
inline constexpr std::uint32_t SECURITY_IDENTITY_UNICODE = 2;
struct SecurityIdentity {
    char16_t* user;
    std::uint32_t userLength;
    char16_t* domain;
    std::uint32_t domainLength;
    char16_t* password;
    std::uint32_t passwordLength;
    std::uint32_t flags;
};

// Context requirements.
inline constexpr std::uint32_t SECURITY_REQUIRE_REPLAY_DETECT = 0x4;
inline constexpr std::uint32_t SECURITY_REQUIRE_SEQUENCE_DETECT = 0x8;
inline constexpr std::uint32_t SECURITY_REQUIRE_CONFIDENTIALITY = 0x10;
inline constexpr std::uint32_t SECURITY_REQUIRE_CONNECTION = 0x800;

// (principal, package, use, logon id, identity, key function, key
// argument, credentials out, expiry out).
using AcquireCredentialsHandleWFunction = std::int32_t (*)(char16_t* principal, char16_t* package, std::uint32_t use,
                                                           void* logonId, void* identity, void* keyFunction,
                                                           void* keyArgument, CredentialsHandle* credentials,
                                                           SecurityTimeStamp* expiry);
// (credentials, context or null on the first call, target, requirements,
// reserved, representation, input or null, reserved, new context,
// output, attributes out, expiry out).
using InitializeSecurityContextWFunction = std::int32_t (*)(CredentialsHandle* credentials, ContextHandle* context,
                                                            char16_t* target, std::uint32_t requirements,
                                                            std::uint32_t reserved1, std::uint32_t representation,
                                                            SecurityBufferList* input, std::uint32_t reserved2,
                                                            ContextHandle* newContext, SecurityBufferList* output,
                                                            std::uint32_t* attributes, SecurityTimeStamp* expiry);
using DeleteSecurityContextFunction = std::int32_t (*)(ContextHandle* context);
using FreeCredentialsHandleFunction = std::int32_t (*)(CredentialsHandle* credentials);

// Fills a block of every registered package (freed with FreeContextBuffer).
using EnumerateSecurityPackagesFunction = std::int32_t (*)(std::uint32_t* count, SecurityPackageInfo** packages);
using FreeContextBufferFunction = std::int32_t (*)(void* buffer);

// The provider library of that file name: only "security.dll" exists. A
// handle, or null (ENOENT) for another name.
void* OpenSecurityProvider(const char* fileName);
void CloseSecurityProvider(void* provider) noexcept;
// The entry point of that name, or null.
void* SecurityProviderEntryPoint(void* provider, const char* name) noexcept;

// Registers a package (a package of the same name, compared without
// regard to ASCII case, is replaced); removes one.
void RegisterSecurityPackage(const std::string& name, const std::string& comment, std::uint32_t maxTokenSize,
                             std::uint32_t capabilities = 0, std::uint16_t version = 1, std::uint16_t rpcId = 0);
void UnregisterSecurityPackage(const std::string& name);

// Serves the entry point `name` with `function` (null removes it). The two
// enumeration entry points cannot be replaced.
void RegisterSecurityEntryPoint(const std::string& name, void* function);

} // namespace Platform
