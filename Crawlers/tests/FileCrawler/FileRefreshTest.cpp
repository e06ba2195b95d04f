// The file refresh: the URI depth rule, the walk over real trees with the
// in-memory index, refresh requests and records, the rebuild at start, and
// the index brought equal to the disk.

#include "FileCrawlerTestSupport.h"

#include <Crawlers/CrawlerException.h>
#include <Crawlers/FileItemLists.h>
#include <Crawlers/FileRefreshCommand.h>
#include <Crawlers/FileURIDepth.h>
#include <Crawlers/RefreshManagerException.h>

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CrawlersEngine/CommandEventInfo.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <chrono>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace Tolvan::FileTesting {
namespace {

TEST(FileURIDepthTest, DepthRuleCases)
{
    const std::u16string S = u"file:///srv/docs";
    const struct {
        std::u16string uri;
        bool recursive;
        std::uint32_t maximum;
        bool caseSensitive;
        bool matches;
        std::uint32_t depth;
    } cases[] = {
        {S, true, 0, true, true, 1},
        {S + u"/a.txt", false, 0, true, true, 1},
        {S + u"/a/b.txt", true, 0, true, true, 2},
        {S + u"/a/b.txt", true, 2, true, true, 2},
        {S + u"/a/b.txt", true, 1, true, false, 2},
        {S + u"/a/b.txt", false, 0, true, false, 2},
        {S + u"/a/b/c/d.txt", true, 0, true, true, 4},
        {S + u"x/a.txt", true, 0, true, false, 0},
        {u"file:///srv", true, 0, true, true, 0},
        {u"file:///srv/", true, 0, true, true, 0},
        {u"file:///", true, 0, true, false, 0},
        {u"FILE:///SRV/Docs/A.txt", true, 0, false, true, 1},
        {u"file:///srv/Docs", true, 0, false, true, 1},
        {u"file:///srv/Docs", true, 0, true, false, 0},
    };
    const std::vector<std::u16string> starts{S};
    for (const auto& test : cases) {
        std::uint32_t depth = 99;
        const bool matched =
            GetURIDepth(test.uri, starts, test.recursive, test.maximum, depth, test.caseSensitive) != starts.end();
        EXPECT_EQ(matched, test.matches) << Narrow(test.uri);
        EXPECT_EQ(depth, test.depth) << Narrow(test.uri);
    }
    // A starting URI ending in '/'.
    const std::vector<std::u16string> slashed{u"file:///srv/docs/"};
    std::uint32_t depth = 0;
    EXPECT_NE(GetURIDepth(u"file:///srv/docs/a.txt", slashed, true, 0, depth, true), slashed.end());
    EXPECT_EQ(depth, 1u);
    EXPECT_NE(GetURIDepth(u"file:///srv/docs/a/b.txt", slashed, true, 0, depth, true), slashed.end());
    EXPECT_EQ(depth, 2u);
    // The first match is given; none gives the end.
    const std::vector<std::u16string> two{u"file:///a", u"file:///b"};
    EXPECT_EQ(GetURIDepth(u"file:///b/x", two, true, 0, depth, true), two.begin() + 1);
    EXPECT_EQ(GetURIDepth(u"file:///c/x", two, true, 0, depth, true), two.end());
}

TEST(FileRefreshCustomDataTest, StreamFormByteForByte)
{
    const FileRefreshCustomData data{u"file:///a", u"file:///", true, false};
    Vorsk::ByteStreamBuf buffer;
    data.Write(buffer);
    EXPECT_EQ(Vorsk::Testing::Hex(buffer.Bytes()),
              "09 00 66 00 69 00 6C 00 65 00 3A 00 2F 00 2F 00 2F 00 61 00 08 00 66 00 69 00 6C 00 65 00 3A 00 "
              "2F 00 2F 00 2F 00 01 00");
    Vorsk::ByteStreamBuf in(buffer.Bytes());
    EXPECT_EQ(FileRefreshCustomData::Read(in), data);
    // Cut short: the fields not reached keep their defaults; a claimed
    // length of 2^32 - 1 reserves nothing.
    Vorsk::ByteStreamBuf cut(buffer.Bytes().substr(0, 20));
    EXPECT_EQ(FileRefreshCustomData::Read(cut), (FileRefreshCustomData{u"file:///a", u"", true, false}));
    Vorsk::ByteStreamBuf claimed(std::string("\xFF\xFF\xFF\xFF\xFF\xFF", 6));
    EXPECT_EQ(FileRefreshCustomData::Read(claimed), FileRefreshCustomData());
}

// A crawler whose sources have source-information records.
class FileRefreshTest : public RecordedCrawlerFixture {
protected:
    // A refresh of the whole source, waited for.
    void Refresh(const SourceKey& key, bool force = false)
    {
        crawler->RefreshSource(key, force);
        ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
    }
    std::vector<std::u16string> Indexed(const SourceKey& key) const { return index.URIs(key); }
    std::vector<std::u16string> Removed() const
    {
        std::vector<std::u16string> removed;
        for (const CommandPtr& command : index.Commands()) {
            if (command->GetType() == Command::REMOVE_DOCUMENT || command->GetType() == Command::DELETE_URI)
                removed.push_back(command->GetURI());
        }
        return removed;
    }
    std::uint32_t Adds() const
    {
        std::uint32_t adds = 0;
        for (const CommandPtr& command : index.Commands())
            adds += command->GetType() == Command::ADD;
        return adds;
    }
    // A forced walk of the whole source with a record of its own, to be
    // run as a paused run left it (Resume).
    Vorsk::SmartPtr<FileRefreshCommand> ForcedWalk(const FileInformationSource& source)
    {
        store.DB().LockDB();
        const SourceInfoDB::RefreshInfoRecordPtr record =
            store.DB().GetSourceInfo(source.GetSourceKey())->AddRefreshInfoRecord(RefreshInfo());
        store.DB().UnlockDB();
        return Vorsk::SmartPtr<FileRefreshCommand>(new FileRefreshCommand(RefreshCommand::SOURCE_REFRESH, source, Root(),
                                                                          1, 500, {}, true, true, false, crawler.Get(),
                                                                          &index, log, log, record, 5, false));
    }
    // A refresh record as a stopped service left it, stored in `info`;
    // its number.
    std::uint32_t Stored(const SourceInfoDB::SourceInfoRecordPtr& info, RefreshInfo::RefreshStatus status,
                         RefreshInfo::RefreshType type, const FileRefreshCustomData& data)
    {
        store.DB().LockDB();
        RefreshInfo refresh;
        refresh.SetStatus(status);
        refresh.SetRefreshType(type);
        const auto record = info->AddRefreshInfoRecord(refresh);
        VorskFile::MemoryBuffer buffer(1024);
        data.Write(buffer);
        buffer.SeekG(0);
        record->SetCustomData(buffer);
        record->Update(true);
        store.DB().UnlockDB();
        return record->ID();
    }
    // A new source-information record of the source, given to it.
    SourceInfoDB::SourceInfoRecordPtr Recorded(FileInformationSource& source)
    {
        store.DB().LockDB();
        const auto info = store.DB().CreateSourceInfo(source.GetSourceKey());
        store.DB().UnlockDB();
        source.SetSourceInfo(info);
        return info;
    }
    // The stored record's status and events.
    RefreshInfo Record(const SourceInfoDB::SourceInfoRecordPtr& info, std::uint32_t number)
    {
        store.DB().LockDB();
        const RefreshInfo held = *info->GetRefreshInfoRecord(number);
        store.DB().UnlockDB();
        return held;
    }
    // The command's last refreshed document, as a paused run saved it.
    static void Resume(FileRefreshCommand& command, const std::u16string& last)
    {
        struct Resumable : FileRefreshCommand {
            using FileRefreshCommand::LastRefreshedDocument;
        };
        static_cast<Resumable&>(command).LastRefreshedDocument(last);
    }
};

TEST_F(FileRefreshTest, FirstRefreshIndexesTheTreeAndAnUnchangedOneNothing)
{
    crawler->Start(false);
    Write("a.txt", "a");
    Write("b/c.txt", "c");
    Write("b/d/e.txt", "e");
    Write("f.txt", "f");
    const FileInformationSourcePtr source = AddSource(Options());
    Refresh(source->GetSourceKey());
    EXPECT_EQ(Indexed(source->GetSourceKey()), Disk(tree.Path()));
    EXPECT_EQ(Adds(), 4u);
    // The run asks for its commit once the manager has settled it, which
    // may be a moment after the manager is seen empty.
    EXPECT_TRUE(index.WaitForCommitRequests(1, std::chrono::seconds(60)));
    Refresh(source->GetSourceKey());
    EXPECT_EQ(Adds(), 4u);
    EXPECT_TRUE(Removed().empty());
}

TEST_F(FileRefreshTest, DeletedFilesAndFoldersAreRemoved)
{
    crawler->Start(false);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "keep/x.txt", "gone/y.txt", "gone/z/w.txt",
                             "empty/u.txt", "empty/sub/v.txt"})
        Write(name, name);
    const FileInformationSourcePtr source = AddSource(Options());
    const SourceKey key = source->GetSourceKey();
    Refresh(key);
    // An attachment of the last file, as the index may hold it.
    index.Put(key, URIOf(tree.File("e.txt")) + u"?inner.txt", {});
    index.Put(key, URIOf(tree.File("zz.txt")) + u"?inner.txt", {});

    // Before, between and after the files kept.
    ::unlink(tree.File("a.txt").c_str());
    ::unlink(tree.File("c.txt").c_str());
    ::unlink(tree.File("e.txt").c_str());
    std::filesystem::remove_all(tree.File("gone"));
    std::filesystem::remove(tree.File("empty/u.txt"));
    std::filesystem::remove_all(tree.File("empty/sub"));
    const std::size_t mark = index.Commands().size();
    Refresh(key);
    std::vector<std::u16string> expected = Disk(tree.Path());
    expected.push_back(URIOf(tree.File("zz.txt")) + u"?inner.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Indexed(key), expected);
    std::vector<std::u16string> removals;
    std::uint32_t removeEntries = 0;
    const auto commands = index.Commands();
    for (std::size_t at = mark; at < commands.size(); ++at) {
        const CommandPtr& command = commands[at];
        if (command->GetType() == Command::REMOVE_DOCUMENT) {
            ++removeEntries;
            EXPECT_EQ(command->GetLogEntry()->GetComment(), u"Remove document " + command->GetURI());
        }
    }
    EXPECT_EQ(removeEntries, 4u); // a, c, e and u
}

TEST_F(FileRefreshTest, FilterDepthAndRecursionDecideWhatIsWalked)
{
    crawler->Start(false);
    for (const char* name : {"top.txt", "one/a.txt", "one/two/b.txt", "one/two/three/c.txt", "private/p.txt",
                             "one/private/q.txt"})
        Write(name, name);
    SourceOptions options = Options();
    options.AllowAll = false;
    const FileInformationSourcePtr source = MakeSource(options);
    source->AddAddressPattern(u"*", WILDCARD_PATTERN, true);
    source->AddAddressPattern(u"*/private*", WILDCARD_PATTERN, false);
    store.DB().LockDB();
    source->SetSourceInfo(store.DB().CreateSourceInfo(options.Key));
    store.DB().UnlockDB();
    crawler->AddSource(source);
    const SourceKey key = options.Key;
    // As indexed before the filter: the walk removes what it now refuses.
    index.Put(key, URIOf(tree.File("one/private/q.txt")), {});
    Refresh(key);
    std::set<std::u16string> indexed;
    for (const auto& uri : Indexed(key))
        indexed.insert(uri);
    EXPECT_TRUE(indexed.count(URIOf(tree.File("one/two/three/c.txt"))));
    EXPECT_FALSE(indexed.count(URIOf(tree.File("private/p.txt"))));
    EXPECT_FALSE(indexed.count(URIOf(tree.File("one/private/q.txt"))));

    // Crawling depth 2: files at level 3 and below are removed.
    options.AllowAll = true;
    options.CrawlingDepth = 2;
    const FileInformationSourcePtr shallow = MakeSource(options);
    shallow->AddAddressPattern(u"*/private*", WILDCARD_PATTERN, false);
    shallow->SetSourceInfo(source->GetSourceInfo());
    crawler->ModifySource(shallow);
    Refresh(key);
    indexed.clear();
    for (const auto& uri : Indexed(key))
        indexed.insert(uri);
    EXPECT_TRUE(indexed.count(URIOf(tree.File("one/a.txt"))));
    EXPECT_FALSE(indexed.count(URIOf(tree.File("one/two/b.txt"))));
    EXPECT_FALSE(indexed.count(URIOf(tree.File("one/two/three/c.txt"))));

    // Not recursive: the top folder's files alone; indexed sub-folders are
    // still entered to remove what they hold.
    options.CrawlingDepth = 0;
    options.Recursive = false;
    const FileInformationSourcePtr flat = MakeSource(options);
    flat->AddAddressPattern(u"*/private*", WILDCARD_PATTERN, false);
    flat->SetSourceInfo(source->GetSourceInfo());
    crawler->ModifySource(flat);
    Refresh(key);
    EXPECT_EQ(Indexed(key), (std::vector<std::u16string>{URIOf(tree.File("top.txt"))}));
}

TEST_F(FileRefreshTest, AWalkStoppedAfterOneFileContinuesWhereItStopped)
{
    for (const char* name : {"a/1.txt", "a/2.txt", "a/3.txt", "a/sub/4.txt", "b/5.txt", "c.txt"})
        Write(name, name);
    crawler->Start(false);
    const FileInformationSourcePtr source = AddSource(Options());
    // The walk as a paused run left it: last document a/2.txt. Forced, so
    // that every file it reaches is added again.
    const Vorsk::SmartPtr<FileRefreshCommand> command = ForcedWalk(*source);
    Resume(*command, URIOf(tree.File("a/2.txt")));
    command->Execute();
    auto addedSince = [this](std::size_t mark) {
        std::vector<std::u16string> added;
        const auto commands = index.Commands();
        for (std::size_t at = mark; at < commands.size(); ++at)
            added.push_back(commands[at]->GetURI());
        return added;
    };
    std::vector<std::u16string> added = addedSince(0);
    // The walk's order: c.txt (a folder's files come before its
    // sub-folders), a/1, a/2, a/3, a/sub/4, b/5. Resumed after a/2: the
    // rest, c.txt having been done before a/ was entered.
    EXPECT_EQ(added, (std::vector<std::u16string>{URIOf(tree.File("a/3.txt")), URIOf(tree.File("a/sub/4.txt")),
                                                  URIOf(tree.File("b/5.txt"))}));
    EXPECT_EQ(command->LastRefreshedDocument(), URIOf(tree.File("b/5.txt")));

    // A saved folder gone: the walk goes on with the folders after it.
    std::size_t mark = index.Commands().size();
    Resume(*command, URIOf(tree.File("aa/x.txt")));
    command->Execute();
    added = addedSince(mark);
    EXPECT_EQ(added, (std::vector<std::u16string>{URIOf(tree.File("b/5.txt"))}));

    // A saved document outside the command's URI: from the start.
    mark = index.Commands().size();
    Resume(*command, u"file:///elsewhere/x.txt");
    command->Execute();
    EXPECT_EQ(addedSince(mark).size(), 6u);
}

TEST_F(FileRefreshTest, SingleFilesMissingURIsAndFoldersWithoutAccess)
{
    crawler->Start(false);
    const std::string file = Write("one.txt", "1");
    Write("closed/x.txt", "x");
    const FileInformationSourcePtr source = AddSource(Options());
    const SourceKey key = source->GetSourceKey();
    crawler->RefreshURI(key, URIOf(file), false, false, true);
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
    EXPECT_EQ(Indexed(key), (std::vector<std::u16string>{URIOf(file)}));
    // Gone: a URI refresh removes it, silently.
    ::unlink(file.c_str());
    crawler->RefreshURI(key, URIOf(file), false, false, true);
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
    EXPECT_TRUE(Indexed(key).empty());
    EXPECT_FALSE(log->Saw(u"invalid"));
    // Outside the source.
    EXPECT_THROW(crawler->RefreshURI(key, u"file:///elsewhere/a.txt", false, false, true),
                 URINotSupportedBySourceException);
    // A missing starting folder: message 31.
    SourceOptions missing = Options();
    missing.Key = SourceKey(1, 2, 9);
    missing.StartingURIs = {Root() + u"/nothing"};
    AddSource(missing);
    Refresh(missing.Key);
    EXPECT_TRUE(log->Saw(u"The refresh command failed because the URI " + Root() + u"/nothing is invalid."));
    // A folder without access: message 32, none for observer commands.
    ::chmod(tree.File("closed").c_str(), 0);
    const std::atomic<bool> noStop{false};
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            data[capability / 32].effective &= ~(1u << (capability % 32));
        ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
        for (const bool observer : {true, false}) {
            store.DB().LockDB();
            const auto record = store.DB().GetSourceInfo(key)->AddRefreshInfoRecord(RefreshInfo());
            store.DB().UnlockDB();
            FileRefreshCommand command(RefreshCommand::URI_REFRESH, *source, Root(), 1, 500, {}, true, false, false,
                                       crawler.Get(), &index, log, log, record, 5, observer);
            command.Restart();
            EXPECT_EQ(log->Saw(u"Access is denied for the file or folder " + Wide(tree.File("closed"))), !observer);
        }
    }).join();
    ::chmod(tree.File("closed").c_str(), 0755);
}

TEST_F(FileRefreshTest, ForceRefreshPurgesCommitsThenWalks)
{
    crawler->Start(false);
    Write("a.txt", "a");
    const FileInformationSourcePtr source = AddSource(Options());
    const SourceKey key = source->GetSourceKey();
    for (int n = 0; n < 1200; ++n)
        index.Put(key, u"file:///refused/" + Wide(std::to_string(n)), {});
    SourceOptions options = Options();
    const FileInformationSourcePtr filtered = MakeSource(options);
    filtered->AddAddressPattern(u"file:///refused/*", WILDCARD_PATTERN, false);
    filtered->SetSourceInfo(source->GetSourceInfo());
    crawler->ModifySource(filtered);
    Refresh(key, true);
    EXPECT_EQ(Indexed(key), (std::vector<std::u16string>{URIOf(tree.File("a.txt"))}));
    // The removals all come before the walk's add.
    const auto commands = index.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back()->GetType(), Command::ADD);
    // The purge's commit, then the one the run asks for once settled.
    EXPECT_TRUE(index.WaitForCommitRequests(2, std::chrono::seconds(60)));
}

TEST_F(FileRefreshTest, RefreshSourceMakesOneRecordAndCommandPerStartingURI)
{
    Write("A/a.txt", "a");
    Write("B/b.txt", "b");
    // Paused: the commands stay queued while the test looks at them.
    crawler->Start(true);
    SourceOptions options = Options();
    options.StartingURIs = {Root() + u"/A", Root() + u"/B"};
    const FileInformationSourcePtr source = AddSource(options);
    const SourceKey key = options.Key;
    crawler->RefreshSource(key, true);
    const RefreshManager::Snapshot held = crawler->GetRefreshManager().TakeSnapshot();
    ASSERT_EQ(held.HeldCommands.size(), 2u);
    std::map<std::u16string, std::vector<std::u16string>> others;
    for (const RefreshCommandPtr& command : held.HeldCommands) {
        EXPECT_EQ(command->Type(), RefreshCommand::SOURCE_REFRESH);
        EXPECT_TRUE(command->ForceRefresh());
        others[command->URI()] = command->OtherStartingURIs();
        EXPECT_EQ(command->Record()->GetRefreshType(), RefreshInfo::REFRESH_SOURCE_FORCED);
        Vorsk::ByteStreamBuf data;
        command->Record()->GetCustomData(data);
        EXPECT_EQ(FileRefreshCustomData::Read(data),
                  (FileRefreshCustomData{command->URI(), u"", true, true}));
    }
    EXPECT_EQ(others[Root() + u"/A"], (std::vector<std::u16string>{Root() + u"/B"}));
    EXPECT_EQ(others[Root() + u"/B"], (std::vector<std::u16string>{Root() + u"/A"}));
    // While either is held: message 44 only.
    crawler->RefreshSource(key, false);
    EXPECT_TRUE(log->Saw(u"The source Share is already refreshing."));
    EXPECT_EQ(crawler->GetRefreshManager().TakeSnapshot().HeldCommands.size(), 2u);
    store.DB().LockDB();
    EXPECT_EQ(store.DB().GetSourceInfo(key)->NbRefreshInfoRecord(), 2u);
    store.DB().UnlockDB();

    crawler->Resume();
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
    // Ended: the source's last refresh information from then on.
    store.DB().LockDB();
    EXPECT_EQ(store.DB().GetSourceInfo(key)->GetLastRefreshInfo().GetRefreshType(),
              RefreshInfo::REFRESH_SOURCE_FORCED);
    store.DB().UnlockDB();
    // Not forced: records of type 1, their finished twins erased, and the
    // last of them to end the last refresh information.
    crawler->RefreshSource(key, false);
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
    store.DB().LockDB();
    const auto info = store.DB().GetSourceInfo(key);
    SourceInfoDB::RefreshInfoRecords records;
    info->GetRefreshInfoRecords(records);
    EXPECT_EQ(info->GetLastRefreshInfo().GetRefreshType(), RefreshInfo::REFRESH_SOURCE);
    EXPECT_EQ(info->GetLastRefreshInfo().GetStatus(), RefreshInfo::REFRESH_ENDED);
    store.DB().UnlockDB();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record->GetRefreshType(), RefreshInfo::REFRESH_SOURCE);
        EXPECT_EQ(record->GetStatus(), RefreshInfo::REFRESH_ENDED);
        Vorsk::ByteStreamBuf data;
        record->GetCustomData(data);
        const FileRefreshCustomData read = FileRefreshCustomData::Read(data);
        EXPECT_EQ(read.StartingURI, u"");
        EXPECT_TRUE(read.Recursive);
        EXPECT_FALSE(read.ForceRefresh);
    }
}

// Each refresh record a refresh makes holds one creation event, at the
// crawler's clock, then its run's own events, each once.
TEST_F(FileRefreshTest, EachRefreshRecordIsCreatedOnce)
{
    Write("a.txt", "a");
    crawler->SetClock([] { return Vorsk::DateTime(1500000000); });
    crawler->Start(false);
    SourceOptions options = Options();
    options.StartingURIs = {Root() + u"/"};
    AddSource(options);
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "not forced");
        Refresh(options.Key, force);
        store.DB().LockDB();
        SourceInfoDB::RefreshInfoRecords records;
        store.DB().GetSourceInfo(options.Key)->GetRefreshInfoRecords(records);
        store.DB().UnlockDB();
        ASSERT_EQ(records.size(), 1u);
        std::map<CommandEventInfo::EventType, int> counts;
        for (const CommandEventInfo& event : records[0]->GetEvents())
            ++counts[event.Type];
        EXPECT_EQ(counts[CommandEventInfo::EVENT_CREATED], 1);
        EXPECT_EQ(records[0]->GetEvents().front().Type, CommandEventInfo::EVENT_CREATED);
        EXPECT_EQ(records[0]->GetEvents().front().Date.UTCTime(), 1500000000);
        for (const auto& [type, count] : counts)
            EXPECT_EQ(count, 1) << "event " << type;
    }
}

// A source shows its last refresh as soon as a refresh of it ends (the
// stored record, which the source's information gives clients), not only
// once the next refresh begins; each starting address's run stays among
// the current ones until then.
TEST_F(FileRefreshTest, ASourceShowsItsLastRefreshOnceARefreshEnds)
{
    Write("A/a.txt", "a");
    Write("B/b.txt", "b");
    crawler->Start(false);
    SourceOptions options = Options();
    options.StartingURIs = {Root() + u"/A", Root() + u"/B"};
    AddSource(options);
    Refresh(options.Key);
    store.DB().LockDB();
    const auto stored = store.DB().GetSourceInfo(options.Key);
    SourceInfoDB::RefreshInfoRecords records;
    stored->GetRefreshInfoRecords(records);
    store.DB().UnlockDB();
    const RefreshInfo& last = stored->GetLastRefreshInfo();
    EXPECT_NE(last.GetStartDate().UTCTime(), 0);
    EXPECT_NE(last.GetEndDate().UTCTime(), 0);
    EXPECT_EQ(last.GetStatus(), RefreshInfo::REFRESH_ENDED);
    EXPECT_EQ(last.GetRefreshType(), RefreshInfo::REFRESH_SOURCE);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records)
        EXPECT_EQ(record->GetStatus(), RefreshInfo::REFRESH_ENDED);
}

// The commit a refresh asks for at its end holds the refresh as ended: it
// is asked for once the refresh manager has stored the end and the
// source's last refresh, not before, when the index could commit the
// record as still running (a restart after a kill would then run it again
// beside a refresh asked for since).
TEST_F(FileRefreshTest, TheCommitARefreshAsksForHoldsItsEnd)
{
    Write("a.txt", "a");
    crawler->Start(false);
    const SourceOptions options = Options();
    AddSource(options);
    // What the index would commit, read at each commit request.
    std::vector<std::uint32_t> records;
    std::vector<std::uint32_t> last;
    index.OnCommitRequest([&] {
        store.DB().LockDB();
        const auto stored = store.DB().GetSourceInfo(options.Key);
        SourceInfoDB::RefreshInfoRecords held;
        stored->GetRefreshInfoRecords(held);
        store.DB().UnlockDB();
        for (const auto& record : held)
            records.push_back(record->GetStatus());
        last.push_back(stored->GetLastRefreshInfo().GetStatus());
    });
    crawler->RefreshSource(options.Key, false);
    ASSERT_TRUE(WaitFor([&] { return index.CommitRequests() == 1 && crawler->GetRefreshManager().Empty(); }));
    EXPECT_EQ(records, (std::vector<std::uint32_t>{RefreshInfo::REFRESH_ENDED}));
    EXPECT_EQ(last, (std::vector<std::uint32_t>{RefreshInfo::REFRESH_ENDED}));
    EXPECT_TRUE(index.Holds(options.Key, URIOf(tree.File("a.txt"))));
}

TEST_F(FileRefreshTest, StoredRefreshesAreRebuiltByTheirStatus)
{
    Write("a.txt", "a");
    SourceOptions options = Options();
    const FileInformationSourcePtr source = MakeSource(options);
    const auto info = Recorded(*source);
    const std::uint32_t running =
        Stored(info, RefreshInfo::REFRESH_RUNNING, RefreshInfo::REFRESH_SOURCE, {Root(), u"", true, false});
    const std::uint32_t paused =
        Stored(info, RefreshInfo::REFRESH_PAUSED, RefreshInfo::REFRESH_URI, {Root() + u"/x", Root(), true, false});
    const std::uint32_t finished =
        Stored(info, RefreshInfo::REFRESH_ENDED, RefreshInfo::REFRESH_SOURCE, {Root(), u"", true, false});
    const std::uint32_t unreachable = Stored(info, RefreshInfo::REFRESH_PENDING, RefreshInfo::REFRESH_SOURCE,
                                             {u"file:///elsewhere", u"", true, false});

    crawler->AddSource(source);
    // Paused: the rebuilt commands are held, none runs.
    crawler->Start(true);
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().TakeSnapshot().Held.size() == 2; }));
    const RefreshManager::Snapshot held = crawler->GetRefreshManager().TakeSnapshot();
    EXPECT_EQ(held.Paused.size(), 1u);
    store.DB().LockDB();
    EXPECT_EQ(info->GetRefreshInfoRecord(running)->GetStatus(), RefreshInfo::REFRESH_INTERRUPTED);
    EXPECT_EQ(Testing::EventKinds(*info->GetRefreshInfoRecord(running)),
              (std::vector<std::uint32_t>{CommandEventInfo::EVENT_INTERRUPTED}));
    EXPECT_EQ(info->GetRefreshInfoRecord(paused)->GetStatus(), RefreshInfo::REFRESH_PAUSED);
    EXPECT_EQ(info->GetRefreshInfoRecord(finished)->GetStatus(), RefreshInfo::REFRESH_ENDED);
    EXPECT_EQ(info->GetRefreshInfoRecord(unreachable)->GetStatus(), RefreshInfo::REFRESH_ENDED);
    store.DB().UnlockDB();
    // The stop of the refreshes drops the source's missed files too.
    crawler->StopRefresh(options.Key);
    EXPECT_TRUE(crawler->GetRefreshManager().Empty());
}

// A refresh asked while another of the same address ran, both left by a
// stop of the service (the one running, the other pending): after the
// restart the pending one waits for its rebuilt twin, then runs. It is not
// taken as done by the twin, which goes on after its last refreshed
// document and need not have the other's settings (here: forced).
TEST_F(FileRefreshTest, APendingTwinOfARebuiltRefreshRunsOnceTheTwinEnds)
{
    Write("a.txt", "a");
    SourceOptions options = Options();
    const FileInformationSourcePtr source = MakeSource(options);
    const auto info = Recorded(*source);
    const std::uint32_t running =
        Stored(info, RefreshInfo::REFRESH_RUNNING, RefreshInfo::REFRESH_SOURCE, {Root(), u"", true, false});
    const std::uint32_t pending =
        Stored(info, RefreshInfo::REFRESH_PENDING, RefreshInfo::REFRESH_SOURCE_FORCED, {Root(), u"", true, true});
    crawler->AddSource(source);
    // Paused: the start pass rebuilds both, neither runs yet.
    crawler->Start(true);
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().TakeSnapshot().Waiting.size() == 1; }));
    EXPECT_EQ(crawler->GetRefreshManager().TakeSnapshot().Held.size(), 1u);
    crawler->Resume();
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
    EXPECT_EQ(Record(info, running).GetStatus(), RefreshInfo::REFRESH_ENDED);
    const RefreshInfo twin = Record(info, pending);
    EXPECT_EQ(twin.GetStatus(), RefreshInfo::REFRESH_ENDED);
    EXPECT_EQ(Testing::EventKinds(twin), (std::vector<std::uint32_t>{CommandEventInfo::EVENT_STARTED,
                                                                     CommandEventInfo::EVENT_FINISHED}));
    store.DB().LockDB();
    const RefreshInfo last = store.DB().GetSourceInfo(options.Key)->GetLastRefreshInfo();
    store.DB().UnlockDB();
    EXPECT_EQ(last.GetRefreshType(), RefreshInfo::REFRESH_SOURCE_FORCED);
    EXPECT_TRUE(index.Holds(options.Key, URIOf(tree.File("a.txt"))));
}

// A refresh stopped with a twin that waited for it: the twin, which never
// started, is no refresh of the source, so the stopped run stays its last
// refresh when the ended records are cleared at the next request.
TEST_F(FileRefreshTest, ATwinStoppedBeforeItStartedIsNoLastRefresh)
{
    Write("a.txt", "a");
    SourceOptions options = Options();
    const FileInformationSourcePtr source = MakeSource(options);
    const auto info = Recorded(*source);
    const Vorsk::DateTime started = Vorsk::DateTime::GetCurrentDateTime();
    const auto ended = [&](const std::vector<CommandEventInfo::EventType>& events, bool ran) {
        const std::uint32_t number =
            Stored(info, RefreshInfo::REFRESH_ENDED, RefreshInfo::REFRESH_SOURCE, {Root(), u"", true, false});
        store.DB().LockDB();
        const auto record = info->GetRefreshInfoRecord(number);
        for (const CommandEventInfo::EventType kind : events)
            record->AddEvent(CommandEventInfo{kind, started});
        if (ran)
            record->SetStartDate(started);
        record->SetEndDate(started);
        record->Update(true);
        store.DB().UnlockDB();
    };
    ended({CommandEventInfo::EVENT_CREATED, CommandEventInfo::EVENT_STARTED, CommandEventInfo::EVENT_CANCELLED,
           CommandEventInfo::EVENT_FINISHED},
          true);
    ended({CommandEventInfo::EVENT_CREATED, CommandEventInfo::EVENT_CANCELLED, CommandEventInfo::EVENT_FINISHED},
          false);
    crawler->AddSource(source);
    // Paused: the request clears the ended records, its run waits.
    crawler->Start(true);
    crawler->RefreshSource(options.Key, false);
    store.DB().LockDB();
    const RefreshInfo last = store.DB().GetSourceInfo(options.Key)->GetLastRefreshInfo();
    store.DB().UnlockDB();
    EXPECT_EQ(last.GetStartDate().UTCTime(), started.UTCTime());
    EXPECT_EQ(Testing::EventKinds(last), (std::vector<std::uint32_t>{CommandEventInfo::EVENT_STARTED,
                                                                     CommandEventInfo::EVENT_CANCELLED,
                                                                     CommandEventInfo::EVENT_FINISHED}));
    crawler->Resume();
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
}

// A source taken up once the start pass has run (as the replay of the
// configuration's changes adds one at start) has its stored refreshes
// rebuilt too: a refresh the source-information database gave back runs.
TEST_F(FileRefreshTest, ASourceTakenUpAfterTheStartPassHasItsStoredRefreshRebuilt)
{
    Write("first/a.txt", "a");
    Write("later/b.txt", "b");
    Write("later/c/d.txt", "d");
    SourceOptions first = Options();
    first.StartingURIs = {URIOf(tree.File("first"))};
    AddSource(first);
    crawler->Start(false);
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));

    SourceOptions later = Options();
    later.Key = SourceKey(1, 2, 4);
    later.StartingURIs = {URIOf(tree.File("later"))};
    const FileInformationSourcePtr source = MakeSource(later);
    const auto info = Recorded(*source);
    const std::uint32_t record = Stored(info, RefreshInfo::REFRESH_PENDING, RefreshInfo::REFRESH_SOURCE,
                                        {later.StartingURIs[0], u"", true, false});
    crawler->AddSource(source);
    ASSERT_TRUE(WaitFor([&] { return Record(info, record).GetStatus() == RefreshInfo::REFRESH_ENDED; }));
    EXPECT_EQ(index.URIs(later.Key), Disk(tree.File("later")));
    EXPECT_TRUE(crawler->GetRefreshManager().Empty());
}

// What a stopped process left with the dispatcher is indexed again from
// disk at the start, and a commit is asked for once the last of it is
// handed over, though no refresh goes on to ask for one.
TEST_F(FileRefreshTest, DocumentsHandedBackAtTheStartAreCommittedOnceAllAreQueuedAgain)
{
    const SourceOptions options = Options();
    std::vector<std::u16string> uris;
    for (const char* name : {"a.txt", "b/c.txt", "d.txt"}) {
        uris.push_back(URIOf(Write(name, name)));
        index.AddPending(CommandPtr(new AddCommand(options.Key, uris.back(), true, DocumentPtr(), u"", 0, LogEntryPtr())));
    }
    AddSource(options);
    crawler->Start(false);
    ASSERT_TRUE(WaitFor([&] { return index.CommandsAtLastCommitRequest() == uris.size(); }))
        << index.Commands().size() << " commands, " << index.CommitRequests() << " commit requests";
    std::vector<std::u16string> queued;
    for (const CommandPtr& command : index.Commands())
        queued.push_back(command->GetOriginalCasingURI());
    EXPECT_EQ(queued, uris);
    EXPECT_TRUE(crawler->GetRefreshManager().Empty());
}

// Random creations, changes, deletions and renames; every refresh, also
// stopped part way and continued, leaves the index equal to the disk.
TEST_F(FileRefreshTest, IndexEqualsDiskAfterRandomChanges)
{
    std::mt19937 random(12345);
    std::vector<std::string> folders{""};
    auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    for (int n = 0; n < 300; ++n) {
        if (pick(5) == 0) {
            const std::string folder = folders[pick(folders.size())] + "d" + std::to_string(n) + "/";
            ::mkdir(tree.File(folder).c_str(), 0755);
            folders.push_back(folder);
        } else {
            Write(folders[pick(folders.size())] + "f" + std::to_string(n) + ".txt", std::to_string(n));
        }
    }
    crawler->Start(false);
    const FileInformationSourcePtr source = AddSource(Options());
    const SourceKey key = source->GetSourceKey();
    for (int round = 0; round < 6; ++round) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Path()))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
        for (int change = 0; change < 40 && !files.empty(); ++change) {
            const std::string& file = files[pick(files.size())];
            switch (pick(4)) {
            case 0: ::unlink(file.c_str()); break;
            case 1: Vorsk::Testing::WriteFile(file, "changed " + std::to_string(change)); break;
            case 2: ::rename(file.c_str(), (file + ".moved").c_str()); break;
            default: Write(folders[pick(folders.size())] + "n" + std::to_string(round * 100 + change), "new");
            }
        }
        if (round % 2 == 1) {
            // A folder renamed, another deleted.
            const std::string victim = folders[1 + pick(folders.size() - 1)];
            std::filesystem::remove_all(tree.File(victim));
        }
        if (round >= 3) {
            // Paused part way, then resumed.
            crawler->RefreshSource(key, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(20)));
            crawler->PauseRefresh(key);
            crawler->ResumeRefresh(key);
        } else {
            crawler->RefreshSource(key, false);
        }
        ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
        ASSERT_EQ(Indexed(key), Disk(tree.Path())) << round;
    }
}

TEST_F(FileRefreshTest, IndexEqualsACopyOfTheDocumentationTree)
{
    const std::string documentation = "/usr/share/doc/python3.11/html";
    if (!std::filesystem::is_directory(documentation))
        GTEST_SKIP() << "python3.11-doc is not installed";
    const std::string copy = tree.File("html");
    ASSERT_EQ(std::system(("cp -r '" + documentation + "' '" + copy + "'").c_str()), 0);
    crawler->Start(false);
    SourceOptions options = Options();
    options.StartingURIs = {URIOf(copy)};
    options.Flags.IndexHiddenFiles = true;
    const FileInformationSourcePtr source = AddSource(options);
    Refresh(options.Key);
    EXPECT_EQ(Indexed(options.Key), Disk(copy));
    // Some of it gone and some changed, refreshed with a stop on the way.
    std::filesystem::remove_all(copy + "/library");
    Vorsk::Testing::WriteFile(copy + "/index.html", "changed");
    crawler->RefreshSource(options.Key, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    crawler->PauseRefresh(options.Key);
    crawler->ResumeRefresh(options.Key);
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }, 120));
    EXPECT_EQ(Indexed(options.Key), Disk(copy));
}

TEST_F(FileRefreshTest, NamesWhoseAddressLeadsElsewhereArePassedOverWithAWarning)
{
    crawler->Start(false);
    Write("plain.txt", "p");
    Write("back\\slash.txt", "b");
    // A UTF-8 name that spells the escape of a byte: its address is that
    // byte's, and leads there.
    Write("caf%E9.txt", "spelled");
    const FileInformationSourcePtr source = AddSource(Options());
    Refresh(source->GetSourceKey());
    EXPECT_EQ(Indexed(source->GetSourceKey()), (std::vector<std::u16string>{URIOf(tree.File("plain.txt"))}));
    EXPECT_TRUE(log->Saw(u"The file or folder " + Wide(tree.File("back\\slash.txt")) + u" was passed over"));
    EXPECT_TRUE(log->Saw(u"The file or folder " + Wide(tree.File("caf%E9.txt")) + u" was passed over"));
    // A link to a folder is never entered.
    ::symlink(tree.Path().c_str(), tree.File("loop").c_str());
    Refresh(source->GetSourceKey());
    EXPECT_EQ(Indexed(source->GetSourceKey()).size(), 1u);
    // Nor is a link named by the command itself: nothing below it goes.
    log->Clear();
    crawler->RefreshURI(source->GetSourceKey(), URIOf(tree.File("loop")), true, false, true);
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
    EXPECT_EQ(Indexed(source->GetSourceKey()).size(), 1u);
    EXPECT_TRUE(log->Saw(u"The refresh command failed because the URI " + URIOf(tree.File("loop")) + u" is invalid."));
}

// Latin-1 names beside their UTF-8 twin: each is a document of its own,
// under an address with its bytes escaped, read from its own file; a
// change is indexed again, a deletion removed, and an unchanged tree costs
// nothing (the walk's order is the addresses').
TEST_F(FileRefreshTest, NamesThatAreNotUtf8AreIndexedUnderTheirEscapedBytes)
{
    crawler->Start(false);
    const std::vector<std::pair<std::string, std::string>> files{
        {"caf\xE9.txt", "acute"},      {"caf\xE8.txt", "grave"},    {"caf\xC3\xA9.txt", "UTF-8"},
        {"d\xE9/1.txt", "one"},        {"d\xE9/2.txt", "two"},      {"d\xE9/3.txt", "three"},
        {"cafa.txt", "between"},       {"caf%C3%A9.txt", "escapes"}, {"z.txt", "last"}};
    for (const auto& [name, content] : files)
        Write(name, content);
    const FileInformationSourcePtr source = AddSource(Options());
    const SourceKey key = source->GetSourceKey();
    Refresh(key);
    const std::u16string root = Root() + u"/";
    std::vector<std::u16string> expected{root + u"caf%E9.txt",     root + u"caf%E8.txt", root + u"caf\u00E9.txt",
                                         root + u"d%E9/1.txt",     root + u"d%E9/2.txt", root + u"d%E9/3.txt",
                                         root + u"cafa.txt",       root + u"caf%C3%A9.txt", root + u"z.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Indexed(key), expected);
    EXPECT_EQ(Disk(tree.Path()), expected);
    std::map<std::u16string, std::string> contents;
    for (const CommandPtr& command : index.Commands())
        if (command->GetType() == Command::ADD)
            contents[command->GetURI()] = ContentOf(*static_cast<CommandWithDocument&>(*command).GetDocument());
    EXPECT_EQ(contents[root + u"caf%E9.txt"], "acute");
    EXPECT_EQ(contents[root + u"caf%E8.txt"], "grave");
    EXPECT_EQ(contents[root + u"caf\u00E9.txt"], "UTF-8");
    EXPECT_EQ(contents[root + u"d%E9/2.txt"], "two");

    // Unchanged: nothing added, nothing removed.
    const std::uint32_t adds = Adds();
    Refresh(key);
    EXPECT_EQ(Adds(), adds);
    EXPECT_TRUE(Removed().empty());

    // One changed, one gone.
    Write("caf\xE9.txt", "acute again");
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.File("caf\xE9.txt").c_str(), times, 0), 0);
    ASSERT_EQ(::unlink(tree.File("caf\xE8.txt").c_str()), 0);
    const std::size_t mark = index.Commands().size();
    Refresh(key);
    expected.erase(std::find(expected.begin(), expected.end(), root + u"caf%E8.txt"));
    EXPECT_EQ(Indexed(key), expected);
    EXPECT_EQ(Removed(), (std::vector<std::u16string>{root + u"caf%E8.txt"}));
    std::vector<std::u16string> added;
    const auto commands = index.Commands();
    for (std::size_t at = mark; at < commands.size(); ++at)
        if (commands[at]->GetType() == Command::ADD) {
            added.push_back(commands[at]->GetURI());
            EXPECT_EQ(ContentOf(*static_cast<CommandWithDocument&>(*commands[at]).GetDocument()), "acute again");
        }
    EXPECT_EQ(added, (std::vector<std::u16string>{root + u"caf%E9.txt"}));
}

// A walk resumed from a document saved below a folder whose name is not
// UTF-8 finds its place again.
TEST_F(FileRefreshTest, AWalkResumesBelowAFolderWhoseNameIsNotUtf8)
{
    for (const char* name : {"d\xE9/1.txt", "d\xE9/2.txt", "d\xE9/3.txt", "e/4.txt"})
        Write(name, name);
    crawler->Start(false);
    const FileInformationSourcePtr source = AddSource(Options());
    const Vorsk::SmartPtr<FileRefreshCommand> command = ForcedWalk(*source);
    Resume(*command, Root() + u"/d%E9/2.txt");
    command->Execute();
    std::vector<std::u16string> added;
    for (const CommandPtr& made : index.Commands())
        added.push_back(made->GetURI());
    EXPECT_EQ(added, (std::vector<std::u16string>{Root() + u"/d%E9/3.txt", Root() + u"/e/4.txt"}));
}

} // namespace
} // namespace Tolvan::FileTesting
