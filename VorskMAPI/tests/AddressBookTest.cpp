// The address book: users, lists and their accounts.

#include "MailTestSupport.h"

#include <VorskMAPI/VorskAddressBook.h>

#include <Platform/SecurityIdentifier.h>

namespace VorskMAPIAddressBookTests {

using namespace VorskMAPITesting;

VorskMAPI::EntryIDPtr IdOf(const Mail::Entry& entry)
{
    return VorskMAPI::EntryIDPtr(new VorskMAPI::EntryID(IdSize(entry.EntryID()), IdBytes(entry.EntryID())));
}

std::u16string TextOf(const VorskSecurity::SecurityIDPtr& account)
{
    std::u16string text;
    account->AsString(text);
    return text;
}

std::string SidBytesOf(std::uint32_t uid)
{
    const Platform::SidBytes sid = Platform::UserSid(uid);
    return std::string(sid.begin(), sid.end());
}

class AddressBookTest : public MailWorldTest {
protected:
    VorskMAPI::AddressBook Book() { return VorskMAPI::AddressBook(PlatformAddressBook()); }
    Mail::MailUser& User(const std::u16string& name, std::uint32_t uid)
    {
        Mail::MailUser& user = world->AddUser(name);
        user.Set(Platform::PR_EMS_AB_ASSOC_NT_ACCOUNT, SidBytesOf(uid));
        return user;
    }
};

TEST_F(AddressBookTest, AccountsOfUsersOneOfWhomIsGone)
{
    Mail::MailUser& first = User(u"First", 60001);
    Mail::MailUser& second = User(u"Second", 60002);
    Mail::MailUser& third = User(u"Third", 60003);
    world->RemoveFromAddressBook(second);
    VorskMAPI::EntryIDVector users{IdOf(first), IdOf(second), IdOf(third)};
    VorskSecurity::SecurityIDList accounts;
    Book().GetSecurityIDsForUsers(users, accounts);
    ASSERT_EQ(accounts.size(), 3u);
    ASSERT_TRUE(accounts[0]);
    EXPECT_EQ(TextOf(accounts[0]), u"S-1-22-1-60001");
    EXPECT_FALSE(accounts[1]);
    ASSERT_TRUE(accounts[2]);
    EXPECT_EQ(TextOf(accounts[2]), u"S-1-22-1-60003");

    // Other failures leave the operation.
    world->Fail({"OpenEntry", Platform::MAPI_E_NO_ACCESS, 0, 1});
    EXPECT_THROW(Book().GetSecurityIDsForUsers(users, accounts), VorskMAPI::MAPICOMException);
}

TEST_F(AddressBookTest, ContactsAndMalformedSidsHaveNoAccount)
{
    Mail::MailUser& contact = world->AddUser(u"Contact");
    EXPECT_FALSE(Book().GetMailUser(*IdOf(contact)).GetAssociatedNTAccount());
    // 9 bytes: not 8 + 4 x count.
    Mail::MailUser& broken = world->AddUser(u"Broken");
    broken.Set(Platform::PR_EMS_AB_ASSOC_NT_ACCOUNT, SidBytesOf(5).substr(0, 9));
    EXPECT_FALSE(Book().GetMailUser(*IdOf(broken)).GetAssociatedNTAccount());
    // 16 sub-authorities claimed.
    std::string many = SidBytesOf(5);
    many[1] = 16;
    broken.Set(Platform::PR_EMS_AB_ASSOC_NT_ACCOUNT, many + std::string(4 * 14, '\0'));
    EXPECT_FALSE(Book().GetMailUser(*IdOf(broken)).GetAssociatedNTAccount());
}

TEST_F(AddressBookTest, ListContentsAndUserTypes)
{
    Mail::MailUser& a = User(u"A", 60011);
    Mail::MailUser& b = User(u"B", 60012);
    Mail::DistList& nested = world->AddDistList(u"Nested");
    Mail::Folder& publicFolder = store->Root().AddFolder(u"Public");
    Mail::DistList& list = world->AddDistList(u"Team");
    list.members = {a.EntryID(), nested.EntryID(), publicFolder.EntryID(), b.EntryID()};
    const VorskMAPI::AddressBook book = Book();
    const VorskMAPI::DistList opened = book.GetDistributionList(*IdOf(list));
    std::u16string name;
    opened.GetName(name);
    EXPECT_EQ(name, u"Team");
    VorskMAPI::EntryIDVector users{IdOf(list)};
    VorskMAPI::EntryIDVector lists;
    opened.GetContents(book, users, lists);
    ASSERT_EQ(users.size(), 2u);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_FALSE(*users[0] < *IdOf(a) || *IdOf(a) < *users[0]);
    EXPECT_FALSE(*lists[0] < *IdOf(nested) || *IdOf(nested) < *lists[0]);

    EXPECT_EQ(book.GetUserType(*IdOf(list)), VorskMAPI::AddressBook::UserDistList);
    EXPECT_EQ(book.GetUserType(*IdOf(a)), VorskMAPI::AddressBook::UserMailUser);
    EXPECT_EQ(book.GetUserType(*IdOf(publicFolder)), VorskMAPI::AddressBook::UserOther);
    // A list is no mail user.
    EXPECT_THROW(book.GetMailUser(*IdOf(list)), VorskMAPI::MAPICOMException);
}

TEST_F(AddressBookTest, NamesAndProxyAddresses)
{
    Mail::MailUser& user = User(u"Ann", 60021);
    user.Set(Platform::PR_EMAIL_ADDRESS_W, u"ann@example.org");
    user.Set(Platform::PR_ADDRTYPE_W, u"SMTP");
    const VorskMAPI::MailUser opened = Book().GetMailUser(*IdOf(user));
    std::u16string text;
    opened.GetEmailAddress(text);
    EXPECT_EQ(text, u"ann@example.org");
    opened.GetAddrType(text);
    EXPECT_EQ(text, u"SMTP");
    std::vector<std::u16string> addresses{u"kept"};
    opened.GetProxyAddresses(addresses);
    EXPECT_EQ(addresses, std::vector<std::u16string>{u"kept"});
    user.properties.SetMulti(Platform::PR_EMS_AB_PROXY_ADDRESSES_W,
                             std::vector<std::u16string>{u"SMTP:ann@example.org", u"smtp:a\u00e9@example.org"});
    opened.GetProxyAddresses(addresses);
    EXPECT_EQ(addresses, (std::vector<std::u16string>{u"kept", u"SMTP:ann@example.org", u"smtp:a\u00e9@example.org"}));
    // Kept in the 8-bit form only: converted from Windows-1252.
    user.properties.SetMulti(Platform::PR_EMS_AB_PROXY_ADDRESSES_A, std::vector<std::u16string>{u"X400:c\u00e9"});
    user.eightBitOnly = true;
    addresses.clear();
    opened.GetProxyAddresses(addresses);
    EXPECT_EQ(addresses, std::vector<std::u16string>{u"X400:c\u00e9"});
}

} // namespace VorskMAPIAddressBookTests
