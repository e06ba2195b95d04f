// A started instance crawls, converts and indexes a file source over pages
// of the Python documentation (python3.11-doc) with every real component:
// the file crawler, the command dispatcher converting through the
// conversion module program, the index container. A refresh asked while
// crawling is paused indexes nothing; from a start with crawling on, every
// page is found, a pinned page heads its query, and a stop and a new start
// give the same answers. A source added to the running instance converts
// its documents too.

#include "InstanceConversionModuleSupport.h"
#include "InstanceSearchTestSupport.h"
#include "InstanceValidationSupport.h"

#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <Converter/Converter.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <Platform/Accounts.h>
#include <Platform/ComputerName.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace InstanceEndToEndTests {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceTesting;

const char PAGES[] = "/usr/share/doc/python3.11/html/tutorial";
const Tolvan::SourceKey SOURCE(3, 1, 1);
// As root the conversion module runs under this account.
const char MODULE_ACCOUNT[] = "nobody";

// Before any test: the conversion module is the build's program, its
// manager made over the program's one folder.
const ::testing::Environment* const CONVERSION_MODULE = ::testing::AddGlobalTestEnvironment(
    new Tolvan::Testing::ConversionModuleEnvironment(KYTO_CONVERTER, MODULE_ACCOUNT));

class InstanceEndToEndTest : public Tolvan::Testing::InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        if (!std::filesystem::is_directory(PAGES))
            GTEST_SKIP() << "no pages in " << PAGES;
        m_Share = m_Files.File("share");
        std::filesystem::create_directory(m_Share);
        for (const auto& entry : std::filesystem::directory_iterator(PAGES)) {
            if (entry.path().extension() != ".html")
                continue;
            std::filesystem::copy_file(entry.path(), m_Share + "/" + entry.path().filename().string());
            ++m_PageCount;
        }
        // The module's account converts in the documents' temporary folder.
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
            ::setenv("KYTO_CONVERT_USER", MODULE_ACCOUNT, 1);
    }
    void TearDown() override
    {
        m_Instance.Reset();
        if (ZorvoConvertersNS::ProxyManager* manager = Tolvan::Converter::SharedProxyManager())
            manager->Kill();
        ::unsetenv("KYTO_CONVERT_USER");
        const std::string runtime = m_Runtime;
        InstanceTest::TearDown();
        std::system(("rm -rf '" + runtime + "'-convert-*").c_str());
    }

    std::string Page(const std::string& name) const { return "file://" + m_Share + "/" + name; }

    // One physical index; its collection "Docs" may be searched by this
    // test's account, its file source crawls the share and "python" pins
    // the appendix; without the source, nothing is pinned.
    std::string Sections(bool withSource = true) const
    {
        Tolvan::Testing::SourceXml source;
        source.Addresses = "<StartingAddress ID=\"1\"><Address value=\"file://" + m_Share +
                           "/\"/></StartingAddress>";
        source.Patterns = "<AddressPattern ID=\"1\"><Expression value=\"file://" + m_Share +
                          "/*\"/><Allowed value=\"true\"/></AddressPattern>";
        source.Extra = "<IndexSecurity value=\"false\"/>";
        Tolvan::Testing::PhysicalIndexXml index;
        index.Collections = "<Collection ID=\"1\"><Name value=\"Docs\"/><AllowedUsers value=\"" +
                            Vorsk::Testing::Utf8(OwnAccount()) + "\"/><Sources>" + (withSource ? source.Xml() : "") +
                            "</Sources></Collection>";
        index.Extra = "<FieldAliases/><FixedResults><FixedResult ID=\"1\"><Enabled value=\"true\"/><Queries>"
                      "<Query ID=\"1\"><Value value=\"python\"/></Query></Queries><Results><Result ID=\"1\">"
                      "<URI value=\"" +
                      Page("appendix.html") +
                      "\"/><CollectionID value=\"1\"/><SourceID value=\"1\"/><Rank value=\"1\"/></Result>"
                      "</Results></FixedResult></FixedResults>";
        if (!withSource)
            index.Extra = "<FieldAliases/><FixedResults/>";
        return "<Converters><Converter ID=\"1\"><Name value=\"Local\"/><NumberOfThreads value=\"2\"/></Converter>"
               "</Converters><PhysicalIndexes>" +
               index.Xml(m_Files.File("slice")) + "</PhysicalIndexes>";
    }

    // The addresses that the query "python" finds in "Docs", in order.
    std::vector<std::u16string> Answer()
    {
        Tolvan::RequestPerformQuery request;
        request.Expression(u"python");
        request.Collections({u"Docs"});
        request.NumberOfResult(100);
        request.PhysicalIndexID(3);
        const auto client = Connect(true);
        EXPECT_TRUE(client->SendRequest(Tolvan::InstanceMessages::PerformQuery, Tolvan::Testing::Encode(request)));
        Tolvan::ResultPerformQueryReader result;
        EXPECT_TRUE(Tolvan::Testing::ReadRecord(*client, result));
        EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
        std::vector<std::u16string> addresses;
        for (const Tolvan::QueryResultPtr& entry : result.GetResultsV())
            addresses.push_back(Platform::WidenUtf8(entry->Document.GetURI()));
        return addresses;
    }
    // Commits what was indexed until `done` holds, generously.
    template <class Done>
    bool IndexUntil(Instance& instance, Done&& done, std::chrono::seconds limit = std::chrono::seconds(120))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            InstanceTesting::ContainerOf(instance)->Flush();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return done();
    }

    std::string m_Share;
    std::size_t m_PageCount = 0;
    // The conversion module converts in the program's one folder, made
    // before any test: the instance's documents use it too.
    static const Vorsk::Testing::ScratchDirectory& SharedCache()
    {
        return Tolvan::Testing::ConversionModuleFolder();
    }
    const Vorsk::Testing::ScratchDirectory& m_Cache = SharedCache();
};

TEST_F(InstanceEndToEndTest, AFileSourceIsCrawledConvertedAndIndexedAndSurvivesARestart)
{
    WriteConfig({{ConfigHelpers::CACHE_FILES_PATH_NAME, m_Cache.Path()}, {ConfigHelpers::CRAWLING_PAUSED_NAME, "true"}},
                Sections());
    Instance& instance = Make();
    instance.Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
    ASSERT_NE(instance.GetState() & Instance::STATE_CRAWLING_PAUSED, 0u);

    // A refresh of the source, as its scheduled task or an administrator
    // asks for it.
    const auto refresh = [&] { InstanceTesting::CrawlersEngineOf(instance)->RefreshSource(SOURCE, false); };
    // Paused crawlers index nothing.
    refresh();
    const auto indexed = [&] { return InstanceTesting::ContainerOf(instance)->GetNumberOfDocumentsInIndex(); };
    IndexUntil(instance, [] { return false; }, std::chrono::seconds(3));
    EXPECT_TRUE(Answer().empty());

    // Crawling again, from a new start.
    InstanceTesting::Stop(instance);
    InstanceTesting::LockConfig(instance);
    *InstanceTesting::Config(instance).GetSection(ConfigHelpers::SECTION_GLOBAL)->GetValue(
        ConfigHelpers::CRAWLING_PAUSED_NAME) = false;
    InstanceTesting::UnlockConfig(instance);
    InstanceTesting::Start(instance);
    ASSERT_EQ(instance.GetState(), Instance::STATE_STARTED | Instance::STATE_READ_WRITE);
    refresh();

    std::vector<std::u16string> answer;
    ASSERT_TRUE(IndexUntil(instance, [&] {
        answer = Answer();
        return answer.size() >= m_PageCount;
    })) << answer.size() << " of " << m_PageCount << " pages, " << indexed() << " documents";
    EXPECT_EQ(answer.size(), m_PageCount);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer.front(), Platform::WidenUtf8(Page("appendix.html")));

    // The same answers after a stop and a start.
    InstanceTesting::Stop(instance);
    InstanceTesting::Start(instance);
    std::vector<std::u16string> again;
    EXPECT_TRUE(IndexUntil(instance, [&] {
        again = Answer();
        return again == answer;
    }));
    EXPECT_EQ(again, answer);
}

// The source created in the running instance's configuration reaches the
// crawlers and the dispatcher's conversion settings through the visitors:
// its pages are converted and found without a restart.
TEST_F(InstanceEndToEndTest, ASourceAddedWhileRunningIsCrawledAndConverted)
{
    WriteConfig({{ConfigHelpers::CACHE_FILES_PATH_NAME, m_Cache.Path()}}, Sections(false));
    Instance& instance = Make();
    instance.Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
    ASSERT_EQ(instance.GetState(), Instance::STATE_STARTED | Instance::STATE_READ_WRITE);

    InstanceTesting::LockConfig(instance);
    const auto source = InstanceTesting::Config(instance)
                            .GetSection(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources")
                            ->CreateSection(u"1", u"Source");
    source->CreateValue(u"Name", u"Pages");
    source->CreateValue(u"IndexSecurity", u"false");
    source->CreateSection(u"StartingAddresses", u"")
        ->CreateSection(u"1", u"StartingAddress")
        ->CreateValue(u"Address", Platform::WidenUtf8("file://" + m_Share + "/"));
    source->CreateSection(u"AddressPatterns", u"")
        ->CreateSection(u"1", u"AddressPattern")
        ->CreateValue(u"Expression", Platform::WidenUtf8("file://" + m_Share + "/*"));
    const auto types = source->CreateSection(u"DocumentTypes", u"");
    for (const auto& [id, name] : {std::pair{u"90", u"other"}, std::pair{u"91", u"no extension"},
                                   std::pair{u"92", u"exchange items"}})
        types->CreateSection(id, u"DocumentType")->CreateValue(u"Name", name);
    source->CreateSection(u"Fields", u"");
    InstanceTesting::UnlockConfig(instance);
    InstanceTesting::ApplyConfigModifications(instance);

    InstanceTesting::CrawlersEngineOf(instance)->RefreshSource(SOURCE, false);
    std::vector<std::u16string> answer;
    EXPECT_TRUE(IndexUntil(instance, [&] {
        answer = Answer();
        return answer.size() >= m_PageCount;
    })) << answer.size() << " of " << m_PageCount << " pages";
    EXPECT_EQ(answer.size(), m_PageCount);
}

// A converter of a converter host on this machine converts in the host's
// process, as the module's account, in the converter's temporary folder:
// the start gives the account that folder. One whose folder cannot be
// prepared does not start, with the folder, the account and the reason;
// the others start.
TEST_F(InstanceEndToEndTest, AHostConvertersTemporaryFolderIsGivenToTheAccountAtTheStart)
{
    if (!ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
        GTEST_SKIP() << "the host runs under another account only when the service runs as root";
    const std::string host = Platform::NarrowToUtf8(Platform::ComputerName());
    const std::string prepared = m_Files.File("host/tmp");
    const std::string blocked = m_Files.File("blocked");
    Vorsk::Testing::WriteFile(blocked, "a file where the folder should be");
    const auto converter = [&](const char* id, const std::string& folder) {
        return std::string("<Converter ID=\"") + id + "\"><Name value=\"Host " + id + "\"/><HostName value=\"" + host +
               "\"/><TempPath value=\"" + folder + "\"/><NumberOfThreads value=\"1\"/></Converter>";
    };
    std::string sections = Sections(false);
    const std::string end = "</Converters>";
    sections.insert(sections.find(end), converter("2", prepared) + converter("3", blocked));
    WriteConfig({{ConfigHelpers::CACHE_FILES_PATH_NAME, m_Cache.Path()}}, sections);
    Instance& instance = Make();
    instance.Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
    ASSERT_EQ(instance.GetState(), Instance::STATE_STARTED | Instance::STATE_READ_WRITE);

    Platform::UserAccount account;
    ASSERT_EQ(Platform::FindUser(MODULE_ACCOUNT, account), 0);
    struct stat status{};
    ASSERT_EQ(::stat(prepared.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, account.uid);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    const std::u16string refusal = Platform::WidenUtf8("The conversion module, which runs as nobody, cannot work in " +
                                                       blocked + ": " + blocked +
                                                       " cannot be prepared for it (Not a directory).");
    EXPECT_EQ(m_Log->Count(refusal), 1u);
}

} // namespace InstanceEndToEndTests
