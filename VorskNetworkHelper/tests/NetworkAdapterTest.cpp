// The interface table as adapters: types, Ethernet addresses, and a table
// that cannot be read.

#include "VorskTestSupport.h"

#include <VorskNetworkHelper/VorskNetworkAdapter.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <Platform/NetworkInterfaces.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using VorskNetwork::NetworkAdapter;
using Adapters = std::vector<NetworkAdapter::AdapterInfo>;
using Address = std::array<std::uint8_t, 6>;

// Plays the system's interface table for SetNetworkInterfaceSource(). It appends its rows and
// returns true to say that the table was read. The tests index the adapters by the order of these
// rows.
bool FixedTable(std::vector<Platform::NetworkInterface>& interfaces)
{
    interfaces.push_back({"lo", 24, {0, 0, 0, 0, 0, 0}});
    interfaces.push_back({"eth0", 6, {0x52, 0x54, 0x00, 0x12, 0x34, 0x56}});
    interfaces.push_back({"eth1", 6, {}});                           // no address
    interfaces.push_back({"ib0", 6, std::vector<std::uint8_t>(20, 0xAB)}); // not 6 bytes
    // Six nonzero bytes, so only the type can be why the test expects a zero address for this row.
    interfaces.push_back({"wlan0", 71, {1, 2, 3, 4, 5, 6}});          // not Ethernet
    return true;
}

bool Unreadable(std::vector<Platform::NetworkInterface>&) { return false; }

// Holds a table source for one scope. The constructor keeps the source that the setter returns,
// and the destructor puts it back even when an ASSERT returns early. Otherwise a later test such
// as ThisMachine would read the made-up table.
class ScopedSource {
public:
    explicit ScopedSource(Platform::NetworkInterfaceSource source) : m_Previous(Platform::SetNetworkInterfaceSource(source)) {}
    ~ScopedSource() { Platform::SetNetworkInterfaceSource(m_Previous); }

private:
    Platform::NetworkInterfaceSource m_Previous;
};

TEST(NetworkAdapter, TypesAndEthernetAddresses)
{
    ScopedSource source(&FixedTable);
    Adapters adapters;
    NetworkAdapter().GetAdaptersInfo(adapters);
    ASSERT_EQ(adapters.size(), 5u);
    const Address zero{};
    EXPECT_EQ(adapters[0].type, 24u);
    EXPECT_EQ(adapters[0].physicalAddress, zero);
    EXPECT_EQ(adapters[1].type, 6u);
    EXPECT_EQ(adapters[1].physicalAddress, (Address{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}));
    EXPECT_EQ(adapters[2].physicalAddress, zero);
    EXPECT_EQ(adapters[3].physicalAddress, zero);
    EXPECT_EQ(adapters[4].type, 71u);
    EXPECT_EQ(adapters[4].physicalAddress, zero);

    // Entries are appended: a second call doubles them.
    NetworkAdapter().GetAdaptersInfo(adapters);
    // Five rows twice: index 6 is the second copy of index 1, as 5 + 1 = 6.
    ASSERT_EQ(adapters.size(), 10u);
    EXPECT_EQ(adapters[6].physicalAddress, adapters[1].physicalAddress);
}

TEST(NetworkAdapter, UnreadableTable)
{
    ScopedSource source(&Unreadable);
    // One entry beforehand shows that the failed call neither clears the list nor adds to it.
    Adapters adapters(1);
    try {
        NetworkAdapter().GetAdaptersInfo(adapters);
        ADD_FAILURE() << "no error";
    } catch (const VorskNetwork::MissingSnmpDLLException& error) {
        EXPECT_EQ(Vorsk::Testing::Utf8(error.What()), "The following DLL file is missing: inetmib1.dll.");
        EXPECT_EQ(error.GetMessageInfo().Get(), nullptr);
    }
    EXPECT_EQ(adapters.size(), 1u);
}

// No source is set here, so the result depends on the host. The test asks only for at least one
// interface, and for a zero address where the type is not ETHERNET.
TEST(NetworkAdapter, ThisMachine)
{
    Adapters adapters;
    NetworkAdapter().GetAdaptersInfo(adapters);
    EXPECT_FALSE(adapters.empty());
    for (const NetworkAdapter::AdapterInfo& adapter : adapters) {
        if (adapter.type != NetworkAdapter::ETHERNET) {
            EXPECT_EQ(adapter.physicalAddress, Address{});
        }
    }
}

} // namespace
