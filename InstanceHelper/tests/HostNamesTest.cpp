// Host names through an injected resolver: what counts as this machine.

#include <InstanceHelper/HostNames.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <Platform/HostResolver.h>
#include <Platform/NetworkInterfaces.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

// Gives the address in network byte order, as inet_pton stores it, so table values compare equal
// to what AddressesOf returns for dotted input.
std::uint32_t Word(const char* dotted)
{
    in_addr address{};
    ::inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

// Answers from a table; the machine is "kytohost" at 192.0.2.10.
class TableResolver : public Platform::HostResolver {
public:
    Platform::LookupStatus AddressesOf(const std::string& name, std::vector<std::uint32_t>& addresses) override
    {
        // Counted before any parsing, so even a dotted literal counts as a lookup and a count of 0
        // proves the resolver was not asked at all.
        ++lookups;
        in_addr dotted{};
        if (::inet_pton(AF_INET, name.c_str(), &dotted) == 1) {
            addresses.push_back(dotted.s_addr);
            return Platform::LookupStatus::Found;
        }
        const auto found = names.find(name);
        if (found == names.end())
            return Platform::LookupStatus::NoSuchHost;
        addresses = found->second;
        return Platform::LookupStatus::Found;
    }
    // Reverse lookups fail for each address, so no expected result can depend on a name found that
    // way.
    Platform::LookupStatus NameOf(std::uint32_t, std::string&) override { return Platform::LookupStatus::NoSuchHost; }
    Platform::LookupStatus LocalHostName(std::string& name) override
    {
        name = "kytohost";
        return Platform::LookupStatus::Found;
    }

    // The order of addresses matters: fileserver lists a foreign address first and the machine's
    // own second.
    std::map<std::string, std::vector<std::uint32_t>> names{
        {"kytohost", {Word("192.0.2.10")}},
        {"fileserver", {Word("198.51.100.4"), Word("192.0.2.10")}},
        {"loopbackalias", {Word("127.0.1.1")}},
    };
    int lookups = 0;
};

class HostNamesTest : public ::testing::Test {
protected:
    // The resolver is a process-wide setting and this one dies with the fixture, so TearDown must
    // put the previous one back or later code would hold a dangling pointer.
    void SetUp() override { m_Previous = Platform::SetHostResolver(&resolver); }
    void TearDown() override { Platform::SetHostResolver(m_Previous); }

    TableResolver resolver;

private:
    Platform::HostResolver* m_Previous = nullptr;
};

TEST_F(HostNamesTest, LocalNamesAndAddressesNormaliseToDot)
{
    for (const char* host : {"LocalHost", "localhost", "."}) {
        EXPECT_EQ(NormalizeHostName(host), ".") << host;
        EXPECT_TRUE(SameHostAsLocalHost(host)) << host;
    }
    // Must stay ahead of the next loop, whose hosts do reach the resolver.
    EXPECT_EQ(resolver.lookups, 0);

    for (const char* host : {"127.0.0.1", "kytohost", "192.0.2.10", "loopbackalias"}) {
        EXPECT_EQ(NormalizeHostName(host), ".") << host;
        EXPECT_TRUE(SameHostAsLocalHost(host)) << host;
    }

    // A real interface address of this machine, when it has one besides
    // loopback.
    std::vector<std::uint32_t> interfaces;
    Platform::ListInterfaceAddresses(interfaces);
    for (const std::uint32_t address : interfaces) {
        if ((ntohl(address) >> 24) == 127)
            continue;
        resolver.names["interfacename"] = {address};
        EXPECT_EQ(NormalizeHostName("interfacename"), ".");
        break;
    }
}

TEST_F(HostNamesTest, OtherHostsGiveTheirFirstAddressDotted)
{
    // The second address is this machine's own, yet the host stays remote: only the first address
    // decides.
    EXPECT_EQ(NormalizeHostName("fileserver"), "198.51.100.4");
    EXPECT_FALSE(SameHostAsLocalHost("fileserver"));
    EXPECT_EQ(NormalizeHostName("203.0.113.9"), "203.0.113.9");
}

TEST_F(HostNamesTest, ImpersonationSuitsTheHost)
{
    // A local host wants no impersonation and a remote one requires it. kytohost shows that the
    // resolved host decides, not the spelling.
    EXPECT_FALSE(ImpersonationProperlySet("localhost", true));
    EXPECT_TRUE(ImpersonationProperlySet("localhost", false));
    EXPECT_FALSE(ImpersonationProperlySet("kytohost", true));
    EXPECT_TRUE(ImpersonationProperlySet("fileserver", true));
    EXPECT_FALSE(ImpersonationProperlySet("fileserver", false));
}

TEST_F(HostNamesTest, UnresolvableNamesRaiseTheResolversError)
{
    EXPECT_THROW(NormalizeHostName("nowhere"), VorskNetwork::NetworkHostNotFoundException);
    EXPECT_THROW(SameHostAsLocalHost("nowhere"), VorskNetwork::NetworkHostNotFoundException);
    EXPECT_THROW(ImpersonationProperlySet("nowhere", true), VorskNetwork::NetworkHostNotFoundException);
}

} // namespace
} // namespace Tolvan
