// The mail-store crawler object: its settings stream, its mail sessions,
// its life cycle and its sources.

#include "support/MAPICrawlerTestSupport.h"

#include "CrawlersEngineFakes.h"

#include <Crawlers/CrawlerException.h>
#include <Crawlers/CrawlersFactory.h>
#include <Crawlers/MAPICrawler.h>

#include <PlatformMAPI/MAPICodes.h>
#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskFile/VorskFileExceptions.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace Tolvan {
namespace {

using MAPITesting::SettingsBytes;
using MAPITesting::SettingsStream;

// Sets an environment variable for one scope.
class ScopedEnvironment {
public:
    // The old value is copied into a string before setenv runs, as the pointer from getenv may no
    // longer be valid afterwards. The change holds for the whole process until the scope ends.
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        // The flag tells a variable that was not set from one set to an empty text; m_Old is empty
        // in both cases.
        m_HadValue = old != nullptr;
        if (m_HadValue)
            m_Old = old;
        setenv(name, value, 1);
    }
    // A variable that did not exist before is removed again, since leaving it behind empty is not
    // the same to code that checks getenv for null.
    ~ScopedEnvironment()
    {
        if (m_HadValue)
            setenv(m_Name, m_Old.c_str(), 1);
        else
            unsetenv(m_Name);
    }
    // A copy would restore the variable a second time, possibly after another scope had changed
    // it, so copying is ruled out.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char* m_Name;
    std::string m_Old;
    bool m_HadValue = false;
};

// The fixture builds a real crawler on top of a fake mail world, a fake dispatcher and recording
// logs. The dispatcher writes to the journal, so an empty journal shows that a call had no effect
// on it.
class MAPICrawlerTest : public MAPITesting::MailWorldFixture {
protected:
    void SetUp() override { crawler = MakeCrawler(u"Test"); }
    // Lets go of the crawler while the dispatcher, the logs and the scratch directory are all
    // still there.
    void TearDown() override { crawler = MAPICrawlerPtr(); }

    // Created by the crawler.
    std::string DatabaseDirectory() const { return scratch.Directory() + "db/"; }

    // The settings stand for priority 1, which is read as ABOVE_NORMAL, and 3 threads; 500 is the
    // document count. Give a second crawler a subfolder, so that it does not share cache files
    // with the fixture's own. The stream lives only for this call, so the constructor has to read
    // it completely.
    MAPICrawlerPtr MakeCrawler(const std::u16string& profile, const std::string& subfolder = "")
    {
        SettingsStream settings(SettingsBytes(profile, DatabaseDirectory() + subfolder, 1, 3));
        return MAPICrawlerPtr(new MAPICrawler(&dispatcher, *settings, log, secondLog, 500));
    }

    // The code of the MAPICOMException that `action` raises (S_OK: none).
    static Platform::HRESULT CodeOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const VorskMAPI::MAPICOMException& error) {
            return error.Error();
        }
        return Platform::S_OK;
    }

    // The text of the MAPIException that `action` raises (empty: none).
    static std::u16string MailErrorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const VorskMAPI::MAPIException& error) {
            return error.What();
        }
        return {};
    }

    MAPITesting::ScratchDirectory scratch;
    Testing::Journal journal;
    // The dispatcher is built from the journal, so the journal must be declared before it; members
    // are constructed in the order of declaration and destroyed in reverse.
    Testing::FakeDispatcher dispatcher{journal};
    Vorsk::SmartPtr<MAPITesting::RecordingLog> log{new MAPITesting::RecordingLog()};
    Vorsk::SmartPtr<MAPITesting::RecordingLog> secondLog{new MAPITesting::RecordingLog()};
    MAPICrawlerPtr crawler;
};

TEST_F(MAPICrawlerTest, SettingsStreamGivesItsFourFields)
{
    const MAPICrawler::Configuration configuration = crawler->GetConfiguration();
    EXPECT_EQ(configuration.profile, u"Test");
    EXPECT_EQ(configuration.databaseDirectory, DatabaseDirectory());
    EXPECT_EQ(configuration.threadPriority, VorskThread::ThreadPriority::ABOVE_NORMAL);
    EXPECT_EQ(configuration.threadCount, 3u);
    EXPECT_EQ(crawler->ID(), "MAPICRAWLER2.0");
    EXPECT_EQ(crawler->GetSupportedSchemeType(), VorskNetwork::URI::SCHEME_MAPI);
    EXPECT_EQ(crawler->GetCommandDispatcher(), &dispatcher);
    EXPECT_EQ(crawler->NbDocsToLoad(), 500u);
    EXPECT_EQ(crawler->GetState(), MAPICrawler::State::Created);

    // Every cut of the stream short of its end raises the end-of-data error.
    const std::string whole = SettingsBytes(u"Profile", "/tmp/x/", 0, 1);
    // For a stream of N bytes the loop tries the lengths 0 to N - 1, so a cut inside a field is
    // covered as well as a cut between two fields.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SettingsStream shortStream(whole.substr(0, size));
        EXPECT_THROW(MAPICrawler(&dispatcher, *shortStream, log, secondLog, 500), Vorsk::BinaryStreamGetEOFException)
            << size;
    }
    // ConfigChanged with a short stream keeps the settings it had.
    SettingsStream shortStream(whole.substr(0, whole.size() - 1));
    // Only the last byte is missing here. The profile must still be "Test", so the new settings
    // may take effect only once the whole stream has been read.
    EXPECT_THROW(crawler->ConfigChanged(*shortStream), Vorsk::BinaryStreamGetEOFException);
    EXPECT_EQ(crawler->GetConfiguration().profile, u"Test");
}

TEST_F(MAPICrawlerTest, ACacheOfAnotherVersionEndsTheConstruction)
{
    // The fixture's crawler is released first, as it uses the same directory and the file below is
    // about to be replaced.
    crawler = MAPICrawlerPtr();
    // The temporary stream closes at the end of the statement, so the changed version is in the
    // file before the next crawler reads it.
    std::ofstream(DatabaseDirectory() + "MAPICrawler.uvs", std::ios::trunc) << "2";
    try {
        MakeCrawler(u"Test");
        ADD_FAILURE() << "no error";
    } catch (const MAPICrawlerException& error) {
        EXPECT_EQ(error.What(), u"The current version of the MAPI URIs cache database is not supported.");
    }
}

TEST_F(MAPICrawlerTest, TheFactoryBuildsTheCrawlerWithItsCount)
{
    CrawlersFactory factory;
    Vorsk::ByteStreamBuf buffer(SettingsBytes(u"Test", DatabaseDirectory() + "factory/"));
    Vorsk::BinaryStream stream(buffer);
    // The call passes no document count, so the 500 checked below is the factory's own. The two
    // threads come from the defaults of SettingsBytes.
    const CrawlerPtr built = factory.CreateCrawler("MAPICRAWLER2.0", stream, &dispatcher, log, secondLog);
    ASSERT_TRUE(built);
    // The factory gives back the general crawler type; the cast shows that the name led to the
    // mail crawler and opens up its own getters.
    auto* mail = dynamic_cast<MAPICrawler*>(built.Get());
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->NbDocsToLoad(), 500u);
    EXPECT_EQ(mail->GetConfiguration().threadCount, 2u);
}

// Two kinds of failure are kept apart: a stream that cannot be read leaves the old settings,
// whereas a directory that cannot be used is reported after the new settings have been taken over.
TEST_F(MAPICrawlerTest, ConfigChangedCreatesTheDirectoryAndRefusesAFile)
{
    SettingsStream changed(SettingsBytes(u"Other", DatabaseDirectory() + "new/", 0, 4));
    crawler->ConfigChanged(*changed);
    EXPECT_TRUE(std::filesystem::is_directory(DatabaseDirectory() + "new/"));
    EXPECT_EQ(crawler->GetConfiguration().threadCount, 4u);

    // A directory that names a file: refused, yet the new settings hold.
    const std::string file = scratch.Directory() + "plain";
    std::ofstream(file) << "x";
    // The profile has to exist in the mail world, because the test later logs on with it to show
    // that the refused change is really in use.
    world->AddProfile(u"Second").stores.push_back(store);
    SettingsStream onFile(SettingsBytes(u"Second", file, 0, 1));
    try {
        crawler->ConfigChanged(*onFile);
        ADD_FAILURE() << "no error";
    } catch (const VorskFile::FileNotCreatedException& error) {
        // Each byte of the path is widened to one UTF-16 unit, which gives the right text for a
        // path of plain ASCII characters.
        EXPECT_EQ(error.What(), u"The path \"" + std::u16string(file.begin(), file.end()) + u"\" is invalid.");
        ASSERT_TRUE(error.GetMessageInfo());
        EXPECT_STREQ(error.GetMessageInfo()->GetModule(), "CRAWLERS");
        EXPECT_STREQ(error.GetMessageInfo()->GetContextFile(), "Crawlers/src/MAPICrawler");
    }
    EXPECT_EQ(crawler->GetConfiguration().profile, u"Second");
    world->ClearCalls();
    const VorskMAPI::SessionPtr session = crawler->OpenMAPISession();
    ASSERT_TRUE(session);
    EXPECT_EQ(world->CallCount("MAPILogonEx"), 1u);

    // Shut down, the stream is not even read.
    crawler->Shutdown();
    // Reading an empty stream would raise the end-of-data error, so the absence of an exception
    // proves that nothing was read.
    SettingsStream empty("");
    EXPECT_NO_THROW(crawler->ConfigChanged(*empty));
    EXPECT_EQ(crawler->GetConfiguration().profile, u"Second");
}

// The check for an empty profile must come before the load of the library. If the order were
// turned round, the first call would report the failed load, as the second one does.
TEST_F(MAPICrawlerTest, EmptyProfileRaisesWithoutLoadingTheMailLibrary)
{
    const MAPICrawlerPtr empty = MakeCrawler(u"", "empty/");
    {
        // Any load of the mail library would fail with E_FAIL.
        const ScopedEnvironment missing("KYTO_MAPI_LIBRARY", "/nonexistent/libPlatformMAPI.so");
        EXPECT_EQ(MailErrorOf([&] { empty->OpenMAPISession(); }), u"The MAPI profile is empty.");
        // With a profile, the failing load is the session's E_FAIL: "cannot initialise".
        EXPECT_EQ(MailErrorOf([&] { crawler->OpenMAPISession(); }), u"Cannot initialize the MAPI session.");
    }
    EXPECT_EQ(world->CallCount("MAPIInitialize"), 0u);
}

// Only E_FAIL is turned into the crawler's own text. Other codes, from the logon or from the
// initialisation, reach the caller unchanged, so that it can tell a refused logon from denied
// access.
TEST_F(MAPICrawlerTest, LogonFailuresWithEFailBecomeTheCrawlersOwnError)
{
    // Each failure set up here is used up by the call below it, which is why the sessions at the
    // end of the test open normally.
    world->Fail({"MAPILogonEx", Platform::E_FAIL, 0, 1});
    EXPECT_EQ(MailErrorOf([&] { crawler->OpenMAPISession(); }), u"Cannot initialize the MAPI session.");
    world->Fail({"MAPILogonEx", Platform::MAPI_E_LOGON_FAILED, 0, 1});
    EXPECT_EQ(CodeOf([&] { crawler->OpenMAPISession(); }), Platform::MAPI_E_LOGON_FAILED);
    world->Fail({"MAPIInitialize", Platform::MAPI_E_NO_ACCESS, 0, 1});
    EXPECT_EQ(CodeOf([&] { crawler->OpenMAPISession(); }), Platform::MAPI_E_NO_ACCESS);

    // Every call opens a session of its own.
    const VorskMAPI::SessionPtr first = crawler->OpenMAPISession();
    const VorskMAPI::SessionPtr second = crawler->OpenMAPISession();
    // Both sessions are alive when their pointers are compared, so different addresses do mean
    // different sessions.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_TRUE(first->OpenMsgStore(u"Mailbox"));
}

// A call that does not fit the present state is ignored without an error: Pause before Start
// leaves Created, and a second Start(true) on a running crawler does not pause it. ShutDown is
// final.
TEST_F(MAPICrawlerTest, StatesFollowOnlyTheirTransitions)
{
    using State = MAPICrawler::State;
    // Pause and Resume on a created crawler change nothing.
    crawler->Pause();
    crawler->Resume();
    EXPECT_EQ(crawler->GetState(), State::Created);
    crawler->Start(true);
    EXPECT_EQ(crawler->GetState(), State::Paused);
    crawler->Pause();
    EXPECT_EQ(crawler->GetState(), State::Paused);
    crawler->Resume();
    EXPECT_EQ(crawler->GetState(), State::Running);
    // A second Start changes nothing.
    crawler->Start(true);
    EXPECT_EQ(crawler->GetState(), State::Running);
    crawler->Pause();
    EXPECT_EQ(crawler->GetState(), State::Paused);
    crawler->Shutdown();
    EXPECT_EQ(crawler->GetState(), State::ShutDown);
    // The state is checked after each operation in turn, so the message of a failure comes from
    // the one that left ShutDown. Shutdown itself is in the list because it may be called twice.
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { crawler->Start(false); }, [&] { crawler->Resume(); }, [&] { crawler->Pause(); },
             [&] { crawler->Shutdown(); }}) {
        operation();
        EXPECT_EQ(crawler->GetState(), State::ShutDown);
    }
    // The commit operations and the disk space work in every state.
    crawler->Lock();
    // An empty set of documents is enough, as the point is only that the commit calls raise
    // nothing even after Shutdown.
    crawler->PreCommit(ProcessedDocumentSet());
    crawler->Commit();
    crawler->Rollback();
    crawler->Unlock();
    // The disk space used is both cache files' sizes.
    EXPECT_EQ(crawler->GetDiskSpaceUsed(), std::filesystem::file_size(DatabaseDirectory() + "MAPICrawler.udb") +
                                               std::filesystem::file_size(DatabaseDirectory() + "MAPICrawler.uvs"));
}

// Sources can be added before Start, but requests for refreshes are dropped before their source
// key is looked at. The same calls with the same unknown key raise an exception once the crawler
// has started.
TEST_F(MAPICrawlerTest, BeforeStartSourcesWorkAndRefreshesDoNothing)
{
    const MAPIInformationSourcePtr source = MAPITesting::MailSource({u"mapi://Mailbox/Inbox"});
    crawler->AddSource(source);
    const SourceKey key = source->GetSourceKey();
    EXPECT_TRUE(crawler->GetSource(key));
    EXPECT_FALSE(crawler->DeleteURI(key, u"mapi://Mailbox/Inbox", true, true));
    // Nothing is checked before Start: even an unknown source raises nothing.
    const SourceKey unknown(9, 9, 9);
    EXPECT_NO_THROW(crawler->RefreshSource(unknown, false));
    EXPECT_NO_THROW(crawler->RefreshURI(unknown, u"mapi://Mailbox/Inbox", true, false, true));
    EXPECT_NO_THROW(crawler->StopRefresh(unknown));
    EXPECT_NO_THROW(crawler->PauseRefresh(unknown));
    EXPECT_NO_THROW(crawler->ResumeRefresh(unknown));
    // An empty journal shows that the calls were not merely free of errors but left nothing with
    // the dispatcher either.
    EXPECT_TRUE(journal.Take().empty());

    crawler->Start(false);
    EXPECT_THROW(crawler->RefreshSource(unknown, false), InvalidInformationSourceException);
    EXPECT_THROW(crawler->RefreshURI(unknown, u"mapi://Mailbox/Inbox", true, false, true),
                 InvalidInformationSourceException);
    EXPECT_THROW(crawler->StopRefresh(unknown), InvalidInformationSourceException);
    EXPECT_THROW(crawler->PauseRefresh(unknown), InvalidInformationSourceException);
    EXPECT_THROW(crawler->ResumeRefresh(unknown), InvalidInformationSourceException);
    // DeleteURI differs from the refresh calls: for an unknown source it answers false, after
    // Start as before it.
    EXPECT_FALSE(crawler->DeleteURI(unknown, u"mapi://Mailbox/Inbox", true, true));
}

TEST_F(MAPICrawlerTest, SourcesAreCopiedKeyedAndChecked)
{
    const MAPIInformationSourcePtr source = MAPITesting::MailSource({u"mapi://Mailbox/Inbox"});
    const SourceKey key = source->GetSourceKey();
    crawler->AddSource(source);
    // The crawler holds a copy of its own.
    EXPECT_NE(crawler->GetSource(key).Get(), source.Get());
    EXPECT_EQ(crawler->GetSource(key)->Name(), u"Mail");

    // A second source under the key: refused, the first stays.
    const MAPIInformationSourcePtr twin = MAPITesting::MailSource({u"mapi://Mailbox/Sent"});
    EXPECT_THROW(crawler->AddSource(twin), InformationSourceAlreadyExistsException);
    EXPECT_EQ(crawler->GetSource(key)->StartingURIs(), InformationSource::URIList{u"mapi://Mailbox/Inbox"});

    // Modified: replaced; keeping every address deletes nothing.
    const MAPIInformationSourcePtr wider = MAPITesting::MailSource({u"mapi://Mailbox/Inbox", u"mapi://Mailbox/Sent"});
    // The new address list contains the old one, so no address falls away and the journal stays
    // empty.
    crawler->ModifySource(wider);
    EXPECT_EQ(crawler->GetSource(key)->StartingURIs().size(), 2u);
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_THROW(crawler->ModifySource(MAPITesting::MailSource({u"mapi://Mailbox/"}, 8)),
                 InvalidInformationSourceException);

    // The key ends in 8, the identifier of the source refused just above, so this also shows that
    // the failed ModifySource did not add it.
    EXPECT_THROW(crawler->RemoveSource(SourceKey(2, 3, 8)), InvalidInformationSourceException);
    crawler->RemoveSource(key);
    EXPECT_FALSE(crawler->GetSource(key));

    // After Shutdown, sources are dropped and new ones are ignored without error.
    crawler->AddSource(source);
    crawler->Shutdown();
    EXPECT_FALSE(crawler->GetSource(key));
    EXPECT_NO_THROW(crawler->AddSource(MAPITesting::MailSource({u"mapi://Mailbox/"}, 11)));
    EXPECT_FALSE(crawler->GetSource(SourceKey(2, 3, 11)));
    // On a crawler that is shut down, changing or removing an absent source is ignored, whereas
    // the same calls raised an exception earlier in this test.
    EXPECT_NO_THROW(crawler->ModifySource(source));
    EXPECT_NO_THROW(crawler->RemoveSource(key));
}

} // namespace
} // namespace Tolvan
