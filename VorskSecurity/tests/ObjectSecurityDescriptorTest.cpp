// Object security descriptors: entries, access decisions, the binary form.

#include "SecurityTestAccounts.h"

#include <VorskSecurity/VorskObjectSecurityDescriptor.h>
#include <VorskSecurity/VorskSecurityExceptions.h>

#include <vector>

namespace VorskSecurity::Testing {

class ObjectSecurityDescriptorTest : public SecurityAccountsTest {
protected:
    static NetworkID Account(const char16_t* name) { return NetworkID(SecurityIDCache::CreateSecurityID(name, u""), u""); }
};

TEST_F(ObjectSecurityDescriptorTest, Decisions)
{
    const NetworkID bob = Account(u"bob");
    const NetworkID users = Account(u"users");
    const NetworkID alice = Account(u"alice");
    const std::vector<NetworkID> bobAndGroups{bob, users};

    ObjectSecurityDescriptor descriptor;
    EXPECT_FALSE(descriptor.IsAllowed(bob));
    EXPECT_FALSE(descriptor.IsAllowed(std::vector<NetworkID>{}));

    descriptor.AddAccessControlEntry(bob, ObjectSecurityDescriptor::Allowed);
    EXPECT_TRUE(descriptor.IsAllowed(bob));
    EXPECT_TRUE(descriptor.IsAllowed(bobAndGroups));
    // Denying one of the user's groups denies the user's identities, in
    // whatever order; the user alone is still allowed.
    descriptor.AddAccessControlEntry(users, ObjectSecurityDescriptor::Denied);
    EXPECT_FALSE(descriptor.IsAllowed(bobAndGroups));
    EXPECT_FALSE(descriptor.IsAllowed(std::vector<NetworkID>{users, bob}));
    EXPECT_TRUE(descriptor.IsAllowed(bob));
    EXPECT_FALSE(descriptor.IsAllowed(std::vector<NetworkID>{alice}));

    // An identity lives in one set only.
    descriptor.AddAccessControlEntry(bob, ObjectSecurityDescriptor::Denied);
    EXPECT_EQ(descriptor.GetAllowedList().size(), 0u);
    EXPECT_EQ(descriptor.GetDeniedList().size(), 2u);
    descriptor.AddAccessControlEntry(bob, ObjectSecurityDescriptor::Denied);
    EXPECT_EQ(descriptor.GetDeniedList().size(), 2u);
    descriptor.AddAccessControlEntry(bob, ObjectSecurityDescriptor::Allowed);
    EXPECT_EQ(descriptor.GetAllowedList().size(), 1u);
    EXPECT_EQ(descriptor.GetDeniedList().size(), 1u);

    descriptor.RemoveAccessControlEntry(alice);
    EXPECT_EQ(descriptor.GetAllowedList().size() + descriptor.GetDeniedList().size(), 2u);
    descriptor.RemoveAccessControlEntry(users);
    EXPECT_TRUE(descriptor.IsAllowed(bobAndGroups));
    descriptor.ClearAccessControlEntry();
    EXPECT_FALSE(descriptor.IsAllowed(bobAndGroups));
}

TEST_F(ObjectSecurityDescriptorTest, BinaryForm)
{
    const NetworkID alice = Account(u"alice");
    const NetworkID bob = Account(u"bob");
    const NetworkID staff(u"Staff", u"MAIL01");
    ObjectSecurityDescriptor descriptor;
    descriptor.AddAccessControlEntry(bob, ObjectSecurityDescriptor::Allowed);
    descriptor.AddAccessControlEntry(alice, ObjectSecurityDescriptor::Allowed);
    descriptor.AddAccessControlEntry(staff, ObjectSecurityDescriptor::Denied);

    const std::string bytes = Vorsk::Testing::Encode(descriptor);
    // Allowed ones in identity order: alice (uid 1000) before bob.
    const std::string expected = Vorsk::Testing::Bytes({2, 0, 0, 0}) + Vorsk::Testing::Encode(alice) +
                                 Vorsk::Testing::Encode(bob) + Vorsk::Testing::Bytes({1, 0, 0, 0}) +
                                 Vorsk::Testing::Encode(staff);
    EXPECT_EQ(Vorsk::Testing::Hex(bytes), Vorsk::Testing::Hex(expected));
    EXPECT_EQ(bytes.size(), 4 + alice.GetStreamedSize() + bob.GetStreamedSize() + 4 + 27);

    ObjectSecurityDescriptor read;
    read.AddAccessControlEntry(Account(u"users"), ObjectSecurityDescriptor::Allowed);
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> read;
    EXPECT_EQ(read.GetAllowedList(), descriptor.GetAllowedList());
    EXPECT_EQ(read.GetDeniedList(), descriptor.GetDeniedList());
    EXPECT_TRUE(read.IsAllowed(std::vector<NetworkID>{alice}));

    // Equivalent identities collapse; a count larger than the data ends
    // the stream without reserving anything.
    const std::string twice = Vorsk::Testing::Bytes({2, 0, 0, 0}) + Vorsk::Testing::Encode(bob) +
                              Vorsk::Testing::Encode(bob) + Vorsk::Testing::Bytes({0, 0, 0, 0});
    Vorsk::ByteStreamBuf twiceBuffer(twice);
    Vorsk::BinaryStream twiceStream(twiceBuffer);
    twiceStream >> read;
    EXPECT_EQ(read.GetAllowedList().size(), 1u);
    EXPECT_TRUE(read.GetDeniedList().empty());
    Vorsk::ByteStreamBuf huge(Vorsk::Testing::Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}));
    Vorsk::BinaryStream hugeStream(huge);
    EXPECT_THROW(hugeStream >> read, Vorsk::BinaryStreamGetEOFException);
}

} // namespace VorskSecurity::Testing
