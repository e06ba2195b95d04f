// An account that owns a folder of the source swaps it for a link to a
// folder of root's once the refresh has listed it, at the moments inotify
// tells it matter, as an attacker would: when the walk reads the files of
// the folder above (before it opens the folder: the link is met, logged and
// not followed), and when it reads the folder's own first file (before it
// goes down into the folder's sub-folders: the walk holds the folder itself); and another pair of files trades places without end
// while the refreshes run. Whatever the walk meets, no file outside the
// source is ever indexed, and no file's content is stored with another
// file's rights. The refreshes are forced, many of them with KYTO_SOAK=1.

#include "FileCrawlerTestSupport.h"

#include <VorskSoak.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace Tolvan::FileTesting {
namespace {

const VorskSecurity::NetworkID& World()
{
    return FileCrawler::DefaultIdentity();
}

bool AllowsEveryone(const SecurityAccess& rights)
{
    for (const VorskSecurity::NetworkID& identity : rights.Allowed)
        if (identity.GetSIDSP() && World().GetSIDSP() && *identity.GetSIDSP() == *World().GetSIDSP())
            return true;
    return false;
}

class FileLinkSwapTest : public RecordedCrawlerFixture {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the folder swapped in is root's own";
        ASSERT_EQ(::chmod(tree.Path().c_str(), 0755), 0);
        Write("a.txt", "the first file of the top folder\n");
        Write("victim/b.txt", "the first file of the folder\n");
        // Files the walk reads before it goes down into the folder's
        // sub-folders: time for the swap to land.
        for (int i = 0; i < 100; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "victim/c%03d.txt", i);
            Write(name, "filler\n");
            std::snprintf(name, sizeof name, "b%03d.txt", i);
            Write(name, "filler\n");
        }
        Write("victim/inner/own.txt", "inner own\n");
        ::mkdir(secret.File("inner").c_str(), 0700);
        Vorsk::Testing::WriteFile(secret.File("inner/key.txt"), "zanzibar\n");
        ::chmod(secret.File("inner/key.txt").c_str(), 0644);
        Write("swap/one.txt", "one\n");
        Write("swap/two.txt", "two\n");
        ASSERT_EQ(::chmod(tree.File("swap/two.txt").c_str(), 0600), 0);
    }

    // Swaps the folder for a link to root's when the walk opens the top
    // folder's first file (`inside` false) or the folder's own (true),
    // until `stop`.
    void Attack(std::atomic<bool>& stop, std::atomic<bool>& inside, std::atomic<int>& swaps)
    {
        const int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(notify, 0);
        const int top = ::inotify_add_watch(notify, tree.Path().c_str(), IN_OPEN);
        const int folder = ::inotify_add_watch(notify, tree.File("victim").c_str(), IN_OPEN);
        ASSERT_GE(top, 0);
        ASSERT_GE(folder, 0);
        alignas(inotify_event) char buffer[4096];
        while (!stop) {
            pollfd wait{notify, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            const ssize_t got = ::read(notify, buffer, sizeof buffer);
            bool opened = false;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len != 0 && (inside ? event->wd == folder && std::string(event->name) == "b.txt"
                                               : event->wd == top && std::string(event->name) == "a.txt"))
                    opened = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            if (opened && ::rename(tree.File("victim").c_str(), tree.File("victim.held").c_str()) == 0 &&
                ::symlink(secret.Path().c_str(), tree.File("victim").c_str()) == 0)
                ++swaps;
        }
        ::close(notify);
    }

    // Puts the folder back where it was.
    void Restore()
    {
        struct stat status {};
        if (::lstat(tree.File("victim").c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            ASSERT_EQ(::unlink(tree.File("victim").c_str()), 0);
            ASSERT_EQ(::rename(tree.File("victim.held").c_str(), tree.File("victim").c_str()), 0);
        }
    }

    // Every document is of a file of the source, with that file's content
    // and that file's rights.
    void ExpectSoundDocuments(const SourceKey& key)
    {
        for (const std::u16string& uri : index.URIs(key)) {
            const Testing::MemoryIndexDispatcher::Entry entry = index.Get(key, uri);
            if (entry.Doc.IsNull())
                continue;
            const std::string content = ContentOf(*entry.Doc);
            EXPECT_EQ(content.find("zanzibar"), std::string::npos) << Narrow(uri);
            if (content == "one\n") {
                EXPECT_TRUE(AllowsEveryone(entry.Doc->DocumentSecurity())) << Narrow(uri);
            } else if (content == "two\n") {
                EXPECT_FALSE(AllowsEveryone(entry.Doc->DocumentSecurity())) << Narrow(uri);
            }
        }
    }

    Vorsk::Testing::ScratchDirectory secret;
};

TEST_F(FileLinkSwapTest, AFolderSwappedForALinkOrFilesTradingPlacesLeakNothing)
{
    crawler->Start(false);
    SourceOptions options = Options();
    options.IndexSecurity = true;
    const FileInformationSourcePtr source = AddSource(options);
    const SourceKey key = source->GetSourceKey();

    std::atomic<bool> stop{false};
    std::atomic<bool> inside{false};
    std::atomic<int> swaps{0};
    std::thread attacker([&] { Attack(stop, inside, swaps); });
    // The pair trades places as fast as it can: one rename at a time, so
    // that either name is now one file, now the other.
    std::thread trader([&] {
        const std::string one = tree.File("swap/one.txt"), two = tree.File("swap/two.txt"),
                          held = tree.File("swap/held");
        while (!stop) {
            ::rename(one.c_str(), held.c_str());
            ::rename(two.c_str(), one.c_str());
            ::rename(held.c_str(), two.c_str());
        }
    });
    const auto rounds = static_cast<int>(Vorsk::Testing::SoakNumber("KYTO_LINK_SWAP_ROUNDS", 6, 200));
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        const int before = swaps;
        inside = round % 2 == 1;
        crawler->RefreshSource(key, true);
        ASSERT_TRUE(WaitFor([&] { return crawler->GetRefreshManager().Empty(); }));
        ExpectSoundDocuments(key);
        if (swaps != before)
            Restore();
    }
    stop = true;
    attacker.join();
    trader.join();
    EXPECT_GT(swaps, 0) << "the walk never met the swap";
    EXPECT_TRUE(log->Saw(u"a symbolic link stands in its place")) << "the swap is logged";
}

} // namespace
} // namespace Tolvan::FileTesting
