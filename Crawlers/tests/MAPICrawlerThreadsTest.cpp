// The mail-store crawler under concurrent use: sessions opened and folders
// listed on worker threads while the sources and settings change on
// another. Run under ThreadSanitizer, it shows the locks suffice.

#include "support/MAPICrawlerTestSupport.h"

#include "CrawlersEngineFakes.h"

#include <Crawlers/CrawlerException.h>
#include <Crawlers/MAPICrawler.h>
#include <Crawlers/MAPIFolderList.h>
#include <Crawlers/MAPIMessageList.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Tolvan {
namespace {

// Adds nothing to its base but the suite's name; the store used below comes from MailWorldFixture.
class MAPICrawlerThreadsTest : public MAPITesting::MailWorldFixture {};

TEST_F(MAPICrawlerThreadsTest, SourcesChangeWhileWorkersOpenSessions)
{
    MAPITesting::Mail::Folder& inbox = store->Root().AddFolder(u"Inbox");
    // Five subfolders and five messages, so a complete listing counts 10. One digit names a
    // subfolder, which holds for indexes up to 9.
    for (int index = 0; index < 5; ++index) {
        inbox.AddFolder(u"Sub" + std::u16string(1, static_cast<char16_t>(u'0' + index)));
        inbox.AddMessage();
    }
    Testing::Journal journal;
    Testing::FakeDispatcher dispatcher(journal);
    const Vorsk::SmartPtr<MAPITesting::RecordingLog> log(new MAPITesting::RecordingLog());
    const MAPITesting::ScratchDirectory scratch;
    MAPITesting::SettingsStream settings(MAPITesting::SettingsBytes(u"Test", scratch.Directory()));
    const MAPICrawlerPtr crawler(new MAPICrawler(&dispatcher, *settings, log, log, 500));
    crawler->Start(false);

    constexpr int WORKERS = 4;
    constexpr int SESSIONS_PER_WORKER = 8;
    std::atomic<int> listed{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < WORKERS; ++worker) {
        // The lambda takes the locals by reference, which is sound because the threads are joined
        // before those locals end. The worker number is copied, as the loop changes it while the
        // threads run.
        workers.emplace_back([&, worker] {
            // The lists take a stop flag; this one stays false, so a listing runs to its end.
            const std::atomic<bool> running{false};
            for (int round = 0; round < SESSIONS_PER_WORKER; ++round) {
                // An exception that left a thread's function would end the whole process, so it is
                // counted here and reported after the join.
                try {
                    const VorskMAPI::SessionPtr session = crawler->OpenMAPISession();
                    const VorskMAPI::Folder root = session->OpenMsgStore(u"Mailbox")->GetIPMRootFolder();
                    const Vorsk::SmartPtr<VorskMAPI::Folder> folder(
                        new VorskMAPI::Folder(root.OpenSubFolder(std::u16string(u"Inbox"))));
                    MAPIFolderList folders(session, folder);
                    MAPIMessageList messages(session, folder);
                    std::size_t count = 0;
                    for (auto at = folders.First(running); !folders.IsEnd(at); folders.Next(at, running))
                        ++count;
                    for (auto at = messages.First(running); !messages.IsEnd(at); messages.Next(at, running))
                        ++count;
                    // A listing cut short or doubled by a race gives another count and is missed
                    // in the final sum.
                    if (count == 10)
                        ++listed;
                    // The sources read on worker threads, as refresh commands do.
                    crawler->GetSource(SourceKey(2, 3, static_cast<std::uint16_t>(worker)));
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (int round = 0; round < 40; ++round) {
        // The IDs 0 to 3 come round ten times and are the ones the workers ask for, so both sides
        // meet on the same sources.
        const auto id = static_cast<std::uint16_t>(round % WORKERS);
        // An ID still present makes the add throw. ID 0 is added in round 0 and removed in it,
        // added again in round 4 and kept, so round 8 finds it there.
        try {
            crawler->AddSource(MAPITesting::MailSource({u"mapi://Mailbox/Inbox"}, id));
        } catch (const InformationSourceAlreadyExistsException&) {
        }
        crawler->ModifySource(MAPITesting::MailSource({u"mapi://Mailbox/Inbox", u"mapi://Mailbox/Sent"}, id));
        // As 3 and 4 share no factor, the removals reach each ID: rounds 0, 3, 6 and 9 remove IDs
        // 0, 3, 2 and 1.
        if (round % 3 == 0)
            crawler->RemoveSource(SourceKey(2, 3, id));
        crawler->GetDiskSpaceUsed();
        crawler->GetConfiguration();
    }
    // The join comes before the counters are read and before Shutdown, so no worker still uses the
    // crawler then.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(listed.load(), WORKERS * SESSIONS_PER_WORKER);
    crawler->Shutdown();
}

} // namespace
} // namespace Tolvan
