// The interface table read from a folder laid out as /sys/class/net, and
// from this machine.

#include <Platform/NetworkInterfaces.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SysfsFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's in place, so it needs a string that can be
        // changed, and m_Root is set only afterwards.
        std::string pattern = (fs::temp_directory_path() / "kyto-net-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
    }
    void TearDown() override { fs::remove_all(m_Root); }

    // Lays out one interface as a folder with one file per value. An empty type leaves the type
    // file out; an empty address still makes its file, holding just a line break.
    void Interface(const std::string& name, const std::string& type, const std::string& address,
                   const std::string& index)
    {
        fs::create_directories(m_Root / name);
        if (!type.empty())
            std::ofstream(m_Root / name / "type") << type << "\n";
        std::ofstream(m_Root / name / "address") << address << "\n";
        std::ofstream(m_Root / name / "ifindex") << index << "\n";
    }

    fs::path m_Root;
};

TEST_F(SysfsFolder, InterfacesInIndexOrder)
{
    // Created out of index order, eth0 with 2 before lo with 1, so the order of the result shows
    // that it is sorted.
    Interface("eth0", "1", "52:54:00:12:34:AB", "2");
    Interface("lo", "772", "00:00:00:00:00:00", "1");
    Interface("tun0", "65534", "", "3");
    Interface("ib0", "32", "80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:7b:41", "4");
    Interface("odd", "1", "5:54:00:12:34:56", "5");
    Interface("notype", "", "52:54:00:12:34:56", "6");

    // The list starts with one element and the interfaces are added behind it, so they begin at
    // index 1. The five that have a type give 1 + 5 = 6; "notype" is left out.
    std::vector<Platform::NetworkInterface> interfaces(1);
    ASSERT_TRUE(Platform::ListNetworkInterfacesIn(m_Root.string(), interfaces));
    ASSERT_EQ(interfaces.size(), 6u);
    EXPECT_EQ(interfaces[1].name, "lo");
    EXPECT_EQ(interfaces[1].type, 24u);
    // An address of zeros is still an address of six bytes, unlike tun0's empty one below.
    EXPECT_EQ(interfaces[1].physicalAddress, std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(interfaces[2].name, "eth0");
    EXPECT_EQ(interfaces[2].type, 6u);
    EXPECT_EQ(interfaces[2].physicalAddress, (std::vector<std::uint8_t>{0x52, 0x54, 0x00, 0x12, 0x34, 0xAB}));
    EXPECT_EQ(interfaces[3].type, 131u);
    EXPECT_TRUE(interfaces[3].physicalAddress.empty());
    EXPECT_EQ(interfaces[4].type, 199u);
    EXPECT_EQ(interfaces[4].physicalAddress.size(), 20u);
    EXPECT_EQ(interfaces[5].name, "odd");
    // The first group of "odd" has one digit, not two. The address is dropped as a whole, but the
    // interface stays in the list.
    EXPECT_TRUE(interfaces[5].physicalAddress.empty());
}

TEST_F(SysfsFolder, MissingFolder)
{
    std::vector<Platform::NetworkInterface> interfaces;
    // A folder that cannot be found is a failure, not an empty table.
    EXPECT_FALSE(Platform::ListNetworkInterfacesIn((m_Root / "absent").string(), interfaces));
    EXPECT_TRUE(interfaces.empty());
}

TEST(NetworkInterfaces, LinkTypes)
{
    EXPECT_EQ(Platform::InterfaceTypeOfLinkType(1), 6u);
    EXPECT_EQ(Platform::InterfaceTypeOfLinkType(772), 24u);
    EXPECT_EQ(Platform::InterfaceTypeOfLinkType(512), 23u);
    EXPECT_EQ(Platform::InterfaceTypeOfLinkType(801), 71u);
    // A link type with no match of its own falls back to 1.
    EXPECT_EQ(Platform::InterfaceTypeOfLinkType(12345), 1u);
}

TEST(NetworkInterfaces, ThisMachineHasALoopback)
{
    std::vector<Platform::NetworkInterface> interfaces;
    // Reads the real machine, so it checks only that names are present and that there is a
    // loopback (type 24). It needs an environment that has one.
    ASSERT_TRUE(Platform::ListNetworkInterfaces(interfaces));
    bool loopback = false;
    for (const Platform::NetworkInterface& entry : interfaces) {
        EXPECT_FALSE(entry.name.empty());
        if (entry.type == 24)
            loopback = true;
    }
    EXPECT_TRUE(loopback);
}

} // namespace
