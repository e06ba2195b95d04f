// Address validation (code 26) and the mail-store information (code 24)
// through the pipe of a running instance: file addresses checked against
// the file system, mail-store addresses expanded with their store and
// checked against Maildir stores that the platform mail library serves
// from a profile file the test writes.

#include "InstanceTestSupport.h"

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <RecordBytes.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace InstanceValidationHandlerTests {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceMessages;
using Tolvan::RequestMAPIInfo;
using Tolvan::ResultMAPIInfo;
using Tolvan::ResultValidateURI;

// ExpectFailure compares the whole text, so any change in the instance's wording fails the tests
// that run with an empty profile name.
const std::u16string PROFILE_EMPTY = u"The MAPI profile is empty.";

// Order matters here: SetUp points KYTO_MAPI_PROFILES at the profile file, and each test then
// calls Run with the profile name it needs, so the instance starts with the variable already in
// place. Validate and Information open a connection of their own for every request, so no request
// depends on the one before it.
class ValidationHandlerTest : public Tolvan::Testing::InstanceTest {
protected:
    // The old value is read before the variable is overwritten, so that TearDown can put it back.
    // getenv returns null for an unset variable, and m_OldProfiles then stays empty.
    void SetUp() override
    {
        InstanceTest::SetUp();
        if (const char* old = std::getenv("KYTO_MAPI_PROFILES"))
            m_OldProfiles = old;
        // Two profiles; "Mail" (the default) holds the stores "Local mail"
        // (its default) and "Archive".
        const std::string local = m_Files.File("maildir-local");
        const std::string archive = m_Files.File("maildir-archive");
        // A store's own folder must come before the folders in it, since mkdir makes one level at
        // a time and its result is not looked at. Subfolders are not nested: ".Projects.Alpha"
        // lies beside ".Projects" and is addressed as Projects/Alpha.
        for (const std::string& folder : {local, local + "/.Projects", local + "/.Projects.Alpha", archive,
                                          archive + "/.Old"})
            MakeMaildirFolder(folder);
        const std::string profiles = m_Files.File("profiles.conf");
        // "Other" has no default line, and its store "Spare" shares the folder of "Archive"; the
        // name "Spare" must therefore not turn up when the stores of "Mail" are asked for.
        Vorsk::Testing::WriteFile(profiles, "[Mail]\ndefault = yes\nstore = Local mail | " + local +
                                                "\nstore = Archive | " + archive + "\n[Other]\nstore = Spare | " +
                                                archive + "\n");
        ::setenv("KYTO_MAPI_PROFILES", profiles.c_str(), 1);
    }
    // The base class is torn down while the variable still names the test's profile file. The
    // environment belongs to the whole process, so without the restoring the next tests would
    // inherit a path from this one.
    void TearDown() override
    {
        InstanceTest::TearDown();
        if (m_OldProfiles.empty())
            ::unsetenv("KYTO_MAPI_PROFILES");
        else
            ::setenv("KYTO_MAPI_PROFILES", m_OldProfiles.c_str(), 1);
    }
    // A Maildir folder is told by its three subfolders, so they are made even though no message is
    // ever put in them.
    static void MakeMaildirFolder(const std::string& folder)
    {
        ::mkdir(folder.c_str(), 0700);
        for (const char* part : {"/cur", "/new", "/tmp"})
            ::mkdir((folder + part).c_str(), 0700);
    }

    // The checks are EXPECT and not ASSERT because a fatal assertion can't be used in a method
    // that returns a value. With `validate` false the address is expanded but not looked up.
    ResultValidateURI Validate(const std::u16string& uri, bool validate = true)
    {
        Tolvan::RequestValidateURI request;
        request.URI(uri);
        request.ValidateURI(validate);
        auto client = Connect(true);
        ResultValidateURI result;
        EXPECT_TRUE(client->SendRequest(InstanceMessages::ValidateURI, Tolvan::Testing::Encode(request)));
        std::string message;
        EXPECT_TRUE(client->ReadMessage(message));
        Tolvan::Testing::Decode(message, result);
        return result;
    }
    // `bits` is an or of the RequestMAPIInfo flags; what is not asked for is expected to come back
    // empty.
    ResultMAPIInfo Information(std::uint32_t bits)
    {
        RequestMAPIInfo request;
        request.SetRequestedInformation(bits);
        auto client = Connect(true);
        ResultMAPIInfo result;
        EXPECT_TRUE(client->SendRequest(InstanceMessages::RequestMAPIInfo, Tolvan::Testing::Encode(request)));
        std::string message;
        EXPECT_TRUE(client->ReadMessage(message));
        Tolvan::Testing::Decode(message, result);
        return result;
    }
    // The answer: valid or not, a file or not, and the address.
    static void ExpectAnswer(const ResultValidateURI& result, bool valid, bool file, const std::u16string& address)
    {
        EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
        EXPECT_EQ(result.IsValid(), valid);
        EXPECT_EQ(result.IsFile(), file);
        // Both sides are turned into UTF-8 so that a mismatch prints as readable text.
        EXPECT_EQ(Vorsk::Testing::Utf8(result.OriginalURI()), Vorsk::Testing::Utf8(address));
    }
    // Takes the base result, so the answers of both requests can be passed. The text has to match
    // exactly, not just contain the message.
    static void ExpectFailure(const Tolvan::ResultDefaultCommand& result, const std::u16string& text)
    {
        EXPECT_TRUE(result.GetResultError().Error());
        EXPECT_EQ(result.GetResultError().ErrorMessage(), text);
        EXPECT_EQ(result.GetCode(), Instance::RESULT_FAILED);
    }

    // Empty stands for a variable that was not set, and TearDown then unsets it.
    std::string m_OldProfiles;
};

TEST_F(ValidationHandlerTest, FileAddressesAreCheckedAgainstTheFileSystem)
{
    // The instance runs before the folder and file exist, so a valid answer shows that it looks at
    // the file system when the request comes.
    Run();
    const std::string folder = m_Files.File("share");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    Vorsk::Testing::WriteFile(folder + "/Report 2024.txt", "report");
    const std::u16string share = Platform::WidenUtf8("file://" + folder);
    // No folder "sub" is ever made, so "/sub/../Report 2024.txt" can be valid only if the dot
    // segments are taken out of the text before the file is looked up.
    const struct {
        std::u16string Address;
        bool Valid;
        bool File;
        // Empty wherever Valid is false. For a folder it is the address without the trailing
        // slash, so both spellings of the share give the same answer.
        std::u16string Answer;
    } cases[] = {
        {share + u"/Report 2024.txt", true, true, share + u"/Report 2024.txt"},
        // Escapes are decoded.
        {share + u"/Report%202024.txt", true, true, share + u"/Report 2024.txt"},
        {share + u"/", true, false, share},
        {share, true, false, share},
        {share + u"/missing.txt", false, false, u""},
        // The file system keeps case: another case is another name.
        {share + u"/report 2024.TXT", false, false, u""},
        // Dot segments go.
        {share + u"/sub/../Report 2024.txt", true, true, share + u"/Report 2024.txt"},
        // Neither a file nor a mail-store address.
        {u"http://www.example.org/", false, false, u""},
        {u"mailto:someone@example.org", false, false, u""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(row.Address));
        ExpectAnswer(Validate(row.Address), row.Valid, row.File, row.Answer);
    }
}

TEST_F(ValidationHandlerTest, ATextThatIsNoAddressIsTheParsersError)
{
    Run();
    for (const std::u16string text : {u"not an address", u""}) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(text));
        // The expected message is taken from the parser itself, so the loop checks that the
        // instance passes it on unchanged, whatever its wording.
        const std::u16string refused = Tolvan::Testing::Raises<VorskNetwork::NetworkInvalidURIException>(
            [&] { VorskNetwork::URI(text, false, true); });
        ASSERT_FALSE(refused.empty());
        ExpectFailure(Validate(text), refused);
    }
    // The loop would follow a change in the parser's wording; this literal pins it.
    ExpectFailure(Validate(u"not an address"), u"\"not an address\" is an invalid URI.");
}

TEST_F(ValidationHandlerTest, MailAddressesGetTheirStore)
{
    Run({{ConfigHelpers::MAPI_PROFILE_NAME, "Mail"}});
    const struct {
        std::u16string Address;
        std::u16string Answer;
    } cases[] = {
        // A first segment that names a store, in any case, stays as written.
        {u"mapi:///local MAIL/Projects", u"mapi://local MAIL/Projects"},
        {u"mapi:///archive", u"mapi://archive"},
        // Any other path goes below the default store, whole.
        {u"mapi:///Projects/Alpha", u"mapi://Local mail/Projects/Alpha"},
        {u"mapi:///Nowhere/Deeper", u"mapi://Local mail/Nowhere/Deeper"},
        {u"mapi:///", u"mapi://Local mail/"},
        // No path: the default store alone.
        {u"mapi://", u"mapi://Local mail"},
        // A server part is the store: the address stands.
        {u"mapi://Elsewhere/Inbox", u"mapi://Elsewhere/Inbox"},
        {u"mapi:///Local%20mail/Projects", u"mapi://Local mail/Projects"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(row.Address));
        // Not validated, folders that do not exist are accepted.
        ExpectAnswer(Validate(row.Address, false), true, false, row.Answer);
    }
}

TEST_F(ValidationHandlerTest, ValidatedMailAddressesTakeTheStoredNames)
{
    Run({{ConfigHelpers::MAPI_PROFILE_NAME, "Mail"}});
    // Unlike the unvalidated case, the answer takes its spelling from the store: "local
    // MAIL/projects/ALPHA" becomes "Local mail/Projects/Alpha". "Inbox" opens though no such
    // folder was made, as a Maildir's top folder is its inbox. "Local mail/Alpha" does not,
    // because Alpha exists only below Projects.
    const struct {
        std::u16string Address;
        bool Valid;
        std::u16string Answer;
    } cases[] = {
        {u"mapi:///local MAIL/projects/ALPHA", true, u"mapi://Local mail/Projects/Alpha"},
        {u"mapi:///PROJECTS", true, u"mapi://Local mail/Projects"},
        {u"mapi://ARCHIVE/old", true, u"mapi://Archive/Old"},
        {u"mapi://", true, u"mapi://Local mail"},
        {u"mapi:///inbox", true, u"mapi://Local mail/Inbox"},
        // What does not open is not valid, and no error.
        {u"mapi:///Projects/Beta", false, u""},
        {u"mapi://Elsewhere/Inbox", false, u""},
        {u"mapi:///Local mail/Alpha", false, u""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(row.Address));
        ExpectAnswer(Validate(row.Address, true), row.Valid, false, row.Answer);
    }
}

TEST_F(ValidationHandlerTest, MailAddressesNeedTheInstancesProfile)
{
    Run({{ConfigHelpers::MAPI_PROFILE_NAME, ""}});
    // Expanding an address already needs the profile's stores, so leaving out the validation does
    // not avoid the error.
    for (const bool validate : {true, false}) {
        const ResultValidateURI result = Validate(u"mapi:///Projects", validate);
        ExpectFailure(result, PROFILE_EMPTY);
    }
    // File addresses do not.
    ExpectAnswer(Validate(Platform::WidenUtf8("file://" + m_Files.File("nothing"))), false, false, u"");
}

// A profile whose default store has no name: an address of no store is no
// source, without error.
TEST_F(ValidationHandlerTest, AnExpansionWithoutAStoreIsNotValid)
{
    const std::string folder = m_Files.File("maildir-unnamed");
    MakeMaildirFolder(folder);
    const std::string profiles = m_Files.File("unnamed.conf");
    // Nothing but blanks stands before the bar, which gives the default store an empty name.
    Vorsk::Testing::WriteFile(profiles, "[Blank]\ndefault = yes\nstore =  | " + folder + "\n");
    ::setenv("KYTO_MAPI_PROFILES", profiles.c_str(), 1);
    // Must follow the second setenv, which replaces the file from SetUp. TearDown is not affected,
    // since m_OldProfiles was read before either change.
    Run({{ConfigHelpers::MAPI_PROFILE_NAME, "Blank"}});
    // Even without validation, which otherwise accepts folders that do not exist, the address is
    // refused, because the expansion yields no store.
    for (const bool validate : {true, false}) {
        SCOPED_TRACE(validate);
        ExpectAnswer(Validate(u"mapi://", validate), false, false, u"");
    }
}

TEST_F(ValidationHandlerTest, TheProfilesNeedNoProfileOfTheInstance)
{
    Run({{ConfigHelpers::MAPI_PROFILE_NAME, ""}});
    // These two flags concern the machine's profile file, not the instance's configured profile,
    // so the empty name does no harm.
    const ResultMAPIInfo profiles = Information(RequestMAPIInfo::PROFILES | RequestMAPIInfo::DEFAULT_PROFILE);
    EXPECT_FALSE(profiles.GetResultError().Error()) << Vorsk::Testing::Utf8(profiles.GetResultError().ErrorMessage());
    EXPECT_EQ(profiles.GetProfiles(), (std::vector<std::u16string>{u"Mail", u"Other"}));
    EXPECT_EQ(profiles.GetDefaultProfile(), u"Mail");
    EXPECT_TRUE(profiles.GetMessageStores().empty());
    EXPECT_TRUE(profiles.GetDefaultMessageStore().empty());
    // Only what is asked for.
    const ResultMAPIInfo one = Information(RequestMAPIInfo::DEFAULT_PROFILE);
    EXPECT_TRUE(one.GetProfiles().empty());
    EXPECT_EQ(one.GetDefaultProfile(), u"Mail");
    // The stores need it: the answer is the error alone.
    const ResultMAPIInfo stores = Information(RequestMAPIInfo::MESSAGE_STORES | RequestMAPIInfo::PROFILES);
    ExpectFailure(stores, PROFILE_EMPTY);
    EXPECT_TRUE(stores.GetProfiles().empty());
    ExpectFailure(Information(RequestMAPIInfo::DEFAULT_MESSAGE_STORE), PROFILE_EMPTY);
}

TEST_F(ValidationHandlerTest, TheStoresAreTheInstancesProfiles)
{
    Run({{ConfigHelpers::MAPI_PROFILE_NAME, "Mail"}});
    const ResultMAPIInfo stores = Information(RequestMAPIInfo::MESSAGE_STORES | RequestMAPIInfo::DEFAULT_MESSAGE_STORE);
    EXPECT_FALSE(stores.GetResultError().Error()) << Vorsk::Testing::Utf8(stores.GetResultError().ErrorMessage());
    // In the order of the profile file, and without "Spare", which belongs to "Other".
    EXPECT_EQ(stores.GetMessageStores(), (std::vector<std::u16string>{u"Local mail", u"Archive"}));
    EXPECT_EQ(stores.GetDefaultMessageStore(), u"Local mail");
    EXPECT_TRUE(stores.GetProfiles().empty());
    // Other bits are no question.
    const ResultMAPIInfo none = Information(0x10 | 0x100 | 0x80000000u);
    EXPECT_FALSE(none.GetResultError().Error());
    EXPECT_TRUE(none.GetMessageStores().empty());
    EXPECT_TRUE(none.GetProfiles().empty());
    EXPECT_TRUE(none.GetDefaultProfile().empty());
    // A profile the machine does not have fails its logon.
    m_Instance.Reset();
    // The second start in this test, possible once the first instance has been released; the
    // profile file holds no "Absent" section.
    Run({{ConfigHelpers::MAPI_PROFILE_NAME, "Absent"}});
    const ResultMAPIInfo absent = Information(RequestMAPIInfo::MESSAGE_STORES);
    EXPECT_TRUE(absent.GetResultError().Error());
    // The failure is checked by flag and code alone, without comparing the message.
    EXPECT_EQ(absent.GetCode(), Instance::RESULT_FAILED);
}

} // namespace InstanceValidationHandlerTests
