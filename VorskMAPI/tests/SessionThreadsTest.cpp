// Several sessions on several threads, each object used by one thread,
// and a listing stopped from another thread (run under ThreadSanitizer).

#include "MailTestSupport.h"

#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskSession.h>

#include <thread>
#include <vector>

namespace VorskMAPIThreadsTests {

using namespace VorskMAPITesting;

// Runs four threads, each with its own session, through logon, listing and reading of one shared
// mailbox, while the test's own thread lists the same folder and a fifth thread stops that
// listing. The mailbox is filled before any thread starts, and afterwards the sessions only read
// it. Results meet in one atomic counter, checked after the joins. The world is declared first, so
// it outlives every session.
TEST(SessionThreadsTest, SessionsOnSeveralThreadsAndAStopFromAnother)
{
    Mail::ScopedWorld world;
    Mail::Profile& profile = world->AddProfile(u"Test", true);
    Mail::Store& store = world->AddStore(u"Mailbox");
    store.Set(Platform::PR_RESOURCE_FLAGS, std::int64_t{Platform::STATUS_DEFAULT_STORE});
    profile.stores.push_back(&store);
    Mail::Folder& inbox = store.Root().AddFolder(u"Inbox");
    for (int index = 0; index < 2000; ++index)
        inbox.AddMessage().Set(Platform::PR_SUBJECT_W, u"Message " + std::u16string(1, u'a' + index % 26));
    world->queryRowsBatch = 7;

    std::atomic<int> read{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            const VorskMAPI::SessionPtr session(new VorskMAPI::Session(false));
            session->Logon(u"Test");
            const VorskMAPI::MessageStorePtr opened = session->OpenDefaultMsgStore();
            const VorskMAPI::Folder folder = opened->GetIPMRootFolder().OpenSubFolder(std::u16string(u"Inbox"));
            // Stays false, so these listings run to the end; the count at the end of the test
            // relies on it.
            const std::atomic<bool> running{false};
            VorskMAPI::EntryIDVector messages;
            folder.GetMessages(running, messages);
            // Indexes 0, 50, ... 1950 open 40 messages per thread.
            for (std::size_t index = 0; index < messages.size(); index += 50) {
                std::u16string subject;
                folder.OpenMessage(*messages[index]).GetSubject(subject);
                if (!subject.empty())
                    ++read;
            }
        });
    }
    // A listing on this thread's session, stopped from another thread.
    const VorskMAPI::SessionPtr session(new VorskMAPI::Session(false));
    session->Logon(u"Test");
    const VorskMAPI::Folder folder =
        session->OpenDefaultMsgStore()->GetIPMRootFolder().OpenSubFolder(std::u16string(u"Inbox"));
    std::atomic<bool> stop{false};
    // The store may land before, during or after the listing, so only an upper bound on the result
    // can be checked.
    std::thread stopper([&] { stop = true; });
    VorskMAPI::EntryIDVector listed;
    folder.GetMessages(stop, listed);
    stopper.join();
    EXPECT_LE(listed.size(), 2000u);
    for (std::thread& thread : threads)
        thread.join();
    // Each subject starts with "Message ", so none is empty: 4 threads times 40 reads give 160.
    EXPECT_EQ(read.load(), 4 * 40);
}

} // namespace VorskMAPIThreadsTests
