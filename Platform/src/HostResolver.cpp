/*
 * Looks up IPv4 addresses, host names and the local name behind a replaceable interface.
 * SystemResolver asks the C library and folds its error codes into LookupStatus through StatusOf.
 * CurrentHostResolver returns the resolver installed by SetHostResolver, or the system one when
 * none is installed.
 */
#include <Platform/HostResolver.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace Platform {

namespace {

// savedErrno counts only for EAI_SYSTEM, the code by which the library says that the reason is in
// errno.
LookupStatus StatusOf(int code, int savedErrno)
{
    switch (code) {
    case 0:
        return LookupStatus::Found;
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return LookupStatus::NoSuchHost;
    case EAI_AGAIN:
        return LookupStatus::TryAgain;
    case EAI_FAIL:
        return LookupStatus::Failed;
    case EAI_FAMILY:
        return LookupStatus::FamilyNotSupported;
    case EAI_SYSTEM:
        return savedErrno == EINTR ? LookupStatus::Interrupted : LookupStatus::OtherError;
    default:
        return LookupStatus::OtherError;
    }
}

class SystemResolver final : public HostResolver {
public:
    LookupStatus AddressesOf(const std::string& name, std::vector<std::uint32_t>& addresses) override
    {
        // Cleared first, so a failed lookup leaves no addresses from an earlier one.
        addresses.clear();
        // A name cut by a NUL would be another name.
        if (name.empty() || name.find('\0') != std::string::npos)
            return LookupStatus::NoSuchHost;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM; // one entry per address
        addrinfo* answer = nullptr;
        const int code = ::getaddrinfo(name.c_str(), nullptr, &hints, &answer);
        // Copied at once, before another library call can overwrite errno.
        const int savedErrno = errno;
        if (code != 0)
            return StatusOf(code, savedErrno);
        struct FreeAnswer {
            void operator()(addrinfo* answer) const { ::freeaddrinfo(answer); }
        };
        // Frees the answer on each way out, also when push_back throws.
        const std::unique_ptr<addrinfo, FreeAnswer> owner(answer);
        for (const addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
            if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in))
                continue;
            sockaddr_in address;
            std::memcpy(&address, entry->ai_addr, sizeof address);
            const std::uint32_t word = address.sin_addr.s_addr;
            // Drops repeated addresses but keeps the order of the answer; the linear search suits
            // such short lists.
            if (std::find(addresses.begin(), addresses.end(), word) == addresses.end())
                addresses.push_back(word);
        }
        return addresses.empty() ? LookupStatus::NoSuchHost : LookupStatus::Found;
    }

    LookupStatus NameOf(std::uint32_t address, std::string& name) override
    {
        sockaddr_in socketAddress{};
        socketAddress.sin_family = AF_INET;
        socketAddress.sin_addr.s_addr = address;
        char host[NI_MAXHOST] = {};
        // NI_NAMEREQD makes an address without a name fail; otherwise its numeric text would come
        // back as if it were a name.
        const int code = ::getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress, host,
                                       sizeof host, nullptr, 0, NI_NAMEREQD);
        const int savedErrno = errno;
        if (code != 0)
            return StatusOf(code, savedErrno);
        name = host;
        return LookupStatus::Found;
    }

    LookupStatus LocalHostName(std::string& name) override
    {
        char host[HOST_NAME_MAX + 1] = {};
        // The last byte is withheld from the call and stays zero, so host is terminated even if
        // the name was cut.
        if (::gethostname(host, sizeof host - 1) != 0)
            return errno == EINTR ? LookupStatus::Interrupted : LookupStatus::OtherError;
        name = host;
        return LookupStatus::Found;
    }
};

// Null stands for the system resolver. The pointer is not owned, so an installed resolver must
// outlive its use.
std::atomic<HostResolver*> installedResolver{nullptr};

} // namespace

HostResolver::~HostResolver() = default;

HostResolver& SystemHostResolver()
{
    // Built at the first call, which the language makes safe when several threads arrive together.
    static SystemResolver resolver;
    return resolver;
}

HostResolver& CurrentHostResolver()
{
    HostResolver* resolver = installedResolver.load(std::memory_order_acquire);
    return resolver != nullptr ? *resolver : SystemHostResolver();
}

// Returns the resolver replaced, null if there was none, so a caller can put it back later. The
// release half of the exchange pairs with the acquire load in CurrentHostResolver, which then sees
// a fully built object.
HostResolver* SetHostResolver(HostResolver* resolver)
{
    return installedResolver.exchange(resolver, std::memory_order_acq_rel);
}

} // namespace Platform
