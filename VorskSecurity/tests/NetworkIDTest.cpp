// Network identities: construction per kind, order, equality, conversion
// of identity lists and the binary form.

#include "SecurityTestAccounts.h"

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityExceptions.h>

#include <Platform/ComputerName.h>
#include <Platform/SecurityIdentifier.h>

#include <vector>

namespace VorskSecurity::Testing {

using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;

class NetworkIDTest : public SecurityAccountsTest {
protected:
    static const std::string& AdministratorBytes()
    {
        static const std::string bytes = Bytes({1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 2, 0, 0});
        return bytes;
    }

    // The identity of Administrators on `machine` as a stream delivers it.
    static NetworkID StreamedAdministrators(const std::u16string& machine)
    {
        Vorsk::ByteStreamBuf buffer;
        Vorsk::BinaryStream stream(buffer);
        stream << std::uint8_t{0} << std::uint8_t{1} << std::uint8_t{1};
        stream << *Streamed(AdministratorBytes(), u"administrators", machine);
        const std::string machineSid = Bytes({1, 4, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0}) + std::string(12, machine[0] == u'a' ? 1 : 2);
        stream << *Streamed(machineSid, machine, machine, SecurityID::Domain);
        NetworkID identity;
        stream >> identity;
        return identity;
    }
};

TEST_F(NetworkIDTest, BuiltinGroupsCarryTheirMachine)
{
    const std::u16string computer = SecurityID::GetComputerName();
    const SecurityIDPtr administrators =
        SecurityIDCache::CreateSecurityIDFromSIDAsString(u"S-1-5-32-544", computer);
    const NetworkID local(administrators, computer);
    ASSERT_TRUE(local.GetServerSIDSP());
    EXPECT_EQ(local.GetServerSIDSP()->GetType(), SecurityID::Domain);
    EXPECT_EQ(local.GetServerSIDSP()->GetName(), computer);
    EXPECT_TRUE(local.IsLocalGroup());
    EXPECT_FALSE(local.IsExchangeNetworkID());

    EXPECT_THROW(NetworkID(administrators, u""), SecurityInvalidSID);
    // Neither the machine's account nor "<machine>$" answers elsewhere.
    EXPECT_THROW(NetworkID(administrators, u"faraway"), SecurityInvalidSID);
    EXPECT_THROW(NetworkID(SecurityIDCache::CreateSecurityID(SecurityID::NTAuthority), u"x"), SecurityInvalidSID);

    const NetworkID system(SecurityIDCache::CreateSecurityID(SecurityID::LocalSystem), u"");
    EXPECT_FALSE(system.GetServerSIDSP());
    EXPECT_FALSE(system.IsLocalGroup());
    EXPECT_TRUE(NetworkID(SecurityIDCache::CreateSecurityID(u"users", u""), u"").IsLocalGroup());

    // The same group of two machines: different, the first machine first.
    const NetworkID alpha = StreamedAdministrators(u"alpha");
    const NetworkID beta = StreamedAdministrators(u"beta");
    EXPECT_FALSE(alpha == beta);
    EXPECT_TRUE(alpha < beta);
    EXPECT_FALSE(beta < alpha);
}

TEST_F(NetworkIDTest, MailServerIdentities)
{
    const NetworkID staff(u"Staff", u"MAIL01");
    EXPECT_TRUE(staff.IsExchangeNetworkID());
    EXPECT_EQ(staff.GetExchangeServer(), u"mail01");
    EXPECT_EQ(staff.GetExchangeGroup(), u"staff");
    EXPECT_EQ(staff.GetStreamedSize(), 27u);
    const std::string bytes = Vorsk::Testing::Encode(staff);
    EXPECT_EQ(Hex(bytes), Hex(Bytes({1, 6, 0, 'm', 0, 'a', 0, 'i', 0, 'l', 0, '0', 0, '1', 0, 5, 0, 's', 0, 't', 0,
                                     'a', 0, 'f', 0, 'f', 0})));
    EXPECT_TRUE(Vorsk::Testing::Decode<NetworkID>(bytes) == staff);

    // Mail-server identities come first, by server then group.
    const NetworkID anyone(SecurityIDCache::CreateSecurityID(SecurityID::World), u"");
    EXPECT_TRUE(staff < anyone);
    EXPECT_FALSE(anyone < staff);
    EXPECT_FALSE(staff == anyone);
    EXPECT_TRUE(NetworkID(u"zeta", u"mail01") < NetworkID(u"alpha", u"mail02"));
    EXPECT_TRUE(NetworkID(u"alpha", u"mail01") < NetworkID(u"beta", u"mail01"));
    EXPECT_TRUE(NetworkID(u"a", u"mail") == NetworkID(u"A", u"MAIL"));
}

TEST_F(NetworkIDTest, IdentitiesWithoutIdentifier)
{
    const NetworkID empty;
    EXPECT_EQ(Hex(Vorsk::Testing::Encode(empty)), Hex(Bytes({0, 0, 0})));
    EXPECT_EQ(empty.GetStreamedSize(), 3u);
    EXPECT_FALSE(empty.IsLocalGroup());
    // Equal to each other and before every other SID identity.
    const NetworkID anyone(SecurityIDCache::CreateSecurityID(SecurityID::World), u"");
    EXPECT_TRUE(empty == NetworkID());
    EXPECT_FALSE(empty < NetworkID());
    EXPECT_TRUE(empty < anyone);
    EXPECT_FALSE(anyone < empty);
    EXPECT_FALSE(empty == anyone);
    EXPECT_TRUE(NetworkID(u"g", u"s") < empty);
}

TEST_F(NetworkIDTest, ReadsIdentifiersOfItsOwn)
{
    const SecurityIDPtr alice = SecurityIDCache::CreateSecurityID(u"alice", u"");
    const NetworkID written(alice, u"");
    const std::string bytes = Vorsk::Testing::Encode(written);
    EXPECT_EQ(bytes.size(), written.GetStreamedSize());
    EXPECT_EQ(bytes.substr(0, 3), Bytes({0, 1, 0}));
    const NetworkID read = Vorsk::Testing::Decode<NetworkID>(bytes);
    EXPECT_TRUE(read == written);
    EXPECT_NE(read.GetSIDSP().Get(), alice.Get());
    EXPECT_EQ(read.GetSIDSP()->GetName(), u"alice");

    const NetworkID alpha = StreamedAdministrators(u"alpha");
    EXPECT_TRUE(Vorsk::Testing::Decode<NetworkID>(Vorsk::Testing::Encode(alpha)) == alpha);
    EXPECT_EQ(Vorsk::Testing::Encode(alpha).size(), alpha.GetStreamedSize());
    EXPECT_THROW(Vorsk::Testing::Decode<NetworkID>(bytes.substr(0, 10)), Vorsk::BinaryStreamGetEOFException);
}

TEST_F(NetworkIDTest, ConvertsIdentityLists)
{
    std::vector<NetworkID> identities{NetworkID(u"g", u"s")};
    NetworkID::ConvertSIDsToNetworkIDs({}, identities, u"");
    EXPECT_EQ(identities.size(), 1u);

    const SecurityIDList list{SecurityIDCache::CreateSecurityID(u"bob", u""),
                              SecurityIDCache::CreateSecurityID(u"users", u""),
                              SecurityIDCache::CreateSecurityID(SecurityID::BuiltinUsers),
                              SecurityIDCache::CreateSecurityID(SecurityID::World)};
    NetworkID::ConvertSIDsToNetworkIDs(list, identities, SecurityID::GetComputerName());
    ASSERT_EQ(identities.size(), 5u);
    EXPECT_TRUE(identities[0].IsExchangeNetworkID());
    EXPECT_EQ(identities[1].GetSIDSP().Get(), list[0].Get());
    EXPECT_TRUE(identities[3].GetServerSIDSP());
    EXPECT_FALSE(identities[4].GetServerSIDSP());

    // A built-in group without a machine stops the conversion.
    std::vector<NetworkID> partial;
    EXPECT_THROW(NetworkID::ConvertSIDsToNetworkIDs(list, partial, u""), SecurityInvalidSID);
    EXPECT_EQ(partial.size(), 2u);
}

} // namespace VorskSecurity::Testing
