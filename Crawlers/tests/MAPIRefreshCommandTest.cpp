// The mail-store refresh command on the in-memory provider with the mail
// index dispatcher: the merge of each folder with the index, the reach of
// recursion and depth, the address filter, pause and resume, moved
// folders, errors that end a run, and the letter case of identifiers.

#include "support/MAPIRefreshTestSupport.h"
#include "support/SettledRun.h"

#include <CommandDispatcher/DeleteCommands.h>
#include <Crawlers/MAPIRefreshCommand.h>

#include <PlatformMAPI/MAPICodes.h>
#include <VorskBase/VorskString.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Tolvan::MAPIRefreshCommandTests {
namespace {

using MAPITesting::FileTime;
using MAPITesting::LongTermID;
namespace Mail = Platform::InMemoryMail;

// Runs the refresh command over a small mail store held in memory and checks what it hands to the
// dispatcher. A test builds folders and messages, puts documents into the index with Indexed, sets
// up failures where it needs them, and then runs the command until it has settled. The results are
// read as lists of addresses by kind of command, together with the commit requests, the closed log
// entries and the crawler's address cache. Commands are started with an address made of names,
// such as this one, while the documents carry addresses made of identifiers, which IdsOf builds.
const std::u16string INBOX = u"mapi://Mailbox/Inbox";

// Adds one helper to the shared fixture. A message whose time has not changed since it was indexed
// passes without a command, so a test that wants to see where a second walk goes must first touch
// the messages.
class MAPIRefreshCommandTest : public MAPITesting::RefreshFixture {
protected:
    // Every message of the folder tree modified again.
    static void TouchAll(Mail::Folder& folder, std::int64_t modified)
    {
        for (const auto& message : folder.Messages())
            message->Set(Platform::PR_LAST_MODIFICATION_TIME, FileTime(modified));
        for (const auto& sub : folder.SubFolders())
            TouchAll(*sub, modified);
    }
};

TEST_F(MAPIRefreshCommandTest, MessagesGoneFromAFolderAreRemovedAndCommitted)
{
    // The Inbox holds no messages here, so each indexed address below it has lost its counterpart
    // in the store.
    const std::u16string folder = IdsOf({inbox});
    for (const char16_t* gone : {u"/01", u"/02", u"/03"})
        Indexed(folder + gone);
    Testing::RunSettled(*Command(INBOX));
    EXPECT_EQ(URIsOf(Command::REMOVE_DOCUMENT),
              (std::vector<std::u16string>{folder + u"/01", folder + u"/02", folder + u"/03"}));
    for (const CommandPtr& removal : dispatcher.CrawlerCommands(Command::REMOVE_DOCUMENT))
        EXPECT_EQ(removal->GetLogEntry()->GetComment(), u"Remove document " + removal->GetURI());
    // One commit is asked for at the end of the run, not one per removal.
    EXPECT_EQ(dispatcher.CommitRequests(), 1u);
    EXPECT_TRUE(dispatcher.URIs(source->GetSourceKey()).empty());
}

TEST_F(MAPIRefreshCommandTest, AnIndexedMessagesAttachmentsPassWithIt)
{
    Mail::Message& mail = AddMail(*inbox, "m");
    // Both files have the same name on purpose. An attachment's address comes from its key and not
    // its name, so the bytes 01 and 02 give ?01 and ?02 and the two stay apart.
    AddFile(mail, '\x01', u"a.txt", "data");
    AddFile(mail, '\x02', u"a.txt", "data");
    const std::u16string uri = IdsOf({inbox, &mail});
    Indexed(uri);
    Indexed(uri + u"?01");
    Indexed(uri + u"?02");
    Testing::RunSettled(*Command(INBOX));
    // Unchanged: nothing to do for the message and its two attachments.
    EXPECT_TRUE(URIsOf(Command::REMOVE_DOCUMENT).empty());
    EXPECT_TRUE(URIsOf(Command::ADD).empty());
    EXPECT_TRUE(dispatcher.Holds(source->GetSourceKey(), uri + u"?01"));
    EXPECT_TRUE(dispatcher.Holds(source->GetSourceKey(), uri + u"?02"));
}

TEST_F(MAPIRefreshCommandTest, ItemsAreWalkedInIdentifierOrderWhateverTheStoreLists)
{
    // The messages are added as c, a, b and the folders as Z, X, Y, so neither the order of
    // insertion nor its reverse could give the list expected below.
    Mail::Message& c = AddMail(*inbox, "c");
    Mail::Message& a = AddMail(*inbox, "a");
    Mail::Message& b = AddMail(*inbox, "b");
    Mail::Folder& z = AddFolder(*inbox, u"Z", "z");
    Mail::Folder& x = AddFolder(*inbox, u"X", "x");
    Mail::Folder& x1 = AddFolder(x, u"X1", "x1");
    Mail::Folder& y = AddFolder(*inbox, u"Y", "y");
    Mail::Message& zm = AddMail(z, "zm");
    Mail::Message& xm = AddMail(x, "xm");
    Mail::Message& x1m = AddMail(x1, "x1m");
    Mail::Message& ym = AddMail(y, "ym");
    Testing::RunSettled(*Command(INBOX));
    // Each sub-folder's whole tree before its next sibling.
    EXPECT_EQ(URIsOf(Command::ADD),
              (std::vector<std::u16string>{IdsOf({inbox, &a}), IdsOf({inbox, &b}), IdsOf({inbox, &c}),
                                           IdsOf({inbox, &x, &xm}), IdsOf({inbox, &x, &x1, &x1m}),
                                           IdsOf({inbox, &y, &ym}), IdsOf({inbox, &z, &zm})}));
    const auto adds = dispatcher.CrawlerCommands(Command::ADD);
    // Index 3 is the first message after the three of the Inbox. Its printable address is made of
    // names, whereas the address of the command is made of identifiers.
    EXPECT_EQ(static_cast<const AddCommand&>(*adds[3]).GetDocument()->PrintableURI(), INBOX + u"/X/xm");
    EXPECT_EQ(dispatcher.CommitRequests(), 1u);
    // The folders met are cached, each linked to its parent.
    std::u16string cached;
    crawler->GetCachedURI(source->GetSourceKey(), MAPITesting::HexText(x1.EntryID()), cached);
    EXPECT_EQ(cached, IdsOf({inbox, &x, &x1}));
}

TEST_F(MAPIRefreshCommandTest, ASourceThatIsNotRecursiveTakesOnlyTheFoldersTheIndexKnows)
{
    MAPITesting::SourceOptions options;
    options.recursive = false;
    Mail::Message& own = AddMail(*inbox, "own");
    Mail::Folder& known = AddFolder(*inbox, u"Known", "k");
    Mail::Folder& deeper = AddFolder(known, u"Deeper", "k2");
    Mail::Folder& unknown = AddFolder(*inbox, u"Unknown", "u");
    AddMail(known, "km");
    AddMail(unknown, "um");
    // The first pass has the Inbox as its one starting address; the second also names Known as a
    // starting address and passes it to the command as one that is walked separately.
    for (const bool covered : {false, true}) {
        SCOPED_TRACE(covered);
        options.startingURIs = covered ? InformationSource::URIList{INBOX, INBOX + u"/Known"}
                                       : InformationSource::URIList{INBOX};
        UseSource(MAPITesting::SelectingSource(options));
        // Put in again for each pass, because the pass before deleted documents here. The entries
        // are also what makes Known and Deeper folders the index knows.
        Indexed(IdsOf({inbox, &known}) + u"/old");
        Indexed(IdsOf({inbox, &known, &deeper}) + u"/old");
        // The dispatcher keeps the commands of both passes, so the second one must look past those
        // of the first.
        const std::size_t before = dispatcher.CrawlerCommands().size();
        Testing::RunSettled(*Command(INBOX, 1, RefreshCommand::SOURCE_REFRESH,
                                     covered ? std::vector<std::u16string>{INBOX + u"/Known"}
                                             : std::vector<std::u16string>{}));
        std::vector<std::u16string> deleted;
        const auto commands = dispatcher.CrawlerCommands();
        for (std::size_t at = before; at < commands.size(); ++at)
            if (const auto* deletion = dynamic_cast<const DeleteURICommand*>(commands[at].Get())) {
                deleted.push_back(deletion->GetURI());
                // Not recursive, so the deletion stops at the folder's own documents and a known
                // sub-folder needs a command of its own.
                EXPECT_FALSE(deletion->GetRecursive());
            }
        // The known folder loses the documents of its own messages unless
        // another starting address walks it; its known sub-folder is taken too.
        if (covered)
            EXPECT_EQ(deleted, std::vector<std::u16string>{IdsOf({inbox, &known, &deeper})});
        else
            EXPECT_EQ(deleted,
                      (std::vector<std::u16string>{IdsOf({inbox, &known}), IdsOf({inbox, &known, &deeper})}));
        EXPECT_TRUE(dispatcher.Holds(source->GetSourceKey(), IdsOf({inbox, &own})));
    }
    // Nothing of the unknown folder is walked, nor cached.
    EXPECT_FALSE(dispatcher.HasChildren(source->GetSourceKey(), IdsOf({inbox, &unknown}) + u"/", true, true));
    std::u16string cached;
    crawler->GetCachedURI(source->GetSourceKey(), MAPITesting::HexText(unknown.EntryID()), cached);
    EXPECT_EQ(cached, u"mapi://" + MAPITesting::HexText(unknown.EntryID()));
}

TEST_F(MAPIRefreshCommandTest, ACrawlingDepthOfTwoReadsTwoLevelsAndTakesWhatTheIndexHoldsBelow)
{
    MAPITesting::SourceOptions options;
    // The starting folder counts as level 1, so Inbox and A are read, B is level 3, and C and D
    // are level 4.
    options.crawlingDepth = 2;
    UseSource(MAPITesting::SelectingSource(options));
    Mail::Folder& a = AddFolder(*inbox, u"A", "a");
    Mail::Folder& b = AddFolder(a, u"B", "b");
    Mail::Folder& c = AddFolder(b, u"C", "c");
    Mail::Folder& d = AddFolder(b, u"D", "d");
    Mail::Message& im = AddMail(*inbox, "im");
    Mail::Message& am = AddMail(a, "am");
    AddMail(b, "bm");
    AddMail(c, "cm");
    AddMail(d, "dm");
    // B and D are given documents and C is not; that is the one difference between the two
    // sub-folders of B, and it decides which of them is taken.
    Indexed(IdsOf({inbox, &a, &b}) + u"/old");
    Indexed(IdsOf({inbox, &a, &b, &d}) + u"/old");
    Testing::RunSettled(*Command(INBOX));
    EXPECT_EQ(URIsOf(Command::ADD), (std::vector<std::u16string>{IdsOf({inbox, &im}), IdsOf({inbox, &a, &am})}));
    // B (depth 3) is taken and cached; its own documents go; of its
    // sub-folders (depth 4) only D, which the index holds, is taken.
    EXPECT_EQ(URIsOf(Command::DELETE_URI),
              (std::vector<std::u16string>{IdsOf({inbox, &a, &b}), IdsOf({inbox, &a, &b, &d})}));
    std::u16string cached;
    crawler->GetCachedURI(source->GetSourceKey(), MAPITesting::HexText(b.EntryID()), cached);
    EXPECT_EQ(cached, IdsOf({inbox, &a, &b}));
    crawler->GetCachedURI(source->GetSourceKey(), MAPITesting::HexText(c.EntryID()), cached);
    // The bare form again: C was passed over without being cached.
    EXPECT_EQ(cached, u"mapi://" + MAPITesting::HexText(c.EntryID()));
}

TEST_F(MAPIRefreshCommandTest, AFilteredFolderBelowTheStartIsDeletedAndTheStartIsNeverFiltered)
{
    Mail::Folder& junk = AddFolder(*inbox, u"Junk", "j");
    Mail::Message& jm = AddMail(junk, "jm");
    Mail::Message& im = AddMail(*inbox, "im");
    // The pattern excludes the folder by its name address, although the document below is indexed
    // under identifiers.
    source->AddAddressPattern(INBOX + u"/Junk", WILDCARD_PATTERN, false);
    Indexed(IdsOf({inbox, &junk, &jm}));
    Testing::RunSettled(*Command(INBOX));
    EXPECT_EQ(URIsOf(Command::ADD), std::vector<std::u16string>{IdsOf({inbox, &im})});
    const auto deletions = dispatcher.CrawlerCommands(Command::DELETE_URI);
    ASSERT_EQ(deletions.size(), 1u);
    EXPECT_EQ(deletions[0]->GetURI(), IdsOf({inbox, &junk}));
    // Recursive, since nothing below a filtered folder is walked: one command has to cover its
    // whole tree.
    EXPECT_TRUE(static_cast<const DeleteURICommand&>(*deletions[0]).GetRecursive());
    EXPECT_EQ(deletions[0]->GetLogEntry()->GetComment(), u"Remove all documents from " + INBOX + u"/Junk");

    // The same folder as the command's own address is walked.
    Testing::RunSettled(*Command(INBOX + u"/Junk"));
    // The same exclusion is still in force; it does not apply to the address a command starts
    // from. The list also holds the additions of the first run, so the new one is at its end.
    EXPECT_EQ(URIsOf(Command::ADD).back(), IdsOf({inbox, &junk, &jm}));
}

// Inbox/A/F is at depth 3, with messages f1 to f4, a sub-folder C, and
// siblings after it on its path (A/G, then B).
class MAPIRefreshPauseTest : public MAPIRefreshCommandTest {
protected:
    // The identifiers are chosen so that the walk order is i1, a1, f1 to f4, c1, g1, b1: nine
    // messages, with F before G and A before B. The tests below count on this order. Message f2
    // alone gets an attachment, to show what happens to the attachments of the message at which a
    // command resumes.
    MAPIRefreshPauseTest()
    {
        i1 = &AddMail(*inbox, "i1");
        a = &AddFolder(*inbox, u"A", "a");
        b = &AddFolder(*inbox, u"B", "b");
        f = &AddFolder(*a, u"F", "f");
        g = &AddFolder(*a, u"G", "g");
        c = &AddFolder(*f, u"C", "c");
        a1 = &AddMail(*a, "a1");
        for (const char* tail : {"f1", "f2", "f3", "f4"})
            fs.push_back(&AddMail(*f, tail));
        AddFile(*fs[1], '\x07', u"kept.txt", "kept");
        c1 = &AddMail(*c, "c1");
        g1 = &AddMail(*g, "g1");
        b1 = &AddMail(*b, "b1");
    }

    // Runs a command that pauses itself once f3 is handed over, after f2.
    MAPIRefreshCommandPtr RunAndPauseAfterF2()
    {
        const MAPIRefreshCommandPtr command = Command(INBOX);
        const std::u16string f3 = IdsOf({inbox, a, f, fs[2]});
        // The pause arrives while f3 is being handed over, before the command has recorded it as
        // handled. The last handled message is therefore f2, and f3 is handed over a second time
        // on resuming.
        dispatcher.onCommand = [&command, f3](const CommandPtr& handed) {
            if (handed->GetURI() == f3)
                command->Pause();
        };
        Testing::RunSettled(*command);
        // The callback refers to the local `command`, so it must not outlive this method.
        dispatcher.onCommand = nullptr;
        return command;
    }

    // The messages handed over from `from` on.
    std::vector<std::u16string> AddsFrom(std::size_t from) const
    {
        // `from` is the number of additions counted earlier. The list only grows, so such a count
        // stays within its bounds; a larger number would start past the end.
        const std::vector<std::u16string> all = URIsOf(Command::ADD);
        return std::vector<std::u16string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    }

    Mail::Folder* a = nullptr;
    Mail::Folder* b = nullptr;
    Mail::Folder* c = nullptr;
    Mail::Folder* f = nullptr;
    Mail::Folder* g = nullptr;
    Mail::Message* i1 = nullptr;
    Mail::Message* a1 = nullptr;
    Mail::Message* c1 = nullptr;
    Mail::Message* g1 = nullptr;
    Mail::Message* b1 = nullptr;
    std::vector<Mail::Message*> fs;
};

TEST_F(MAPIRefreshPauseTest, AResumedCommandGoesOnAfterTheLastMessageItHandled)
{
    const MAPIRefreshCommandPtr command = RunAndPauseAfterF2();
    const std::u16string f2 = IdsOf({inbox, a, f, fs[1]});
    // The place to resume is kept in the command itself, and the same address is written to its
    // custom data. The next test shows that the record alone does not bring it back.
    EXPECT_EQ(command->ResumeURI(), f2);
    EXPECT_EQ(command->CustomData().LastRefreshedDocument, f2);
    EXPECT_EQ(command->LastRefreshedDocument(), f2);
    EXPECT_EQ(record->GetStatus(), RefreshInfo::REFRESH_PAUSED);
    // A run ended by a pause still asks for the commit of what it handed over.
    EXPECT_EQ(dispatcher.CommitRequests(), 1u);

    // With new times on the messages, one that is walked again shows up as an addition. That i1,
    // a1, f1 and f2 are missing from the list below proves they were skipped, not merely found
    // unchanged.
    TouchAll(*inbox, MODIFIED + 100);
    const std::size_t handed = URIsOf(Command::ADD).size();
    command->Initialize();
    Testing::ResumeSettled(*command);
    // F from the message after f2, F's sub-folder, then the folders after
    // each one on the path to F.
    EXPECT_EQ(AddsFrom(handed), (std::vector<std::u16string>{IdsOf({inbox, a, f, fs[2]}), IdsOf({inbox, a, f, fs[3]}),
                                                             IdsOf({inbox, a, f, c, c1}), IdsOf({inbox, a, g, g1}),
                                                             IdsOf({inbox, b, b1})}));
    // f2's attachment, passed with it, stays.
    EXPECT_TRUE(URIsOf(Command::REMOVE_DOCUMENT).empty());
    EXPECT_TRUE(dispatcher.Holds(source->GetSourceKey(), f2 + u"?07"));
}

TEST_F(MAPIRefreshPauseTest, ACommandRebuiltFromThePausedRecordWalksFromItsStart)
{
    RunAndPauseAfterF2();
    TouchAll(*inbox, MODIFIED + 100);
    const std::size_t handed = URIsOf(Command::ADD).size();
    // Built from the same record, as opposed to resuming the paused object. It takes over the
    // paused status but has no address to resume from.
    const MAPIRefreshCommandPtr rebuilt(new MAPIRefreshCommand(RefreshCommand::SOURCE_REFRESH, *source, INBOX, 1, 500,
                                                               {}, true, false, true, crawler.Get(), record,
                                                               MAPIRefreshCommand::RECORD_INTERVAL));
    EXPECT_EQ(rebuilt->Status(), RefreshCommand::STATUS_PAUSED);
    EXPECT_TRUE(rebuilt->ResumeURI().empty());
    Testing::ResumeSettled(*rebuilt);
    // Nine is the whole tree of the fixture, i1 included, so nothing was skipped.
    EXPECT_EQ(AddsFrom(handed).size(), 9u);
    EXPECT_EQ(AddsFrom(handed).front(), IdsOf({inbox, i1}));
}

TEST_F(MAPIRefreshPauseTest, AResumedFolderThatIsGoneGoesOnWithTheFoldersAfterIt)
{
    const MAPIRefreshCommandPtr command = RunAndPauseAfterF2();
    // The address is built while F is still in the tree, because IdsOf needs the folder.
    const std::u16string gone = IdsOf({inbox, a, f});
    a->Remove(*f);
    TouchAll(*inbox, MODIFIED + 100);
    const std::size_t handed = URIsOf(Command::ADD).size();
    command->Initialize();
    Testing::ResumeSettled(*command);
    // F took its sub-folder C along, so c1 is missing too. The walk picks up at G, the next
    // sibling of the folder it could not find.
    EXPECT_EQ(AddsFrom(handed), (std::vector<std::u16string>{IdsOf({inbox, a, g, g1}), IdsOf({inbox, b, b1})}));
    // Its documents go when its parent is walked again.
    Testing::RunSettled(*Command(INBOX));
    EXPECT_FALSE(dispatcher.HasChildren(source->GetSourceKey(), gone + u"/", true, true));
}

TEST_F(MAPIRefreshPauseTest, AResumedFolderThatCannotBeOpenedIsLoggedAndTheFoldersAfterItAreWalked)
{
    const MAPIRefreshCommandPtr command = RunAndPauseAfterF2();
    TouchAll(*inbox, MODIFIED + 100);
    const std::size_t handed = URIsOf(Command::ADD).size();
    // A opens its sub-folder F with an error of the store.
    world->Fail({"OpenEntry", Platform::MAPI_E_CORRUPT_STORE, 0, 1, a});
    command->Initialize();
    Testing::ResumeSettled(*command);
    // The entry names F by its identifier because the folder could not be opened to read its name,
    // while the part above it is still shown by names.
    EXPECT_EQ(ClosedTexts(), std::vector<std::u16string>{u"MAPIRefreshCommand::PrepareRefresh: Corrupted store: " +
                                                         INBOX + u"/A/" + MAPITesting::HexText(f->EntryID())});
    // Unlike a folder that is gone, one that fails to open may still exist, so its messages are
    // neither walked nor removed.
    EXPECT_EQ(AddsFrom(handed), (std::vector<std::u16string>{IdsOf({inbox, a, g, g1}), IdsOf({inbox, b, b1})}));
    // F's documents stay.
    EXPECT_TRUE(dispatcher.Holds(source->GetSourceKey(), IdsOf({inbox, a, f, fs[0]})));
}

TEST_F(MAPIRefreshCommandTest, AFolderWhoseParentLinksLoopCountsAsMoved)
{
    Mail::Folder& looping = AddFolder(*inbox, u"Looping", "l");
    Mail::Folder& twin = AddFolder(*inbox, u"Twin", "t");
    AddMail(looping, "lm");
    // Twin gets no document, which is why a single deletion is expected although both folders are
    // part of the loop.
    Indexed(IdsOf({inbox, &looping}) + u"/old");
    // Each names the other as its parent: the links never reach the top.
    looping.Set(Platform::PR_PARENT_ENTRYID, twin.EntryID());
    twin.Set(Platform::PR_PARENT_ENTRYID, looping.EntryID());
    Testing::RunSettled(*Command(INBOX));
    // The run has to come to an end here: following the links without noticing the loop would go
    // from one folder to the other forever.
    EXPECT_EQ(URIsOf(Command::DELETE_URI), (std::vector<std::u16string>{IdsOf({inbox, &looping})}));
    EXPECT_TRUE(ClosedTexts().empty());
}

TEST_F(MAPIRefreshCommandTest, AFolderMovedDuringARunIsDeletedAtItsOldPlaceAndNewAtItsNewOne)
{
    Mail::Folder& early = AddFolder(*inbox, u"Early", "a");
    Mail::Folder* moved = &AddFolder(*inbox, u"Moved", "m");
    Mail::Folder& target = AddFolder(*inbox, u"Target", "t");
    Mail::Message& trigger = AddMail(early, "e1");
    AddMail(*moved, "m1");
    const std::u16string oldPlace = IdsOf({inbox, moved});
    // Copied because the folder is taken out of the tree during the run and `moved` must not be
    // used after that. Creating the new folder with the same identifier is what makes it a move.
    const std::string movedId = moved->EntryID();
    Indexed(oldPlace + u"/" + MAPITesting::HexText(LongTermID("m1")));
    const std::u16string triggerURI = IdsOf({inbox, &early, &trigger});
    // While the first sub-folder is walked, the next one moves below the last.
    dispatcher.onCommand = [&](const CommandPtr& handed) {
        if (handed->GetURI() != triggerURI)
            return;
        inbox->Remove(*moved);
        Mail::Folder& again = target.AddFolder(u"Moved", movedId);
        AddMail(again, "m1");
    };
    Testing::RunSettled(*Command(INBOX));
    dispatcher.onCommand = nullptr;
    const auto deletions = dispatcher.CrawlerCommands(Command::DELETE_URI);
    ASSERT_EQ(deletions.size(), 1u);
    EXPECT_EQ(deletions[0]->GetURI(), oldPlace);
    // No error is logged for it.
    EXPECT_TRUE(ClosedTexts().empty());
    // Put together by hand, since the pointer to the old folder can no longer be passed to IdsOf.
    const std::u16string newPlace = IdsOf({inbox, &target}) + u"/" + MAPITesting::HexText(movedId) + u"/" +
                                    MAPITesting::HexText(LongTermID("m1"));
    EXPECT_EQ(URIsOf(Command::ADD).back(), newPlace);
    EXPECT_TRUE(dispatcher.Holds(source->GetSourceKey(), newPlace));
}

TEST_F(MAPIRefreshCommandTest, ANetworkErrorEndsTheRunWithOneEntryAndNoCommit)
{
    Mail::Folder& a = AddFolder(*inbox, u"A", "a");
    AddMail(a, "am");
    // A document with no message behind it, in the folder walked before A, so that one removal is
    // already queued when the error comes.
    Indexed(IdsOf({inbox}) + u"/gone");
    world->Fail({"GetContentsTable", Platform::MAPI_E_NETWORK_ERROR, 0, -1, &a});
    Testing::RunSettled(*Command(INBOX));
    EXPECT_EQ(ClosedTexts(), std::vector<std::u16string>{u"MAPIRefreshCommand::Refresh: Stopping Refresh: Network error: " +
                                                         INBOX + u"/A"});
    EXPECT_EQ(log->Closed()[0]->GetSeverity(), Vorsk::LogEntryCallInterface::ERROR);
    // The removal queued before stays; no commit is asked for.
    EXPECT_EQ(URIsOf(Command::REMOVE_DOCUMENT).size(), 1u);
    // A paused run does ask for its commit; a run ended by this error does not.
    EXPECT_EQ(dispatcher.CommitRequests(), 0u);
}

TEST_F(MAPIRefreshCommandTest, AFolderThatCannotBeReadIsDeletedWithAWarning)
{
    Mail::Folder& a = AddFolder(*inbox, u"A", "a");
    Mail::Folder& b = AddFolder(*inbox, u"B", "b");
    Mail::Message& bm = AddMail(b, "bm");
    Indexed(IdsOf({inbox, &a}) + u"/old");
    // Denied access is treated as a matter of this one folder: its documents go and the walk
    // continues with B, where the network error above ended the whole run.
    world->Fail({"GetContentsTable", Platform::MAPI_E_NO_ACCESS, 0, -1, &a});
    Testing::RunSettled(*Command(INBOX));
    EXPECT_EQ(ClosedTexts(), std::vector<std::u16string>{u"Access denied: " + INBOX + u"/A"});
    EXPECT_EQ(log->Closed()[0]->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
    EXPECT_EQ(URIsOf(Command::DELETE_URI), std::vector<std::u16string>{IdsOf({inbox, &a})});
    // The walk went on.
    EXPECT_EQ(URIsOf(Command::ADD), std::vector<std::u16string>{IdsOf({inbox, &b, &bm})});
}

TEST_F(MAPIRefreshCommandTest, AMessageThatFailsKeepsItsDocumentsAndTheWalkGoesOn)
{
    Mail::Message& bad = AddMail(*inbox, "a");
    Mail::Message& good = AddMail(*inbox, "b");
    // Dated ten before the message's own time, so the message counts as changed and the walk has
    // to open it.
    Indexed(IdsOf({inbox, &bad}), MODIFIED - 10);
    Indexed(IdsOf({inbox, &bad}) + u"?01");
    // The Inbox opens its first message with an error of the store.
    world->Fail({"OpenEntry", Platform::MAPI_E_CORRUPT_STORE, 0, 1, inbox});
    Testing::RunSettled(*Command(INBOX));
    EXPECT_EQ(ClosedTexts(), std::vector<std::u16string>{u"MAPIRefreshCommand::RefreshFolderMessages: Corrupted store: " +
                                                         INBOX + u"/" + MAPITesting::HexText(bad.EntryID())});
    EXPECT_EQ(log->Closed()[0]->GetSeverity(), Vorsk::LogEntryCallInterface::ERROR);
    // The attachment's document must outlive the failure. Its message was not read, so its absence
    // from the walk says nothing about whether the file still exists.
    EXPECT_TRUE(dispatcher.Holds(source->GetSourceKey(), IdsOf({inbox, &bad}) + u"?01"));
    EXPECT_TRUE(URIsOf(Command::REMOVE_DOCUMENT).empty());
    EXPECT_EQ(URIsOf(Command::ADD), std::vector<std::u16string>{IdsOf({inbox, &good})});
}

TEST_F(MAPIRefreshCommandTest, AStoreNameThatNoLongerExistsDeletesNothing)
{
    // A document that a walk of an empty store would remove; it is here to show that a store that
    // was not found is not taken for an empty one.
    Indexed(IdsOf({inbox}) + u"/kept");
    for (const std::u16string& address : {std::u16string(u"mapi://Gone/Inbox"), std::u16string(u"mapi://")}) {
        SCOPED_TRACE(std::string(address.begin(), address.end()));
        const std::size_t closed = log->Closed().size();
        Testing::RunSettled(*Command(address));
        ASSERT_EQ(log->Closed().size(), closed + 1);
        const std::u16string named = address == u"mapi://" ? address : u"mapi://Gone";
        EXPECT_EQ(log->Closed().back()->GetComment(), u"MAPIRefreshCommand::Refresh: Not found: " + named);
        EXPECT_EQ(log->Closed().back()->GetSeverity(), Vorsk::LogEntryCallInterface::ERROR);
    }
    EXPECT_TRUE(dispatcher.CrawlerCommands().empty());
    EXPECT_EQ(dispatcher.CommitRequests(), 0u);
}

TEST_F(MAPIRefreshCommandTest, UpdateSourceTakesTheCrawlersSettingsOrKeepsItsOwn)
{
    const MAPIRefreshCommandPtr sourceRefresh = Command(INBOX);
    const MAPIRefreshCommandPtr uriRefresh = Command(INBOX, 1, RefreshCommand::URI_REFRESH);
    EXPECT_EQ(sourceRefresh->Priority(), PRIORITY_NORMAL);
    EXPECT_EQ(uriRefresh->Priority(), RefreshCommand::URI_REFRESH_PRIORITY);
    MAPITesting::SourceOptions options;
    options.recursive = false;
    const MAPIInformationSourcePtr changed = MAPITesting::SelectingSource(options);
    changed->Priority(PRIORITY_HIGHEST);
    changed->AddAddressPattern(INBOX + u"/Junk", WILDCARD_PATTERN, false);
    // Replaces the source in the crawler. The two commands were built from the former one and take
    // up the change when UpdateSource is called.
    UseSource(changed);
    sourceRefresh->UpdateSource();
    uriRefresh->UpdateSource();
    EXPECT_EQ(sourceRefresh->Priority(), PRIORITY_HIGHEST);
    // A refresh of one address keeps its own priority.
    EXPECT_EQ(uriRefresh->Priority(), RefreshCommand::URI_REFRESH_PRIORITY);
    // The walk reads the new settings: not recursive, Junk filtered.
    Mail::Folder& junk = AddFolder(*inbox, u"Junk", "j");
    Mail::Folder& other = AddFolder(*inbox, u"Other", "o");
    AddMail(other, "om");
    // Junk gets a document so that its filtering shows as a deletion. Other gets none, so with
    // recursion off it is not entered and its message is not added.
    Indexed(IdsOf({inbox, &junk}) + u"/old");
    Testing::RunSettled(*sourceRefresh);
    EXPECT_EQ(URIsOf(Command::DELETE_URI), std::vector<std::u16string>{IdsOf({inbox, &junk})});
    EXPECT_TRUE(URIsOf(Command::ADD).empty());

    // The crawler no longer holds the source: the command keeps its copy.
    crawler->RemoveSource(source->GetSourceKey());
    sourceRefresh->UpdateSource();
    // Still the priority taken from the changed source, not a default.
    EXPECT_EQ(sourceRefresh->Priority(), PRIORITY_HIGHEST);
}

// An information source of no crawler in particular, to copy a case rule from.
class PlainSource : public InformationSource {
public:
    using InformationSource::InformationSource;
    // Writes nothing; an object of this class serves here just as a source of settings to copy.
    void Data(Vorsk::BinaryStream&) const override {}
};

TEST_F(MAPIRefreshCommandTest, ASourceThatIsNotCaseSensitiveUsesLowerCaseIdentifiersThroughout)
{
    const PlainSource plain(7, u"Mail", {INBOX}, 3, 2, u"Mails", "MAPICRAWLER2.0", true, false, true, false, false,
                            true, false, static_cast<VorskLanguage::Language::StemmingType>(0), PRIORITY_NORMAL, 0,
                            true, false);
    // The case rule reaches the mail source through this copy. The pattern and the extension
    // mapping are then set on the copy, and the assertion below makes sure that the rule came
    // across before the test relies on it.
    const MAPIInformationSourcePtr folded(new MAPIInformationSource(plain));
    folded->AddAddressPattern(u"mapi://*", WILDCARD_PATTERN, true);
    folded->SetExtensionMapping(ExtensionMappingConstPtr(MAPITesting::MailMapping()));
    ASSERT_FALSE(folded->CaseSensitive());
    UseSource(folded);
    // Identifiers whose text would show capitals in another hexadecimal form.
    Mail::Folder& sub = inbox->AddFolder(u"Sub", std::string("\0\0\0\0\xAB\xCD", 6));
    Mail::Message& mail = sub.AddMessage(std::string("\0\0\0\0\xEF", 5));
    mail.Set(Platform::PR_SUBJECT_W, u"Mixed Case");
    mail.Set(Platform::PR_LAST_MODIFICATION_TIME, FileTime(MODIFIED));
    Testing::RunSettled(*Command(INBOX));
    const std::vector<std::u16string> adds = URIsOf(Command::ADD);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0], IdsOf({inbox, &sub, &mail}));
    // Lower-casing the address changes nothing, so it was already folded when it was handed over.
    EXPECT_EQ(adds[0], Vorsk::ToLower(adds[0]));
    std::u16string cached;
    // The folder's six identifier bytes as lower-case hexadecimal text, which is the key the cache
    // was filled under.
    crawler->GetCachedURI(source->GetSourceKey(), u"00000000abcd", cached);
    EXPECT_EQ(cached, IdsOf({inbox, &sub}));
    // Unchanged the second time: the index's folded addresses match.
    Testing::RunSettled(*Command(INBOX));
    // Still one addition in total. If the index and the walk wrote identifiers in different letter
    // case, the message would look new and its document would look orphaned.
    EXPECT_EQ(URIsOf(Command::ADD).size(), 1u);
    EXPECT_TRUE(URIsOf(Command::REMOVE_DOCUMENT).empty());
}

} // namespace
} // namespace Tolvan::MAPIRefreshCommandTests
