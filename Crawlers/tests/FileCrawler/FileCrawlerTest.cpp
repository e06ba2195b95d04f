// The file crawler's object: its source's custom data, its settings stream,
// sources, life cycle and threads, removals on request and log entries.

#include "FileCrawlerTestSupport.h"

#include <Crawlers/CrawlerException.h>
#include <Crawlers/CrawlersFactory.h>

#include <CommandDispatcher/DeleteCommands.h>
#include <CrawlersEngine/CrawlersFactoryCallInterface.h>
#include <VorskBase/VorskException.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include "InformationSourceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Tolvan::FileTesting {
namespace {

std::string DataBytes(const InformationSource& source)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    source.Data(stream);
    return buffer.Bytes();
}

// A source of another class whose custom data holds the given bytes.
class CarrierSource : public InformationSource {
public:
    CarrierSource(const InformationSource& base, std::string bytes) : InformationSource(base), m_Bytes(std::move(bytes))
    {
    }
    void Data(Vorsk::BinaryStream& stream) const override
    {
        for (const char byte : m_Bytes)
            stream << static_cast<std::uint8_t>(byte);
    }

private:
    std::string m_Bytes;
};

TEST(FileInformationSourceTest, ThreeFlagBytesByteForByte)
{
    const Testing::TestSource base({u"file:///srv/a"});
    const struct {
        FileInformationSource::Flags flags;
        std::string bytes;
    } cases[] = {
        {{false, false, false}, std::string("\x00\x00\x00", 3)},
        {{true, false, false}, std::string("\x01\x00\x00", 3)},
        {{false, true, false}, std::string("\x00\x01\x00", 3)},
        {{false, false, true}, std::string("\x00\x00\x01", 3)},
        {{true, true, true}, std::string("\x01\x01\x01", 3)},
    };
    for (const auto& test : cases) {
        const FileInformationSource source(base, test.flags);
        EXPECT_EQ(DataBytes(source), test.bytes);
        // Read back from the bytes, from the source itself, and from a source
        // of another class carrying them.
        Vorsk::ByteStreamBuf in(test.bytes);
        Vorsk::BinaryStream stream(in);
        EXPECT_EQ(FileInformationSource(base, stream).GetFlags(), test.flags);
        EXPECT_EQ(FileInformationSource(static_cast<const InformationSource&>(source)).GetFlags(), test.flags);
        EXPECT_EQ(FileInformationSource(CarrierSource(base, test.bytes)).GetFlags(), test.flags);
    }
    // Any byte but 0 is true; the base part is kept as it is.
    const FileInformationSource read(CarrierSource(base, std::string("\x02\x00\xFF", 3)));
    EXPECT_TRUE(read.UseIndexContentFlag());
    EXPECT_FALSE(read.IndexHiddenFiles());
    EXPECT_TRUE(read.PreserveLastAccessDate());
    EXPECT_EQ(read.GetSourceKey(), base.GetSourceKey());
    EXPECT_EQ(read.StartingURIs(), base.StartingURIs());
}

TEST(FileInformationSourceTest, CustomDataCutShortEndsInTheEndOfDataError)
{
    const Testing::TestSource base({u"file:///srv/a"});
    for (const std::string& bytes : {std::string(), std::string("\x01", 1), std::string("\x01\x01", 2)}) {
        Vorsk::ByteStreamBuf in(bytes);
        Vorsk::BinaryStream stream(in);
        EXPECT_THROW(FileInformationSource(base, stream), Vorsk::BinaryStreamGetEOFException);
        EXPECT_THROW(FileInformationSource{CarrierSource(base, bytes)}, Vorsk::BinaryStreamGetEOFException);
    }
    // A source that writes no custom data at all is no file source.
    EXPECT_THROW(FileInformationSource{base}, Vorsk::BinaryStreamGetEOFException);
}

TEST(FileInformationSourceTest, FieldConstructorNamesTheFileCrawler)
{
    SourceOptions options;
    options.StartingURIs = {u"file:///b", u"file:///a"};
    options.Flags = {false, true, false};
    const FileInformationSourcePtr source = MakeSource(options);
    EXPECT_EQ(source->CrawlerID(), "FILECRAWLER2.0");
    EXPECT_EQ(source->StartingURIs(), (std::vector<std::u16string>{u"file:///a", u"file:///b"}));
    EXPECT_TRUE(source->IndexHiddenFiles());
    const FileInformationSource copy(*source);
    EXPECT_EQ(copy.GetFlags(), source->GetFlags());
    EXPECT_EQ(DataBytes(copy), std::string("\x00\x01\x00", 3));
}

TEST(FileCrawlerSettingsTest, SevenByteStreamEndsInTheEndOfDataError)
{
    Testing::MemoryIndexDispatcher index;
    Vorsk::ByteStreamBuf in(std::string("\x00\x00\x00\x00\x02\x00\x00", 7));
    Vorsk::BinaryStream stream(in);
    EXPECT_THROW(FileCrawler(&index, stream, {}, {}, 500), Vorsk::BinaryStreamGetEOFException);

    Vorsk::ByteStreamBuf eight(std::string("\xFF\xFF\xFF\xFF\x03\x00\x00\x00", 8));
    Vorsk::BinaryStream full(eight);
    FileCrawler crawler(&index, full, {}, {}, 500);
    EXPECT_EQ(crawler.GetConfig(), FileCrawlerConfig(VorskThread::ThreadPriority::BELOW_NORMAL, 3));
    // A change cut short changes nothing; a whole one is taken.
    Vorsk::ByteStreamBuf cut(std::string("\x01\x00\x00\x00\x05", 5));
    Vorsk::BinaryStream cutStream(cut);
    EXPECT_THROW(crawler.ConfigChanged(cutStream), Vorsk::BinaryStreamGetEOFException);
    EXPECT_EQ(crawler.GetConfig().NbRefreshThreads(), 3u);
    Vorsk::ByteStreamBuf next(std::string("\x01\x00\x00\x00\x05\x00\x00\x00", 8));
    Vorsk::BinaryStream nextStream(next);
    crawler.ConfigChanged(nextStream);
    EXPECT_EQ(crawler.GetConfig(), FileCrawlerConfig(VorskThread::ThreadPriority::ABOVE_NORMAL, 5));
    // Ignored once shut down.
    crawler.Shutdown();
    Vorsk::ByteStreamBuf late(std::string("\x00\x00\x00\x00\x01\x00\x00\x00", 8));
    Vorsk::BinaryStream lateStream(late);
    crawler.ConfigChanged(lateStream);
    EXPECT_EQ(crawler.GetConfig().NbRefreshThreads(), 5u);
}

TEST(FileCrawlerFactoryTest, FactoryCreatesTheFileCrawlerByItsIdentifier)
{
    Testing::MemoryIndexDispatcher index;
    CrawlersFactory factory;
    for (const char* id : {"FILECRAWLER2.0 ", "filecrawler2.0", "FILECRAWLER2"}) {
        Vorsk::ByteStreamBuf in(ConfigBytes(1));
        Vorsk::BinaryStream stream(in);
        EXPECT_TRUE(factory.CreateCrawler(id, stream, &index, {}, {}).IsNull()) << id;
    }
    Vorsk::ByteStreamBuf in(ConfigBytes(1));
    Vorsk::BinaryStream stream(in);
    const CrawlerPtr crawler = factory.CreateCrawler("FILECRAWLER2.0", stream, &index, {}, {});
    ASSERT_FALSE(crawler.IsNull());
    EXPECT_EQ(crawler->ID(), "FILECRAWLER2.0");
    EXPECT_EQ(crawler->GetSupportedSchemeType(), VorskNetwork::URI::SCHEME_FILE);
    EXPECT_EQ(crawler->GetDiskSpaceUsed(), 0u);
    // The transaction operations do nothing.
    crawler->Lock();
    crawler->PreCommit({});
    crawler->Commit();
    crawler->Rollback();
    crawler->Unlock();
    EXPECT_TRUE(index.Commands().empty());
}

class FileCrawlerLifeCycleTest : public CrawlerFixture {};

TEST_F(FileCrawlerLifeCycleTest, ThreadsRunWhileTheCrawlerHoldsASource)
{
    crawler->Start(false);
    EXPECT_EQ(crawler->GetState(), FileCrawler::RUNNING);
    EXPECT_FALSE(crawler->IsStarted());

    SourceOptions options = Options();
    crawler->AddSource(MakeSource(options));
    EXPECT_TRUE(crawler->IsStarted());
    EXPECT_EQ(crawler->GetRefreshManager().GetState(), RefreshManager::STATE_STARTED);
    EXPECT_THROW(crawler->AddSource(MakeSource(options)), InformationSourceAlreadyExistsException);

    SourceOptions second = Options();
    second.Key = SourceKey(1, 2, 4);
    crawler->AddSource(MakeSource(second));
    crawler->RemoveSource(options.Key);
    EXPECT_TRUE(crawler->IsStarted());
    crawler->RemoveSource(second.Key);
    EXPECT_FALSE(crawler->IsStarted());
    EXPECT_EQ(crawler->GetState(), FileCrawler::RUNNING);
    EXPECT_THROW(crawler->RemoveSource(second.Key), InvalidInformationSourceException);
    // Every source the dispatcher was told to stop was let go again.
    EXPECT_TRUE(index.StoppedSources().empty());

    crawler->AddSource(MakeSource(options));
    EXPECT_TRUE(crawler->IsStarted());
    EXPECT_EQ(crawler->GetRefreshManager().GetState(), RefreshManager::STATE_STARTED);
}

TEST_F(FileCrawlerLifeCycleTest, StatesChangeOnlyWhereTheyMay)
{
    // Sources may be added before Start; they wait for it.
    crawler->AddSource(MakeSource(Options()));
    EXPECT_FALSE(crawler->IsStarted());
    crawler->Pause();
    crawler->Resume();
    EXPECT_EQ(crawler->GetState(), FileCrawler::CREATED);

    crawler->Start(true);
    EXPECT_EQ(crawler->GetState(), FileCrawler::PAUSED);
    EXPECT_TRUE(crawler->IsStarted());
    EXPECT_EQ(crawler->GetRefreshManager().GetState(), RefreshManager::STATE_PAUSED);
    crawler->Start(false);
    crawler->Pause();
    EXPECT_EQ(crawler->GetState(), FileCrawler::PAUSED);
    crawler->Resume();
    EXPECT_EQ(crawler->GetState(), FileCrawler::RUNNING);
    EXPECT_EQ(crawler->GetRefreshManager().GetState(), RefreshManager::STATE_STARTED);
    crawler->Resume();
    EXPECT_EQ(crawler->GetState(), FileCrawler::RUNNING);
    crawler->Pause();
    EXPECT_EQ(crawler->GetRefreshManager().GetState(), RefreshManager::STATE_PAUSED);

    crawler->Shutdown();
    EXPECT_EQ(crawler->GetState(), FileCrawler::SHUT_DOWN);
    EXPECT_FALSE(crawler->IsStarted());
    crawler->Shutdown();
    crawler->Start(false);
    crawler->Resume();
    EXPECT_EQ(crawler->GetState(), FileCrawler::SHUT_DOWN);
    // Nothing is held any more, and nothing can be added.
    crawler->AddSource(MakeSource(Options()));
    EXPECT_TRUE(crawler->FindSource(Options().Key).IsNull());
    EXPECT_FALSE(crawler->DeleteURI(Options().Key, Root(), true, true));
}

TEST_F(FileCrawlerLifeCycleTest, UnknownKeysRaiseTheInvalidSourceError)
{
    crawler->Start(false);
    const SourceKey unknown(9, 9, 9);
    EXPECT_THROW(crawler->ModifySource(MakeSource(Options())), InvalidInformationSourceException);
    EXPECT_THROW(crawler->RemoveSource(unknown), InvalidInformationSourceException);
    EXPECT_THROW(crawler->RefreshSource(unknown, false), InvalidInformationSourceException);
    EXPECT_THROW(crawler->RefreshURI(unknown, Root(), true, false, false), InvalidInformationSourceException);
    EXPECT_THROW(crawler->StopRefresh(unknown), InvalidInformationSourceException);
    EXPECT_THROW(crawler->PauseRefresh(unknown), InvalidInformationSourceException);
    EXPECT_THROW(crawler->ResumeRefresh(unknown), InvalidInformationSourceException);
    EXPECT_THROW(crawler->EnableLiveIndexing(unknown), InvalidInformationSourceException);
    EXPECT_THROW(crawler->DisableLiveIndexing(unknown), InvalidInformationSourceException);
    EXPECT_FALSE(crawler->DeleteURI(unknown, Root(), true, true));
}

TEST_F(FileCrawlerLifeCycleTest, DeleteURIRemovesADocumentOrAFolder)
{
    SourceOptions options = Options();
    crawler->AddSource(MakeSource(options));
    const std::u16string root = Root();
    Testing::MemoryIndexDispatcher::Entry entry;
    index.Put(options.Key, root + u"/a.txt", entry);
    index.Put(options.Key, root + u"/dir/b.txt", entry);
    index.Put(options.Key, root + u"/dir/sub/c.txt", entry);

    // Not started: nothing.
    EXPECT_FALSE(crawler->DeleteURI(options.Key, root + u"/a.txt", false, true));
    crawler->Start(false);

    EXPECT_TRUE(crawler->DeleteURI(options.Key, root + u"/a.txt", false, true));
    auto commands = index.Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->GetType(), Command::REMOVE_DOCUMENT);
    EXPECT_EQ(commands[0]->GetLogEntry()->GetComment(), u"Remove document " + root + u"/a.txt");
    EXPECT_EQ(index.CommitRequests(), 1u);

    // A folder, not recursive: what lies directly in it.
    EXPECT_TRUE(crawler->DeleteURI(options.Key, root + u"/dir", false, false));
    commands = index.Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1]->GetType(), Command::DELETE_URI);
    EXPECT_FALSE(static_cast<const DeleteURICommand&>(*commands[1]).GetRecursive());
    EXPECT_EQ(commands[1]->GetLogEntry()->GetComment(), u"Remove all documents from " + root + u"/dir");
    EXPECT_EQ(index.CommitRequests(), 1u);
    EXPECT_TRUE(index.Holds(options.Key, root + u"/dir/sub/c.txt"));

    EXPECT_TRUE(crawler->DeleteURI(options.Key, root + u"/dir/", true, true));
    EXPECT_FALSE(index.Holds(options.Key, root + u"/dir/sub/c.txt"));
    EXPECT_EQ(index.CommitRequests(), 2u);

    // Unknown to the index: nothing queued, no commit.
    EXPECT_FALSE(crawler->DeleteURI(options.Key, root + u"/nothing", true, true));
    EXPECT_EQ(index.Commands().size(), 3u);
    EXPECT_EQ(index.CommitRequests(), 2u);
}

TEST_F(FileCrawlerLifeCycleTest, ModifySourceRemovesWhatADroppedStartingURIHeld)
{
    const std::u16string root = Root();
    SourceOptions options = Options();
    options.StartingURIs = {root + u"/A", root + u"/B", root + u"/D.txt"};
    crawler->AddSource(MakeSource(options));
    crawler->Start(false);
    Testing::MemoryIndexDispatcher::Entry entry;
    index.Put(options.Key, root + u"/A/a.txt", entry);
    index.Put(options.Key, root + u"/B/b.txt", entry);
    index.Put(options.Key, root + u"/B/x/c.txt", entry);
    index.Put(options.Key, root + u"/D.txt", entry);

    options.StartingURIs = {root + u"/A", root + u"/C"};
    crawler->ModifySource(MakeSource(options));
    EXPECT_TRUE(index.Holds(options.Key, root + u"/A/a.txt"));
    EXPECT_FALSE(index.Holds(options.Key, root + u"/B/b.txt"));
    EXPECT_FALSE(index.Holds(options.Key, root + u"/B/x/c.txt"));
    EXPECT_FALSE(index.Holds(options.Key, root + u"/D.txt"));
    const auto commands = index.Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0]->GetType(), Command::DELETE_URI);
    EXPECT_TRUE(static_cast<const DeleteURICommand&>(*commands[0]).GetRecursive());
    EXPECT_EQ(commands[1]->GetType(), Command::REMOVE_DOCUMENT);
    // No refresh of C is started.
    EXPECT_TRUE(crawler->GetRefreshManager().Empty());
    EXPECT_EQ(crawler->FindSource(options.Key)->StartingURIs(), options.StartingURIs);
}

TEST_F(FileCrawlerLifeCycleTest, LogMessageDoesNotSearchTheInsertedText)
{
    const auto entry = crawler->LogMessage(CrawlersMessages::REMOVE_DOCUMENT, u"file:///%1/x", FileCrawler::Severity::NORMAL);
    EXPECT_EQ(entry->GetComment(), u"Remove document file:///%1/x");
    EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_URI), u"file:///%1/x");
    EXPECT_EQ(FileCrawler::CatalogueText(CrawlersMessages::LIVE_INDEXING_FAILED_FOR_URL, {u"%2", u"S", u"E"}),
              u"Unable to enable real-time indexing for the URL %2 of the S source. Error: E");
}

TEST_F(FileCrawlerLifeCycleTest, ConcurrentSourceChangesPausesAndFilesAreClean)
{
    crawler->Start(false);
    for (int file = 0; file < 20; ++file)
        Write("f" + std::to_string(file) + ".txt", "content " + std::to_string(file));
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int round = 0; round < 30; ++round) {
            SourceOptions options = Options();
            options.Key = SourceKey(1, 2, static_cast<std::uint16_t>(10 + round % 3));
            try {
                crawler->AddSource(MakeSource(options));
                crawler->ModifySource(MakeSource(options));
                crawler->RemoveSource(options.Key);
            } catch (const CrawlerException&) {
            }
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < 30; ++round) {
            crawler->Pause();
            crawler->Resume();
        }
    });
    threads.emplace_back([&] {
        const FileInformationSourcePtr source = MakeSource(Options());
        while (!done) {
            for (int file = 0; file < 20; ++file)
                Process(tree.File("f" + std::to_string(file) + ".txt"), *source, true);
        }
    });
    threads[0].join();
    threads[1].join();
    done = true;
    threads[2].join();
    EXPECT_EQ(crawler->GetState(), FileCrawler::RUNNING);
    EXPECT_FALSE(crawler->IsStarted());
}

} // namespace
} // namespace Tolvan::FileTesting
