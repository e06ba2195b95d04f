// Live indexing: the file observer's settling and delivery with an
// injected clock, turning live indexing on and off, what each kind of
// change does, and, with the real directory observer, a tree changed by a
// script and a flood of changes that overflows the kernel's queue.

#include "FileCrawlerTestSupport.h"

#include <Crawlers/CrawlerException.h>
#include <Crawlers/FileObserver.h>
#include <Crawlers/FileRefreshCommand.h>
#include <Crawlers/FileURIDepth.h>

#include <CommandDispatcher/DeleteCommands.h>
#include <VorskWindows/VorskWinNTDirectoryObserver.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace Tolvan::FileTesting {
namespace {

class FileLiveIndexingTest : public RecordedCrawlerFixture {
protected:
    FileLiveIndexingTest()
    {
        // The cache thread stays asleep: the tests run its work themselves.
        observer().SetWakeUpPeriod(3600 * 1000);
        observer().SetClock([this] { return now.load(); });
    }
    // The observer's threads read the clock above: they end before it goes.
    ~FileLiveIndexingTest() override
    {
        if (!crawler.IsNull())
            crawler->Shutdown();
    }

    FileObserver& observer() { return crawler->GetObserver(); }
    bool StoredLiveFlag(const SourceKey& key)
    {
        store.DB().LockDB();
        const bool live = store.DB().GetSourceInfo(key)->IsLiveIndexingEnabled();
        store.DB().UnlockDB();
        return live;
    }
    // Waits until the observer holds `count` pending changes.
    bool WaitForPending(std::size_t count)
    {
        return WaitFor([&] { return observer().PendingEvents() >= count; }, 10);
    }
    std::vector<std::u16string> AddedURIs() const
    {
        std::vector<std::u16string> added;
        for (const CommandPtr& command : index.Commands())
            if (command->GetType() == Command::ADD)
                added.push_back(command->GetURI());
        return added;
    }
    FileObserverEventPtr Event(const std::string& path, FileObserverEvent::EventType type)
    {
        return FileObserverEventPtr(new FileObserverEvent(VorskFile::PathT<char16_t>(Wide(path)), type, 1, u""));
    }

    std::atomic<std::int64_t> now{1000000};
};

TEST_F(FileLiveIndexingTest, ABurstOfModificationsIsOneDeliveryAfterTheQuietPeriod)
{
    // Made before the watch: the test reports its changes itself, at the
    // times it chooses.
    const std::string file = Write("busy.txt", "10");
    crawler->Start(false);
    const FileInformationSourcePtr source = AddSource(Options());
    crawler->EnableLiveIndexing(source->GetSourceKey());
    const std::int32_t id = observer().WatchId(source->GetSourceKey(), Root());
    // Ten modifications within three seconds: one pending event, stamped
    // with the last.
    for (int change = 1; change <= 10; ++change) {
        observer().FileModified(VorskFile::PathT<char16_t>(Wide(file)), id);
        now += 300;
    }
    EXPECT_EQ(observer().PendingEvents(), 1u);
    const std::int64_t last = now - 300;
    now = last + FileObserver::SETTLE_DELAY;
    observer().ProcessCache();
    EXPECT_TRUE(AddedURIs().empty());
    EXPECT_EQ(observer().PendingEvents(), 1u);
    now = last + FileObserver::SETTLE_DELAY + 1;
    observer().ProcessCache();
    EXPECT_EQ(AddedURIs(), (std::vector<std::u16string>{URIOf(file)}));
    EXPECT_EQ(ContentOf(*static_cast<CommandWithDocument&>(*index.Commands().back()).GetDocument()), "10");
    // One commit once the cache is empty; none after that.
    EXPECT_EQ(index.CommitRequests(), 0u);
    observer().ProcessCache();
    EXPECT_EQ(index.CommitRequests(), 1u);
    observer().ProcessCache();
    EXPECT_EQ(index.CommitRequests(), 1u);
}

TEST_F(FileLiveIndexingTest, CreationsModificationsAndFilesSettleEachOnItsOwn)
{
    // Made before the watch: the test reports their changes itself.
    const std::string a = Write("a.txt", "a");
    const std::string b = Write("b.txt", "b");
    const std::string c = Write("c.txt", "c");
    const std::string d = Write("d.txt", "d");
    crawler->Start(false);
    const FileInformationSourcePtr source = AddSource(Options());
    crawler->EnableLiveIndexing(source->GetSourceKey());
    const std::int32_t id = observer().WatchId(source->GetSourceKey(), Root());
    ASSERT_GE(id, 0);
    // A creation then a modification of one path: one FILE_MODIFIED.
    observer().FileCreated(VorskFile::PathT<char16_t>(Wide(b)), id);
    observer().FileModified(VorskFile::PathT<char16_t>(Wide(b)), id);
    now += 4000;
    observer().FileCreated(VorskFile::PathT<char16_t>(Wide(a)), id);
    ASSERT_TRUE(WaitFor([&] { return observer().PendingEvents() == 2; }));
    // b settles first; a 4 s later; both in one pass come in path order.
    now += FileObserver::SETTLE_DELAY - 3999;
    observer().ProcessCache();
    EXPECT_EQ(AddedURIs(), (std::vector<std::u16string>{URIOf(b)}));
    now += 4000;
    observer().ProcessCache();
    EXPECT_EQ(AddedURIs(), (std::vector<std::u16string>{URIOf(b), URIOf(a)}));

    observer().FileCreated(VorskFile::PathT<char16_t>(Wide(d)), id);
    observer().FileCreated(VorskFile::PathT<char16_t>(Wide(c)), id);
    ASSERT_TRUE(WaitFor([&] { return observer().PendingEvents() == 2; }));
    now += FileObserver::SETTLE_DELAY + 1;
    observer().ProcessCache();
    const auto added = AddedURIs();
    ASSERT_EQ(added.size(), 4u);
    EXPECT_EQ(added[2], URIOf(c));
    EXPECT_EQ(added[3], URIOf(d));

    // ClearEventCache drops what is pending; later changes go through.
    observer().FileModified(VorskFile::PathT<char16_t>(Wide(c)), id);
    ASSERT_TRUE(WaitFor([&] { return observer().PendingEvents() == 1; }));
    observer().ClearEventCache();
    EXPECT_EQ(observer().PendingEvents(), 0u);
    Vorsk::Testing::WriteFile(a, "again");
    const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), later, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return observer().PendingEvents() >= 1; }));
    now += FileObserver::SETTLE_DELAY + 1;
    observer().ProcessCache();
    EXPECT_EQ(AddedURIs().size(), 5u);

    // The change reaches the crawler with what the disk says when it has
    // settled, not what the receiver's check saw.
    VorskFile::PathT<char16_t> seen(Wide(c));
    ASSERT_TRUE(seen.Exists());
    const struct timespec changed[2] = {{0, UTIME_OMIT}, {3000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, c.c_str(), changed, 0), 0);
    observer().ClearEventCache();
    observer().FileModified(seen, id);
    now += FileObserver::SETTLE_DELAY + 1;
    observer().ProcessCache();
    ASSERT_EQ(AddedURIs().size(), 6u);
    EXPECT_EQ(AddedURIs().back(), URIOf(c));
}

TEST_F(FileLiveIndexingTest, TwoWatchesOverOneFolderDeliverOneEventEach)
{
    const std::string file = Write("both.txt", "x");
    crawler->Start(false);
    SourceOptions options = Options();
    options.Verbose = true;
    options.StartingURIs = {Root(), Root() + u"/"};
    const FileInformationSourcePtr source = AddSource(options);
    crawler->EnableLiveIndexing(options.Key);
    ASSERT_EQ(observer().Watches().size(), 2u);
    // The same path seen by both watches.
    for (const std::u16string& start : options.StartingURIs)
        observer().FileCreated(VorskFile::PathT<char16_t>(Wide(file)), observer().WatchId(options.Key, start));
    EXPECT_EQ(observer().PendingEvents(), 2u);
    now += FileObserver::SETTLE_DELAY + 1;
    observer().ProcessCache();
    // The first delivery indexes it, the second finds it unchanged.
    EXPECT_EQ(AddedURIs(), (std::vector<std::u16string>{URIOf(file)}));
    EXPECT_TRUE(log->Saw(u"Unchanged: " + URIOf(file)));
}

TEST_F(FileLiveIndexingTest, StopObservingDropsWhatIsPending)
{
    crawler->Start(false);
    const FileInformationSourcePtr source = AddSource(Options());
    crawler->EnableLiveIndexing(source->GetSourceKey());
    Write("x.txt", "x");
    ASSERT_TRUE(WaitForPending(1));
    crawler->DisableLiveIndexing(source->GetSourceKey());
    EXPECT_EQ(observer().PendingEvents(), 0u);
    EXPECT_TRUE(observer().Watches().empty());
    EXPECT_FALSE(StoredLiveFlag(source->GetSourceKey()));
    now += FileObserver::SETTLE_DELAY + 1;
    observer().ProcessCache();
    EXPECT_TRUE(AddedURIs().empty());
    // A second disable of a source that is not live changes nothing.
    crawler->DisableLiveIndexing(source->GetSourceKey());
}

TEST_F(FileLiveIndexingTest, DeletionsFolderCreationsAndErrorsOweNoCommit)
{
    crawler->Start(false);
    const FileInformationSourcePtr source = AddSource(Options());
    const SourceKey key = source->GetSourceKey();
    const std::string gone = tree.File("gone.txt");
    index.Put(key, URIOf(gone), {});
    index.Put(key, URIOf(tree.File("folder")) + u"/in.txt", {});
    // Paused: the folder refresh is held, not run.
    crawler->Pause();
    ::mkdir(tree.File("new").c_str(), 0755);
    EXPECT_FALSE(crawler->HandleObserverEvent(Event(gone, FileObserverEvent::PATH_DELETED), key, Root(), noStop));
    EXPECT_FALSE(crawler->HandleObserverEvent(Event(tree.File("folder"), FileObserverEvent::PATH_DELETED), key, Root(),
                                              noStop));
    EXPECT_FALSE(crawler->HandleObserverEvent(Event(tree.File("unknown.txt"), FileObserverEvent::PATH_DELETED), key,
                                              Root(), noStop));
    EXPECT_FALSE(
        crawler->HandleObserverEvent(Event(tree.File("new"), FileObserverEvent::DIRECTORY_CREATED), key, Root(), noStop));
    const auto commands = index.Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0]->GetType(), Command::DELETE_URI);
    EXPECT_TRUE(static_cast<const DeleteURICommand&>(*commands[0]).GetRecursive());
    EXPECT_EQ(commands[0]->GetLogEntry()->GetComment(), u"Remove document " + URIOf(gone));
    EXPECT_EQ(commands[1]->GetLogEntry()->GetComment(), u"Remove all documents from " + URIOf(tree.File("folder")));
    EXPECT_EQ(index.CommitRequests(), 0u);

    // The new folder: a URI refresh of its URI ending in "/", at depth 2,
    // recursive, not forced, an observer command with a record of type 1.
    const RefreshManager::Snapshot held = crawler->GetRefreshManager().TakeSnapshot();
    ASSERT_EQ(held.HeldCommands.size(), 1u);
    const RefreshCommandPtr& refresh = held.HeldCommands[0];
    EXPECT_EQ(refresh->Type(), RefreshCommand::URI_REFRESH);
    EXPECT_EQ(refresh->URI(), URIOf(tree.File("new")) + u"/");
    EXPECT_EQ(refresh->Depth(), 2u);
    EXPECT_TRUE(refresh->Recursive());
    EXPECT_FALSE(refresh->ForceRefresh());
    EXPECT_TRUE(static_cast<FileRefreshCommand&>(*refresh).IsObserverCommand());
    EXPECT_EQ(refresh->Record()->GetRefreshType(), RefreshInfo::REFRESH_SOURCE);
    Vorsk::ByteStreamBuf data;
    refresh->Record()->GetCustomData(data);
    EXPECT_EQ(FileRefreshCustomData::Read(data),
              (FileRefreshCustomData{URIOf(tree.File("new")) + u"/", Root() + u"/", true, false}));
    // The same folder again: message 44.
    EXPECT_FALSE(
        crawler->HandleObserverEvent(Event(tree.File("new"), FileObserverEvent::DIRECTORY_CREATED), key, Root(), noStop));
    EXPECT_TRUE(log->Saw(u"The source Share is already refreshing."));
}

TEST_F(FileLiveIndexingTest, AFolderWhoseModeChangedIsRefreshedAndItsFilesReadersNarrowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the tree is root's";
    ASSERT_EQ(::chmod(tree.Path().c_str(), 0755), 0);
    crawler->Start(false);
    SourceOptions options = Options();
    options.IndexSecurity = true;
    const FileInformationSourcePtr source = AddSource(options);
    const SourceKey key = source->GetSourceKey();
    const std::string note = Write("shared/note.txt", "note");
    const auto everyone = [&] {
        const Testing::MemoryIndexDispatcher::Entry entry = index.Get(key, URIOf(note));
        if (entry.Doc.IsNull())
            return false;
        for (const VorskSecurity::NetworkID& identity : entry.Doc->DocumentSecurity().Allowed)
            if (identity.GetSIDSP() && *identity.GetSIDSP() == *FileCrawler::DefaultIdentity().GetSIDSP())
                return true;
        return false;
    };
    crawler->RefreshSource(key, false);
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
    ASSERT_TRUE(everyone());

    // The folder made private: its change (a modification of the folder,
    // as inotify reports a new mode) refreshes it, and the file is root's
    // alone.
    ASSERT_EQ(::chmod(tree.File("shared").c_str(), 0700), 0);
    EXPECT_FALSE(crawler->HandleObserverEvent(Event(tree.File("shared"), FileObserverEvent::FILE_MODIFIED), key, Root(),
                                              noStop));
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
    EXPECT_FALSE(everyone());
}

TEST_F(FileLiveIndexingTest, DepthAndScopeDecideWhichChangesCount)
{
    crawler->Start(false);
    const std::string top = Write("top.txt", "t");
    const std::string sub = Write("sub/in.txt", "s");
    const std::string deep = Write("a/b/deep.txt", "d");
    SourceOptions options = Options();
    options.Recursive = false;
    const FileInformationSourcePtr flat = AddSource(options);
    EXPECT_FALSE(crawler->HandleObserverEvent(Event(top, FileObserverEvent::FILE_CREATED), options.Key, Root(), noStop));
    EXPECT_FALSE(crawler->HandleObserverEvent(Event(sub, FileObserverEvent::FILE_CREATED), options.Key, Root(), noStop));
    EXPECT_EQ(AddedURIs(), (std::vector<std::u16string>{URIOf(top)}));

    for (const std::uint32_t depth : {2u, 0u, 3u}) {
        SourceOptions recursive = Options();
        recursive.Key = SourceKey(1, 2, static_cast<std::uint16_t>(10 + depth));
        recursive.CrawlingDepth = depth;
        AddSource(recursive);
        const std::size_t before = AddedURIs().size();
        crawler->HandleObserverEvent(Event(deep, FileObserverEvent::FILE_MODIFIED), recursive.Key, Root(), noStop);
        EXPECT_EQ(AddedURIs().size(), before + (depth == 2 ? 0 : 1)) << depth;
    }
    // Outside the watched folder, or refused by the filter: dropped.
    crawler->HandleObserverEvent(Event("/etc/hostname", FileObserverEvent::FILE_MODIFIED), options.Key, Root(), noStop);
    EXPECT_EQ(AddedURIs().size(), 3u);
    // A source the crawler no longer holds: dropped.
    EXPECT_FALSE(crawler->HandleObserverEvent(Event(top, FileObserverEvent::FILE_MODIFIED), SourceKey(9, 9, 9), Root(),
                                              noStop));
}

TEST_F(FileLiveIndexingTest, EnablingTwiceFailedURIsAndAPausedCrawler)
{
    crawler->Start(false);
    ::mkdir(tree.File("A").c_str(), 0755);
    SourceOptions options = Options();
    options.StartingURIs = {Root() + u"/A", Root() + u"/B"};
    const FileInformationSourcePtr source = AddSource(options);
    try {
        crawler->EnableLiveIndexing(options.Key);
        ADD_FAILURE() << "no error for B";
    } catch (const FileCrawlerException& error) {
        EXPECT_EQ(error.What(), u"Unable to enable real-time indexing for the following addesses: " + Root() + u"/B.");
    }
    EXPECT_TRUE(log->Saw(u"Unable to enable real-time indexing for the URL " + Root() + u"/B of the Share source. Error: "));
    EXPECT_TRUE(crawler->IsLiveIndexingOn(options.Key));
    EXPECT_TRUE(StoredLiveFlag(options.Key));
    EXPECT_EQ(observer().Watches().size(), 1u);
    // Twice: nothing more, no message.
    log->Clear();
    crawler->EnableLiveIndexing(options.Key);
    EXPECT_EQ(observer().Watches().size(), 1u);
    EXPECT_TRUE(log->ClosedEntries().empty());

    // Every URI failing: off, the stored flag false.
    SourceOptions none = Options();
    none.Key = SourceKey(1, 2, 8);
    none.StartingURIs = {Root() + u"/missing"};
    AddSource(none);
    EXPECT_THROW(crawler->EnableLiveIndexing(none.Key), FileCrawlerException);
    EXPECT_FALSE(crawler->IsLiveIndexingOn(none.Key));
    EXPECT_FALSE(StoredLiveFlag(none.Key));

    // Paused: the key and the stored flag, no watch; Resume watches.
    crawler->DisableLiveIndexing(options.Key);
    options.StartingURIs = {Root() + u"/A"};
    const FileInformationSourcePtr modified = MakeSource(options);
    store.DB().LockDB();
    modified->SetSourceInfo(store.DB().GetSourceInfo(options.Key));
    store.DB().UnlockDB();
    crawler->ModifySource(modified);
    crawler->Pause();
    crawler->EnableLiveIndexing(options.Key);
    EXPECT_TRUE(observer().Watches().empty());
    EXPECT_TRUE(StoredLiveFlag(options.Key));
    crawler->Resume();
    EXPECT_EQ(observer().Watches().size(), 1u);
    crawler->Pause();
    EXPECT_TRUE(observer().Watches().empty());
    EXPECT_TRUE(crawler->IsLiveIndexingOn(options.Key));
}

TEST_F(FileLiveIndexingTest, ARescanCoveredByAWaitingOneLeavesNoRecordBehind)
{
    crawler->Start(false);
    ::mkdir(tree.File("A").c_str(), 0755);
    Vorsk::Testing::WriteFile(tree.File("A/x.txt"), "x");
    SourceOptions options = Options();
    options.StartingURIs = {Root() + u"/A"};
    AddSource(options);
    // Nothing starts while paused: the first rescan is held, the second
    // waits for it, the third is covered by the waiting second.
    crawler->Pause();
    for (int rescan = 0; rescan < 3; ++rescan)
        crawler->RescanWatchedFolder(options.Key, Root() + u"/A");
    EXPECT_EQ(crawler->GetRefreshManager().TakeSnapshot().Waiting.size(), 1u);
    crawler->Resume();
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }, 30));
    // The two that ran ended; the covered one left no record, which would
    // stay pending and be rebuilt at every start.
    SourceInfoDB::RefreshInfoRecords records;
    store.DB().LockDB();
    store.DB().GetSourceInfo(options.Key)->GetRefreshInfoRecords(records);
    std::vector<RefreshInfo::RefreshStatus> statuses;
    for (const SourceInfoDB::RefreshInfoRecordPtr& record : records)
        statuses.push_back(record->GetStatus());
    store.DB().UnlockDB();
    EXPECT_EQ(statuses, (std::vector<RefreshInfo::RefreshStatus>{RefreshInfo::REFRESH_ENDED, RefreshInfo::REFRESH_ENDED}));
}

TEST_F(FileLiveIndexingTest, OnlyCreationsAndModificationsOweACommit)
{
    // Made before the watch: the test reports the changes itself.
    ::mkdir(tree.File("folder").c_str(), 0755);
    const std::string created = Write("new.txt", "n");
    crawler->Start(false);
    const FileInformationSourcePtr source = AddSource(Options());
    crawler->EnableLiveIndexing(source->GetSourceKey());
    const std::int32_t id = observer().WatchId(source->GetSourceKey(), Root());
    observer().PathDeleted(VorskFile::PathT<char16_t>(Wide(tree.File("gone.txt"))), id);
    observer().DirectoryCreated(VorskFile::PathT<char16_t>(Wide(tree.File("folder"))), id);
    now += FileObserver::SETTLE_DELAY + 1;
    observer().ProcessCache();
    ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
    observer().ProcessCache();
    observer().ProcessCache();
    // The folder's refresh commits by itself; the observer asked for none.
    const std::uint32_t commits = index.CommitRequests();
    observer().FileCreated(VorskFile::PathT<char16_t>(Wide(created)), id);
    now += FileObserver::SETTLE_DELAY + 1;
    observer().ProcessCache();
    EXPECT_EQ(index.CommitRequests(), commits);
    observer().ProcessCache();
    EXPECT_EQ(index.CommitRequests(), commits + 1);
}

TEST_F(FileLiveIndexingTest, AWatchErrorTurnsTheWholeSourceOff)
{
    crawler->Start(false);
    ::mkdir(tree.File("A").c_str(), 0755);
    ::mkdir(tree.File("B").c_str(), 0755);
    SourceOptions options = Options();
    options.StartingURIs = {Root() + u"/A", Root() + u"/B"};
    AddSource(options);
    crawler->EnableLiveIndexing(options.Key);
    const std::int32_t id = observer().WatchId(options.Key, Root() + u"/A");
    observer().ErrorOccured(VorskFile::PathT<char16_t>(Wide(tree.File("A"))), id, u"No space left on device");
    now += FileObserver::SETTLE_DELAY + 1;
    observer().ProcessCache();
    EXPECT_TRUE(log->Saw(u"An error occurred while observing the Share source: No space left on device"));
    EXPECT_TRUE(log->Saw(u"Live indexing disabled for source Share."));
    EXPECT_FALSE(crawler->IsLiveIndexingOn(options.Key));
    EXPECT_FALSE(StoredLiveFlag(options.Key));
    EXPECT_TRUE(observer().Watches().empty());
    // No commit is owed for an error.
    observer().ProcessCache();
    EXPECT_EQ(index.CommitRequests(), 0u);
}

TEST_F(FileLiveIndexingTest, StoredLiveIndexingComesBackAtTheNextStart)
{
    SourceOptions options = Options();
    const FileInformationSourcePtr source = MakeSource(options);
    store.DB().LockDB();
    const auto info = store.DB().CreateSourceInfo(options.Key);
    info->IsLiveIndexingEnabled(true);
    info->Update(true);
    store.DB().UnlockDB();
    source->SetSourceInfo(info);
    crawler->AddSource(source);
    crawler->Start(false);
    ASSERT_TRUE(WaitFor([&] { return crawler->IsLiveIndexingOn(options.Key); }));
    EXPECT_EQ(observer().Watches().size(), 1u);
}

// The real directory observer with a short settle delay, while a script
// changes the tree; inotifywait watches the same tree.
class FileLiveIndexingRealTest : public RecordedCrawlerFixture {
protected:
    FileLiveIndexingRealTest()
    {
        crawler->GetObserver().SetSettleDelay(300);
        crawler->GetObserver().SetWakeUpPeriod(100);
    }
    // Quiet: nothing pending, nothing refreshing, and the index equal to
    // the disk, for a while.
    bool Settles(const SourceKey& key, const std::string& root, int seconds = 60)
    {
        return WaitFor(
            [&] {
                return crawler->GetObserver().PendingEvents() == 0 && crawler->GetRefreshManager().Empty() &&
                       index.URIs(key) == Disk(root);
            },
            seconds);
    }
    // A running crawler with a source over `root`, refreshed once, then
    // watched live.
    void WatchLive(const std::string& root, SourceKey& key)
    {
        crawler->Start(false);
        SourceOptions options = Options();
        options.StartingURIs = {URIOf(root)};
        AddSource(options);
        key = options.Key;
        crawler->RefreshSource(key, false);
        ASSERT_TRUE(Settles(key, root));
        crawler->EnableLiveIndexing(key);
    }
};

TEST_F(FileLiveIndexingRealTest, AScriptedTreeEndsEqualInTheIndex)
{
    const std::string root = tree.File("live");
    const std::string outside = tree.File("outside");
    std::filesystem::create_directories(root + "/keep");
    std::filesystem::create_directories(outside + "/incoming/deeper");
    Vorsk::Testing::WriteFile(outside + "/incoming/deeper/x.txt", "x");
    Vorsk::Testing::WriteFile(root + "/keep/old.txt", "old");
    SourceKey key;
    ASSERT_NO_FATAL_FAILURE(WatchLive(root, key));

    const bool tool = std::system("command -v inotifywait >/dev/null 2>&1") == 0;
    const std::string seen = tree.File("inotify.log");
    pid_t watcher = -1;
    if (tool) {
        watcher = ::fork();
        if (watcher == 0) {
            ::execlp("sh", "sh", "-c", ("exec inotifywait -q -m -r --format '%w%f' '" + root + "' > '" + seen + "'").c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const std::string script = "cd '" + root + "' && "
                               "echo a > a.txt && echo more >> a.txt && "
                               "mkdir -p deep/er/est && echo d > deep/er/est/d.txt && "
                               "mv a.txt renamed.txt && mv keep kept && "
                               "mv '" + outside + "/incoming' . && "
                               "echo b > b.txt && mv b.txt '" + outside + "/b.txt' && "
                               "mkdir -p gone/one/two && echo g > gone/one/two/g.txt && rm -r gone && "
                               "echo c > deep/c.txt";
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_TRUE(Settles(key, root));
    EXPECT_EQ(index.URIs(key), Disk(root));
    if (tool) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(watcher, SIGTERM);
        ::waitpid(watcher, nullptr, 0);
        std::set<std::string> paths;
        std::ifstream in(seen);
        for (std::string line; std::getline(in, line);)
            paths.insert(line);
        // The files the script made in folders both watched already were
        // seen by both (inotifywait misses what a new folder holds before
        // it watches it, which the crawler's own observer scans).
        for (const char* made : {"/renamed.txt", "/deep/c.txt"})
            EXPECT_TRUE(paths.count(root + made)) << made;
    }
}

// Live changes of files and folders whose names are not UTF-8 reach the
// documents of those names (their bytes escaped in the address), and no
// other.
TEST_F(FileLiveIndexingRealTest, NamesThatAreNotUtf8AreWatchedAsTheirOwnFiles)
{
    const std::string root = tree.File("live");
    std::filesystem::create_directories(root + "/d\xE9");
    Vorsk::Testing::WriteFile(root + "/caf\xE9.txt", "acute");
    Vorsk::Testing::WriteFile(root + "/caf\xC3\xA9.txt", "UTF-8");
    SourceKey key;
    ASSERT_NO_FATAL_FAILURE(WatchLive(root, key));
    ASSERT_TRUE(WaitFor([&] { return crawler->IsLiveIndexingOn(key); }));

    const std::size_t mark = index.Commands().size();
    // Another content and another modification time (the crawler compares
    // times to the second).
    Vorsk::Testing::WriteFile(root + "/caf\xE9.txt", "acute, changed");
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/caf\xE9.txt").c_str(), times, 0), 0);
    Vorsk::Testing::WriteFile(root + "/caf\xE8.txt", "grave");
    Vorsk::Testing::WriteFile(root + "/d\xE9/inner\xE9.txt", "inner");
    const std::u16string address = URIOf(root);
    EXPECT_TRUE(WaitFor([&] {
        return crawler->GetObserver().PendingEvents() == 0 && crawler->GetRefreshManager().Empty() &&
               index.URIs(key) == std::vector<std::u16string>{address + u"/caf%E8.txt", address + u"/caf%E9.txt",
                                                                    address + u"/caf\u00E9.txt",
                                                                    address + u"/d%E9/inner%E9.txt"};
    })) << Narrow(index.URIs(key).empty() ? u"" : index.URIs(key).back());
    std::map<std::u16string, std::string> added;
    const auto commands = index.Commands();
    for (std::size_t at = mark; at < commands.size(); ++at)
        if (commands[at]->GetType() == Command::ADD)
            added[commands[at]->GetURI()] =
                ContentOf(*static_cast<CommandWithDocument&>(*commands[at]).GetDocument());
    EXPECT_EQ(added[address + u"/caf%E9.txt"], "acute, changed");
    EXPECT_EQ(added[address + u"/caf%E8.txt"], "grave");
    EXPECT_EQ(added[address + u"/d%E9/inner%E9.txt"], "inner");
    EXPECT_EQ(added.count(address + u"/caf\u00E9.txt"), 0u) << "the UTF-8 twin did not change";

    // A deletion removes that document alone.
    ASSERT_EQ(::unlink((root + "/caf\xE9.txt").c_str()), 0);
    EXPECT_TRUE(Settles(key, root));
    EXPECT_EQ(index.URIs(key), (std::vector<std::u16string>{address + u"/caf%E8.txt", address + u"/caf\u00E9.txt",
                                                                    address + u"/d%E9/inner%E9.txt"}));
}

TEST_F(FileLiveIndexingRealTest, AnOverflowEndsInOneRescanPerWatch)
{
    const std::string root = tree.File("flood");
    std::filesystem::create_directories(root + "/sub");
    SourceKey key;
    ASSERT_NO_FATAL_FAILURE(WatchLive(root, key));

    // More changes than the kernel's queue holds (16384 by default) while
    // nobody reads them, in a watched folder, and folders made meanwhile.
    crawler->GetObserver().DirectoryObserver().HoldEventReading(true);
    for (int file = 0; file < 20000; ++file)
        std::ofstream(root + "/sub/" + std::to_string(file) + ".txt") << file;
    for (int file = 0; file < 20000; file += 7)
        ::unlink((root + "/sub/" + std::to_string(file) + ".txt").c_str());
    for (int folder = 0; folder < 5; ++folder) {
        std::filesystem::create_directories(root + "/made/f" + std::to_string(folder));
        Vorsk::Testing::WriteFile(root + "/made/f" + std::to_string(folder) + "/x.txt", "x");
    }
    ::rename((root + "/made/f3").c_str(), (root + "/moved").c_str());
    crawler->GetObserver().DirectoryObserver().HoldEventReading(false);

    ASSERT_TRUE(Settles(key, root, 120));
    // Lost changes: one rescan of the one watch.
    EXPECT_EQ(crawler->GetObserver().RescansQueued(), 1u);
    // Folders made while changes were lost are watched now (the tree was
    // walked again).
    Vorsk::Testing::WriteFile(root + "/made/f1/late.txt", "z");
    Vorsk::Testing::WriteFile(root + "/moved/late.txt", "z");
    EXPECT_TRUE(Settles(key, root));
}

} // namespace
} // namespace Tolvan::FileTesting
