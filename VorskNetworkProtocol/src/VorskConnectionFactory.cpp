// CreateConnection and the table of the schemes it serves.

#include "VorskConnectionRegistry.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace VorskNetwork {

namespace {

// One maker per served scheme type, 0 (ftp) to 3 (file), filled by the
// registrars while the library loads and only read afterwards. Constant
// initialisation: empty before any registrar runs.
constexpr std::uint32_t SERVED_SCHEME_COUNT = 4;
Detail::ConnectionMaker g_ConnectionMakers[SERVED_SCHEME_COUNT] = {};

} // namespace

Detail::ConnectionRegistrar::ConnectionRegistrar(URI::SCHEME_TYPE schemeType, ConnectionMaker maker) noexcept
{
    const auto index = static_cast<std::uint32_t>(schemeType);
    if (index >= SERVED_SCHEME_COUNT || g_ConnectionMakers[index] != nullptr || maker == nullptr) {
        std::fprintf(stderr, "VorskNetworkProtocol: a second or unservable connection for scheme type %d\n",
                     static_cast<int>(schemeType));
        std::abort();
    }
    g_ConnectionMakers[index] = maker;
}

Connection* CreateConnection(URI::SCHEME_TYPE schemeType, InternetConfig* config, bool noConnection)
{
    if (noConnection)
        return nullptr;
    // Taken as unsigned, so the negative "no scheme" and "unknown scheme"
    // fall out of range with the other unserved types.
    const auto index = static_cast<std::uint32_t>(schemeType);
    if (index >= SERVED_SCHEME_COUNT || g_ConnectionMakers[index] == nullptr)
        throw NetworkSchemeNotSupported();
    return g_ConnectionMakers[index](config);
}

} // namespace VorskNetwork
