// Refreshes of a Maildir tree after random changes (messages added,
// deleted, renamed by a flag change, moved; folders added and removed),
// also paused and resumed at random points: afterwards the index holds
// exactly the identifier addresses of the store's messages and of their
// attachments.

#include "support/MAPIMaildirTestSupport.h"
#include "support/MAPIRefreshTestSupport.h"
#include "support/SettledRun.h"

#include <Crawlers/MAPIAddress.h>
#include <Crawlers/MAPIRefreshCommand.h>

#include <VorskMAPI/VorskMessageStore.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace Tolvan::MAPIMaildirRefreshTests {
namespace {

// Changes a Maildir tree at random, refreshes the index from it, and compares two sets of
// addresses: those the store lists and those the dispatcher holds. The tree, the crawler and the
// dispatcher live through the whole test, so each round refreshes the index that the rounds before
// it left behind. Refresh takes one command to its end across its pauses, and the comparison is
// made after it returns.
class MAPIMaildirRefreshTest : public ::testing::Test {
protected:
    MAPIMaildirRefreshTest()
    {
        std::filesystem::create_directories(scratch.Path() / "sources");
        database = std::make_unique<SourceInfoDB>(scratch.Directory() + "sources/");
        MAPITesting::SettingsStream settings(MAPITesting::SettingsBytes(u"Mail", scratch.Directory() + "db/"));
        crawler = MAPICrawlerPtr(new MAPICrawler(&dispatcher, *settings, log, log, 7));
        MAPITesting::SourceOptions options;
        options.startingURIs = {u"mapi://Local mail"};
        source = MAPITesting::SelectingSource(options, MAPITesting::RetrieveAllMapping());
        source->SetSourceInfo(database->CreateSourceInfo(source->GetSourceKey()));
        crawler->AddSource(InformationSourcePtr(source));
    }

    // Read back through the crawler's own session rather than worked out from the test's list of
    // messages, since that list knows nothing of the attachments inside the samples.
    std::set<std::u16string> Expected()
    {
        return MAPITesting::StoreAddresses(crawler->OpenMAPISession(), MAPITesting::MaildirTree::STORE);
    }

    std::set<std::u16string> Indexed() const
    {
        const std::vector<std::u16string> uris = dispatcher.URIs(source->GetSourceKey());
        return std::set<std::u16string>(uris.begin(), uris.end());
    }

    // A refresh of the whole store, paused after `pauses` random commands
    // and resumed each time. Gives the number of pauses that took.
    int Refresh(std::mt19937& random, int pauses)
    {
        const SourceInfoDB::RefreshInfoRecordPtr record = crawler->AddRefreshInfo(*source, RefreshInfo::REFRESH_SOURCE);
        crawler->AddRefreshInfoCustomData(record, u"mapi://Local mail", u"", true, false);
        const MAPIRefreshCommandPtr command(new MAPIRefreshCommand(RefreshCommand::SOURCE_REFRESH, *source,
                                                                   u"mapi://Local mail", 1, 7, {}, true, false, true,
                                                                   crawler.Get(), record,
                                                                   MAPIRefreshCommand::RECORD_INTERVAL));
        int taken = 0;
        std::uniform_int_distribution<int> when(1, 40);
        // A positive countdown pauses the command when it reaches zero, and -1 leaves the run
        // alone. With 12 drawn, the twelfth command handed over triggers the pause; a run that
        // hands over fewer ends without one.
        int countdown = pauses > 0 ? when(random) : -1;
        dispatcher.onCommand = [&](const CommandPtr&) {
            if (countdown > 0 && --countdown == 0)
                command->Pause();
        };
        Testing::RunSettled(*command);
        // With three pauses asked for, the third pass sets the countdown to -1, so the last resume
        // runs through. If a run ends before its countdown does, the loop stops early and the
        // result is below `pauses`.
        while (command->StopRequested()) {
            ++taken;
            countdown = taken < pauses ? when(random) : -1;
            command->Initialize();
            Testing::ResumeSettled(*command);
        }
        // The callback refers to the local countdown and command, so it has to be cleared before
        // they go out of scope.
        dispatcher.onCommand = nullptr;
        return taken;
    }

    // The order of these members matters: the tree is built from the scratch path, and the crawler
    // holds the address of the dispatcher and so must be destroyed before it.
    MAPITesting::ScratchDirectory scratch;
    MAPITesting::MaildirTree tree{scratch.Path()};
    MAPITesting::MAPIIndexDispatcher dispatcher;
    Vorsk::SmartPtr<MAPITesting::RecordingLog> log{new MAPITesting::RecordingLog()};
    std::unique_ptr<SourceInfoDB> database;
    MAPICrawlerPtr crawler;
    MAPIInformationSourcePtr source;
};

TEST_F(MAPIMaildirRefreshTest, AfterRandomChangesTheIndexEqualsTheStore)
{
    if (!MAPITesting::PythonMailSamplesInstalled())
        GTEST_SKIP() << "libpython3.11-testsuite is not installed";
    const std::vector<std::string> samples = MAPITesting::PythonMailSamples();
    std::vector<std::string> folders{"Inbox"};
    // (folder, unique part) of every message the tree holds.
    std::vector<std::pair<std::string, std::string>> messages;
    int serial = 0;
    // The serial number also names the new folders further down and is not reset between rounds,
    // so no message or folder name comes up twice, even after a removal.
    const auto addMessage = [&](std::mt19937& random, const std::string& folder) {
        const std::string unique = "17000" + std::to_string(10000 + serial++) + ".M1P1.host";
        tree.AddMessage(folder, unique, MAPITesting::PythonMailSample(samples[random() % samples.size()]));
        messages.emplace_back(folder, unique);
    };

    for (const char* nested : {"A", "A/B", "A/B/C"}) {
        tree.AddFolder(nested);
        folders.push_back(nested);
    }
    int pausesTaken = 0;
    const int rounds = std::getenv("KYTO_SOAK") != nullptr ? 80 : 8;
    for (int round = 0; round < rounds; ++round) {
        // Seeding by round makes a run repeatable, and the first 8 rounds of a long run make the
        // same choices as a short one.
        std::mt19937 random(20240601u + static_cast<unsigned>(round));
        SCOPED_TRACE("round " + std::to_string(round));
        const int changes = round == 0 ? 40 : 8;
        for (int change = 0; change < changes; ++change) {
            // Additions outweigh removals, so the tree grows.
            const int kind = round == 0 ? 0 : static_cast<int>(random() % 10);
            // Falling back to an addition when the list is empty also protects the branches below,
            // which take a remainder by its size.
            if (kind <= 3 || messages.empty()) {
                addMessage(random, folders[random() % folders.size()]);
            } else if (kind == 4) {
                const std::size_t at = random() % messages.size();
                tree.RemoveMessage(messages[at].first, messages[at].second);
                messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (kind == 5) {
                // The list keeps the unique part of the file name without its flags, so the entry
                // still finds the message after this rename.
                const auto& [folder, unique] = messages[random() % messages.size()];
                tree.Flag(folder, unique, random() % 2 == 0 ? "RS" : "FS");
            } else if (kind <= 7) {
                // A reference into the list, so that assigning the folder below records the move;
                // without it a later removal would look in the old folder.
                auto& [folder, unique] = messages[random() % messages.size()];
                const std::string& to = folders[random() % folders.size()];
                if (to != folder) {
                    tree.MoveMessage(folder, unique, to);
                    folder = to;
                }
            } else if (kind == 8) {
                // A new folder, at the top or below an existing one.
                const std::string& under = folders[random() % folders.size()];
                // The name is built as a new string before the list grows, because push_back may
                // move the strings that `under` refers to. Under "A/B" it gives for example
                // "A/B/F57", under "Inbox" just "F57".
                const std::string name =
                    (under == "Inbox" ? std::string() : under + "/") + "F" + std::to_string(serial++);
                tree.AddFolder(name);
                folders.push_back(name);
                addMessage(random, name);
            } else if (folders.size() > 1) {
                // A folder removed with what it holds (and its sub-folders
                // stay as folders of their own path).
                const std::size_t at = 1 + random() % (folders.size() - 1);
                // Index 0, the Inbox, is out of reach: with four folders the pick is 1 to 3. The
                // name is copied because the erase below shifts the entries.
                const std::string gone = folders[at];
                tree.RemoveFolder(gone);
                std::erase_if(messages, [&gone](const auto& held) { return held.first == gone; });
                folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        // Even rounds run straight through and odd rounds ask for three pauses, so both ways are
        // checked against the same growing index.
        pausesTaken += Refresh(random, round % 2 == 0 ? 0 : 3);
        EXPECT_EQ(Indexed(), Expected());
        EXPECT_TRUE(log->Closed().empty()) << "an error entry was logged";
    }
    // The pauses fell inside the runs, and the store is not a trivial one.
    EXPECT_GT(pausesTaken, 0);
    const std::set<std::u16string> last = Expected();
    EXPECT_GT(last.size(), 40u);
    EXPECT_TRUE(std::any_of(last.begin(), last.end(),
                            [](const std::u16string& uri) { return uri.find(u'?') != std::u16string::npos; }));
    EXPECT_TRUE(std::any_of(last.begin(), last.end(), [](const std::u16string& uri) {
        return std::count(uri.begin(), uri.end(), u'/') >= 6;  // two folders below the top
    }));
}

} // namespace
} // namespace Tolvan::MAPIMaildirRefreshTests
