// Security identifiers: binary layouts, the text form, lookups, equality,
// order and the binary form.

#include "SecurityTestAccounts.h"

#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityID.h>

#include <Platform/ComputerName.h>

#include <VorskBase/VorskString.h>

namespace VorskSecurity::Testing {

namespace {

using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;

std::string SidOf(const SecurityIDPtr& identifier)
{
    return std::string(reinterpret_cast<const char*>(identifier->GetBuffer()), identifier->GetSize());
}

Vorsk::SmartPtr<SecurityID> Read(const std::string& bytes)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    Vorsk::SmartPtr<SecurityID> identifier(new SecurityID);
    stream >> *identifier;
    return identifier;
}

std::string TextOf(const SecurityID& identifier)
{
    std::string text;
    identifier.AsString(text);
    return text;
}

} // namespace

using SecurityIDTest = SecurityAccountsTest;

TEST_F(SecurityIDTest, WellKnownIdentifiersHaveTheirBytesAndNames)
{
    const SecurityIDPtr administrators = SecurityIDCache::CreateSecurityID(SecurityID::BuiltinAdministrators);
    EXPECT_EQ(Hex(SidOf(administrators)), Hex(Bytes({1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 2, 0, 0})));
    EXPECT_EQ(administrators->GetName(), u"administrators");
    // A built-in group resolved here belongs to this computer.
    EXPECT_EQ(administrators->GetDomain(), SecurityID::GetComputerName());
    EXPECT_EQ(administrators->GetType(), SecurityID::Alias);
    EXPECT_EQ(administrators->GetAuthority(), SecurityID::NTAuthorityValue);
    EXPECT_EQ(administrators->GetFirstSubAuthority(), 32u);

    const SecurityIDPtr world = SecurityIDCache::CreateSecurityID(SecurityID::World);
    EXPECT_EQ(Hex(SidOf(world)), Hex(Bytes({1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0})));
    EXPECT_EQ(world->GetName(), u"everyone");
    EXPECT_EQ(world->GetType(), SecurityID::WellKnownGroup);

    const SecurityIDPtr system = SecurityIDCache::CreateSecurityID(SecurityID::LocalSystem);
    EXPECT_EQ(Hex(SidOf(system)), Hex(Bytes({1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0})));
    EXPECT_EQ(system->GetName(), u"system");
    EXPECT_EQ(system->GetDomain(), u"nt authority");

    std::string text;
    SecurityIDCache::CreateSecurityID(SecurityID::NTAuthority)->AsString(text);
    EXPECT_EQ(text, "S-1-5");
    EXPECT_EQ(TextOf(*SecurityIDCache::CreateSecurityID(SecurityID::BuiltinPreWindows2000CompatibleAccess)),
              "S-1-5-32-554");

    for (int unsupported : {15, 20, 21, 23, 24, 25, 36, -1, 1000})
        EXPECT_THROW(SecurityIDCache::CreateSecurityID(static_cast<SecurityID::WellKnownSID>(unsupported)),
                     SecurityInvalidSID)
            << unsupported;
}

TEST_F(SecurityIDTest, UsersAndGroupsResolveBothWays)
{
    const SecurityIDPtr alice = SecurityIDCache::CreateSecurityID(u"alice", u"");
    EXPECT_EQ(Hex(SidOf(alice)), Hex(Bytes({1, 2, 0, 0, 0, 0, 0, 0x16, 1, 0, 0, 0, 0xE8, 3, 0, 0})));
    EXPECT_EQ(alice->GetType(), SecurityID::User);
    EXPECT_EQ(alice->GetDomain(), SecurityID::GetComputerName());
    EXPECT_EQ(TextOf(*alice), "S-1-22-1-1000");

    // The stored name is the account's own, lower-cased.
    const SecurityIDPtr users = SecurityIDCache::CreateSecurityID(u"USERS", u"");
    EXPECT_EQ(users->GetName(), u"users");
    EXPECT_EQ(users->GetType(), SecurityID::Alias);
    EXPECT_EQ(TextOf(*users), "S-1-22-2-100");

    // A name that is both a user and a group is the user.
    EXPECT_EQ(SecurityIDCache::CreateSecurityID(u"staff", u"")->GetType(), SecurityID::User);
    const SecurityIDPtr staffGroup = FromText(u"S-1-22-2-1002");
    EXPECT_EQ(staffGroup->GetName(), u"staff");
    EXPECT_EQ(staffGroup->GetType(), SecurityID::Alias);

    // A local group resolved on a named machine belongs to that machine.
    const std::u16string computer = Platform::ComputerName();
    EXPECT_EQ(FromText(u"S-1-22-2-100", computer)->GetDomain(), Vorsk::ToLower(computer));

    EXPECT_THROW(SecurityIDCache::CreateSecurityID(u"nobody-here", u""), SecurityInvalidUserOrGroup);
    EXPECT_THROW(SecurityIDCache::CreateSecurityID(u"alice", u"faraway"), SecurityInvalidUserOrGroup);
}

TEST_F(SecurityIDTest, FailedLookupsAreRecordedNotThrown)
{
    // Nobody maps it: Invalid. The machine cannot be reached: LookupFailed.
    const SecurityIDPtr unknown = FromText(u"S-1-5-21-1-2-3-500");
    EXPECT_EQ(unknown->GetType(), SecurityID::Invalid);
    EXPECT_FALSE(unknown->IsValid());
    EXPECT_TRUE(unknown->GetName().empty());
    const SecurityIDPtr unreachable = FromText(u"S-1-5-18", u"faraway");
    EXPECT_EQ(unreachable->GetType(), SecurityID::LookupFailed);
    EXPECT_TRUE(unreachable->IsValid());
    // A user that was removed no longer resolves.
    EXPECT_EQ(FromText(u"S-1-22-1-4242")->GetType(), SecurityID::Invalid);
}

TEST_F(SecurityIDTest, ParsesTheTextForm)
{
    const SecurityIDPtr parsed = FromText(u"S-1-5-21-1-2-3-500");
    EXPECT_EQ(parsed->GetAuthority(), SecurityID::NTAuthorityValue);
    EXPECT_EQ(parsed->GetSize(), 8 + 4 * 5);
    EXPECT_EQ(TextOf(*parsed), "S-1-5-21-1-2-3-500");

    struct Case {
        const char16_t* text;
        const char* expected;  // null: SecurityInvalidSID
    };
    const Case cases[] = {
        {u"S--1--5--18", "S-1-5-18"},
        {u"S-1-5-18-", "S-1-5-18"},
        {u"S-1-4294967295-7", "S-1-4294967295-7"},
        {u"S-1-4294967296-7", "S-1-0-7"},
        {u"S-1-0x010000000005-1", "S-1-0x010000000005-1"},
        {u"S-1-0X0000FFFFFFFF-1", "S-1-4294967295-1"},
        {u"S-1-0x1FFFFFFFFFFFF-1", "S-1-0xFFFFFFFFFFFF-1"},
        {u"S-1-5- 18abc", "S-1-5-18"},
        {u"S-1-5--1", "S-1-5-1"},
        {u"S-1-5-+7", "S-1-5-7"},
        {u"S-1-5-x", "S-1-5-0"},
        {u"S-1-5-1-2-3-4-5-6-7-8", "S-1-5-1-2-3-4-5-6-7-8"},
        {u"s-1-5-18", nullptr},
        {u"S-2-5-18", nullptr},
        {u"S-1-5", nullptr},
        {u"", nullptr},
        {u"S-1-5-1-2-3-4-5-6-7-8-9", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(c.text));
        if (c.expected == nullptr) {
            EXPECT_THROW(FromText(c.text), SecurityInvalidSID);
        } else {
            const SecurityIDPtr identifier = FromText(c.text);
            EXPECT_EQ(TextOf(*identifier), c.expected);
            std::u16string wide;
            identifier->AsString(wide);
            EXPECT_EQ(Vorsk::Testing::Utf8(wide), c.expected);
            EXPECT_EQ(TextOf(*FromText(wide)), c.expected);
        }
    }
}

TEST_F(SecurityIDTest, EqualityAndOrder)
{
    const std::string admins = Bytes({1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 2, 0, 0});
    const auto alpha = Streamed(admins, u"administrators", u"alpha");
    const auto beta = Streamed(admins, u"administrators", u"beta");
    EXPECT_FALSE(*alpha == *beta);
    EXPECT_TRUE(*alpha < *beta);
    EXPECT_FALSE(*beta < *alpha);

    // Outside the built-in domain the domain does not matter.
    const std::string system = Bytes({1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0});
    EXPECT_TRUE(*Streamed(system, u"system", u"alpha") == *Streamed(system, u"system", u"beta"));
    EXPECT_FALSE(*Streamed(system, u"a", u"alpha") < *Streamed(system, u"b", u"beta"));

    // Shorter SIDs first, whatever the bytes.
    const auto twelve = Streamed(Bytes({1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), u"", u"");
    EXPECT_TRUE(*twelve < *alpha);
    EXPECT_FALSE(*alpha < *twelve);
    EXPECT_TRUE(*FromText(u"S-1-5-18") < *FromText(u"S-1-5-19"));

    // Empty identifiers are equal, and before every other.
    const SecurityID empty;
    EXPECT_TRUE(empty == SecurityID());
    EXPECT_FALSE(empty < SecurityID());
    EXPECT_TRUE(empty < *twelve);

    // Equal bytes that form no valid SID cannot be ordered.
    const std::string broken = Bytes({1, 3, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0});
    EXPECT_THROW((void)(*Streamed(broken, u"", u"") == *Streamed(broken, u"", u"")), SecurityInvalidSID);
    EXPECT_THROW((void)(*Streamed(broken, u"", u"") < *Streamed(broken, u"", u"")), SecurityInvalidSID);
    EXPECT_THROW(Streamed(broken, u"", u"")->GetFirstSubAuthority(), SecurityInvalidSID);
    EXPECT_THROW(TextOf(*Streamed(broken, u"", u"")), SecurityInvalidSID);
    EXPECT_THROW(SecurityIDCache::CreateSecurityID(SecurityID::NTAuthority)->GetFirstSubAuthority(),
                 SecurityInvalidSID);
    EXPECT_THROW(TextOf(empty), SecurityInvalidSID);
}

TEST_F(SecurityIDTest, BinaryForm)
{
    const SecurityID empty;
    EXPECT_EQ(Hex(Vorsk::Testing::Encode(empty)), Hex(Bytes({0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 1})));
    EXPECT_EQ(empty.GetStreamedSize(), 11u);

    const auto typed = Streamed("", u"", u"", SecurityID::Computer);
    EXPECT_TRUE(typed->Empty());
    EXPECT_EQ(typed->GetType(), SecurityID::Computer);

    const SecurityIDPtr alice = SecurityIDCache::CreateSecurityID(u"alice", u"");
    const std::string bytes = Vorsk::Testing::Encode(*alice);
    EXPECT_EQ(bytes.size(), alice->GetStreamedSize());
    const std::string computer = Vorsk::Testing::Utf8(SecurityID::GetComputerName());
    EXPECT_EQ(alice->GetStreamedSize(), 2 + 10 + 2 + 2 * computer.size() + 4 + 2 + 1 + 16);
    const auto read = Read(bytes);
    EXPECT_TRUE(*read == *alice);
    EXPECT_EQ(read->GetName(), u"alice");
    EXPECT_EQ(read->GetType(), SecurityID::User);

    // A long name takes the six-byte length form.
    const auto longName = Streamed(SidOf(alice), std::u16string(65535, u'n'), u"");
    EXPECT_EQ(longName->GetStreamedSize(), 7 + 16 + 6 + 2 * 65535 + 2);
    EXPECT_EQ(Vorsk::Testing::Encode(*longName).size(), longName->GetStreamedSize());

    // A stream that ends inside the record.
    EXPECT_THROW(Read(bytes.substr(0, bytes.size() - 1)),
                 Vorsk::BinaryStreamGetEOFException);
}

TEST_F(SecurityIDTest, UserOfAnIdentityList)
{
    SecurityIDList groups{SecurityIDCache::CreateSecurityID(u"users", u""),
                          SecurityIDCache::CreateSecurityID(SecurityID::World)};
    EXPECT_TRUE(SecurityID::GetUserSID(groups).IsNull());
    const SecurityIDPtr bob = SecurityIDCache::CreateSecurityID(u"bob", u"");
    groups.push_back(bob);
    EXPECT_EQ(SecurityID::GetUserSID(groups).Get(), bob.Get());
}

} // namespace VorskSecurity::Testing
