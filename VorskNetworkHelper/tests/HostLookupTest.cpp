// IP addresses and host lookup, over a resolver of the test's own (so no
// answer depends on the network) and over the system's resolver for the
// names that every machine knows.

#include "VorskTestSupport.h"

#include <VorskNetworkHelper/VorskDNS.h>
#include <VorskNetworkHelper/VorskIP.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <Platform/HostResolver.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace VorskNetwork;
using Platform::LookupStatus;

std::uint32_t Word(const char* dotted)
{
    in_addr address{};
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

// Answers from its maps instead of the network. A name in `failures` gives that status even if it
// also has addresses, and a name in neither map is NoSuchHost. On failure the output argument
// stays as it was.
class FakeResolver final : public Platform::HostResolver {
public:
    std::map<std::string, std::vector<std::uint32_t>> addresses;
    std::map<std::string, LookupStatus> failures;
    std::map<std::uint32_t, std::string> names;
    std::string hostName = "testbox";
    int lookups = 0;

    LookupStatus AddressesOf(const std::string& name, std::vector<std::uint32_t>& result) override
    {
        // Counted before the maps are searched, so failed lookups count too; reverse lookups do
        // not.
        ++lookups;
        if (auto failure = failures.find(name); failure != failures.end())
            return failure->second;
        auto found = addresses.find(name);
        if (found == addresses.end())
            return LookupStatus::NoSuchHost;
        result = found->second;
        return LookupStatus::Found;
    }
    LookupStatus NameOf(std::uint32_t address, std::string& name) override
    {
        auto found = names.find(address);
        if (found == names.end())
            return LookupStatus::NoSuchHost;
        name = found->second;
        return LookupStatus::Found;
    }
    LookupStatus LocalHostName(std::string& name) override
    {
        // A test clears hostName to make this call fail.
        if (hostName.empty())
            return LookupStatus::OtherError;
        name = hostName;
        return LookupStatus::Found;
    }
};

// Puts the fake resolver in place for each test and takes it out again afterwards.
class HostLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        resolver.addresses["two.lan"] = {Word("10.0.0.1"), Word("10.0.0.2")};
        resolver.addresses["testbox"] = {Word("192.168.200.1")};
        // The key is the UTF-8 form of the name, which the lookup by UTF-16 text must arrive at.
        resolver.addresses["caf\xC3\xA9.lan"] = {Word("10.9.9.9")};
        resolver.names[Word("10.0.0.1")] = "one.two.lan";
        // The earlier resolver is kept because TearDown must restore it: the fake one is a member
        // and dies with the fixture.
        previous = Platform::SetHostResolver(&resolver);
    }
    void TearDown() override { Platform::SetHostResolver(previous); }

    FakeResolver resolver;
    Platform::HostResolver* previous = nullptr;
};

TEST_F(HostLookup, Values)
{
    // The constructor reads the number with its first octet highest, while ToLong gives the word
    // in network order, hence 0x0100007F on a little-endian machine.
    const IP numeric(0x7F000001u);
    EXPECT_EQ(numeric.ToString(), "127.0.0.1");
    EXPECT_EQ(numeric.ToWString(), u"127.0.0.1");
    EXPECT_EQ(numeric.ToLong(), 0x0100007Fu);
    EXPECT_TRUE(numeric.GetName().empty());
    EXPECT_EQ(IP(0xC0A8C801u).ToString(), "192.168.200.1");
    EXPECT_EQ(IP().ToString(), "0.0.0.0");
    // The last octet weighs most.
    EXPECT_TRUE(IP(0x02000001u) < IP(0x01000002u));
    EXPECT_FALSE(IP(0x01000002u) < IP(0x02000001u));
}

TEST_F(HostLookup, NamesAndTheirAddresses)
{
    IP first(std::string("two.lan"));
    EXPECT_EQ(first.ToString(), "10.0.0.1");
    EXPECT_EQ(first.GetName(), u"two.lan");
    // Two values of one address are equal whatever their names.
    EXPECT_TRUE(first == IP(0x0A000001u));
    EXPECT_EQ(IP(std::u16string(u"caf\u00E9.lan")).ToString(), "10.9.9.9");

    // A step looks the name up again at the next index. Past the last address it returns false and
    // keeps the address, yet the index still moves on, here to 2.
    EXPECT_TRUE(first.SetNextAddressByName());
    EXPECT_EQ(first.ToString(), "10.0.0.2");
    EXPECT_EQ(first.GetIndex(), 1u);
    EXPECT_FALSE(first.SetNextAddressByName());
    EXPECT_EQ(first.ToString(), "10.0.0.2");
    EXPECT_EQ(first.GetIndex(), 2u);

    IP numeric(0x0A000001u);
    const int before = resolver.lookups;
    // A value made from a number has no name to look up, so the resolver must not be asked at all.
    EXPECT_FALSE(numeric.SetNextAddressByName());
    EXPECT_EQ(resolver.lookups, before);
}

TEST_F(HostLookup, IndexPastTheAnswer)
{
    IP target(0x01020304u);
    // The name has two addresses, so 0 and 1 are its valid indexes.
    EXPECT_THROW(DNS::GetHostByName(std::string("two.lan"), target, 5), NetworkException);
    EXPECT_THROW(DNS::GetHostByName(std::string("two.lan"), target, -1), NetworkException);
    try {
        DNS::GetHostByName(std::string("two.lan"), target, 2);
    } catch (const NetworkException& error) {
        // typeid demands the exact class; EXPECT_THROW would also accept a class derived from it.
        EXPECT_EQ(typeid(error), typeid(NetworkException));
        EXPECT_TRUE(error.What().empty());
    }
    // The failed lookups have left the target alone.
    EXPECT_EQ(target.ToString(), "1.2.3.4");
    DNS::GetHostByName(u"two.lan", target, 1);
    EXPECT_EQ(target.ToString(), "10.0.0.2");
    // This call sets the address without storing the name it was looked up by, unlike construction
    // from a name.
    EXPECT_TRUE(target.GetName().empty());
}

// Statuses fall into groups: TryAgain, Failed and Interrupted share one exception, an unknown host
// and an unsupported family have their own, and the rest gives the plain base class.
TEST_F(HostLookup, FailuresByKind)
{
    resolver.failures["later.lan"] = LookupStatus::TryAgain;
    resolver.failures["broken.lan"] = LookupStatus::Failed;
    resolver.failures["signal.lan"] = LookupStatus::Interrupted;
    resolver.failures["v6only.lan"] = LookupStatus::FamilyNotSupported;
    resolver.failures["odd.lan"] = LookupStatus::OtherError;
    EXPECT_THROW(IP(std::string("nowhere.lan")), NetworkHostNotFoundException);
    EXPECT_THROW(IP(std::string("later.lan")), NetworkHostFoundException);
    EXPECT_THROW(IP(std::string("broken.lan")), NetworkHostFoundException);
    EXPECT_THROW(IP(std::string("signal.lan")), NetworkHostFoundException);
    EXPECT_THROW(IP(std::string("v6only.lan")), NetworkInvalidRequestedTypeException);
    try {
        IP odd(std::string("odd.lan"));
        ADD_FAILURE();
    } catch (const NetworkException& error) {
        EXPECT_EQ(typeid(error), typeid(NetworkException));
    }
    IP target(0x01020304u);
    EXPECT_THROW(DNS::GetHostByName(std::string("later.lan"), target, 0), NetworkHostFoundException);
    EXPECT_EQ(target.ToString(), "1.2.3.4");
}

TEST_F(HostLookup, ReverseLookupAndHostName)
{
    // The narrow overloads replace what the string held, while the wide ones append to it.
    std::string narrow = "old";
    DNS::GetNameByIP(IP(0x0A000001u), narrow);
    EXPECT_EQ(narrow, "one.two.lan");
    std::u16string wide = u"name: ";
    DNS::GetNameByIP(IP(0x0A000001u), wide);
    EXPECT_EQ(wide, u"name: one.two.lan");
    EXPECT_THROW(DNS::GetNameByIP(IP(0x0A000002u), narrow), NetworkHostNotFoundException);
    // A failed reverse lookup keeps the earlier text.
    EXPECT_EQ(narrow, "one.two.lan");

    std::string host = "old";
    DNS::GetHostName(host);
    EXPECT_EQ(host, "testbox");
    std::u16string wideHost = u"host ";
    DNS::GetHostName(wideHost);
    EXPECT_EQ(wideHost, u"host testbox");

    IP local;
    // Takes the local host name and looks up its address, here "testbox".
    DNS::GetLocalHost(local);
    EXPECT_EQ(local.ToString(), "192.168.200.1");
}

TEST_F(HostLookup, MyIPIsLookedUpOnceAndKept)
{
    // The first call must fail, so no earlier test in the same process may have made GetMyIP
    // succeed. The second call shows that a failure is not kept.
    resolver.hostName.clear();
    EXPECT_THROW(IP::GetMyIP(), NetworkException);
    resolver.hostName = "testbox";
    const IP& mine = IP::GetMyIP();
    IP fresh;
    DNS::GetLocalHost(fresh);
    EXPECT_TRUE(mine == fresh);
    // The resolver now answers differently, yet the same object with the first address must come
    // back.
    resolver.addresses["testbox"] = {Word("10.1.1.1")};
    EXPECT_EQ(&IP::GetMyIP(), &mine);
    EXPECT_EQ(IP::GetMyIP().ToString(), "192.168.200.1");
}

// The system's resolver, for names that need no name server.
TEST(SystemHostLookup, DottedTextAndLocalhost)
{
    EXPECT_EQ(IP(std::string("127.0.0.1")).ToString(), "127.0.0.1");
    EXPECT_EQ(IP(std::u16string(u"10.20.30.40")).ToLong(), IP(0x0A141E28u).ToLong());
    IP localhost(std::string("localhost"));
    // On a little-endian machine the low byte is the first octet, so any address in 127.x.x.x
    // passes.
    EXPECT_EQ(localhost.GetAddress().s_addr & 0xFFu, 127u);

    std::vector<std::uint32_t> addresses;
    EXPECT_EQ(Platform::SystemHostResolver().AddressesOf("", addresses), LookupStatus::NoSuchHost);
    // The length 14 keeps the zero byte inside the name. Cut at that byte it would read
    // "localhost" and be found, so the whole name has to be refused.
    EXPECT_EQ(Platform::SystemHostResolver().AddressesOf(std::string("localhost\0evil", 14), addresses),
              LookupStatus::NoSuchHost);
    std::string host;
    EXPECT_EQ(Platform::SystemHostResolver().LocalHostName(host), LookupStatus::Found);
    EXPECT_FALSE(host.empty());
}

} // namespace
