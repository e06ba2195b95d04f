// The service's own temporary files through a real stand-alone service run
// as root, whose conversion module runs under the converter account and is
// given the cache folder. As that account (the one a hostile document
// controls once it takes a parser over), links are planted in the cache
// folder at every name the service's temporary files had, for the
// service's process id; a large indexed file then changes. Its new version
// is indexed and its old one gone, no link is followed, and the service
// makes no file in the cache folder: its temporary files lie in a folder of
// its own, 0700 and root's.

#include "StandaloneInstance.h"

#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <Platform/Accounts.h>
#include <Platform/ServiceControl.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace SpillFilesTesting {
namespace {

using Tolvan::Testing::StandaloneInstance;

const char16_t SOURCE[] = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";
// The former names of the service's temporary files: "VorskDiskBuffer-<pid>-<n>.tmp".
constexpr int FORMER_NAMES = 200000;

// A text of `bytes` bytes of words of random letters (little of it
// compresses, so it spills), after `word`.
std::string LargeText(const std::string& word, std::size_t bytes)
{
    std::string text = word + "\n";
    std::uint32_t state = 2463534242u;
    while (text.size() < bytes) {
        for (int letter = 0; letter < 7; ++letter) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            text += static_cast<char>('a' + state % 26);
        }
        text += ' ';
    }
    return text + "\n" + word + "\n";
}

// Runs `work` in a child that acts as the account `account` for good; true
// when it returned true.
bool AsAccount(const Platform::UserAccount& account, const std::function<bool()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(account.gid, account.gid, account.gid) != 0 ||
            ::setresuid(account.uid, account.uid, account.uid) != 0)
            ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(SpillFiles, NamesPlantedByTheConversionAccountNeitherCatchNorStopTheService)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the conversion module runs as root's converter account";
    StandaloneInstance instance;
    ASSERT_EQ(instance.StartAndSetUp(), "no error");
    const std::string share = instance.Folder().File("share");
    std::filesystem::create_directory(share);
    const std::string file = share + "/large.txt";
    Vorsk::Testing::WriteFile(file, LargeText("zqformer", 1 << 20));
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Large", share), "no error") << instance.Errors();
    ASSERT_TRUE(instance.RefreshUntilFound(SOURCE, u"zqformer", 3, 1)) << instance.Errors();

    // As the conversion module's account, which owns the cache folder.
    Platform::UserAccount account;
    ASSERT_EQ(ZorvoConvertersNS::ProxyModuleProcess::ProgramAccount(Platform::ConverterAccountName(), account), 0);
    ASSERT_NE(account.uid, 0u);
    const std::string cache = instance.CacheFolder();
    struct stat status;
    ASSERT_EQ(::stat(cache.c_str(), &status), 0);
    ASSERT_EQ(status.st_uid, account.uid);
    const std::string target = instance.Folder().File("target");
    Vorsk::Testing::WriteFile(target, "untouched");
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    const std::string pid = std::to_string(instance.Program().ProcessID());
    ASSERT_TRUE(AsAccount(account, [&] {
        for (int n = 1; n <= FORMER_NAMES; ++n) {
            const std::string name = cache + "/VorskDiskBuffer-" + pid + "-" + std::to_string(n) + ".tmp";
            if (::symlink(target.c_str(), name.c_str()) != 0)
                return false;
        }
        return true;
    }));
    const std::set<std::string> planted = NamesIn(cache);
    ASSERT_GE(planted.size(), std::size_t(FORMER_NAMES));

    // Whatever is named in the cache folder from now on.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, cache.c_str(), IN_CREATE | IN_MOVED_TO), 0);

    // The large file changes: its new version replaces the old one.
    Vorsk::Testing::WriteFile(file, LargeText("zqlatter", 1 << 20));
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
        return instance.RefreshSource(SOURCE) == "no error" && instance.Commit() == "no error" &&
               instance.Matches(u"zqlatter", 3) == "1";
    })) << instance.Errors();
    EXPECT_EQ(instance.Matches(u"zqformer", 3), "0");

    std::vector<std::string> made;
    alignas(inotify_event) char events[65536];
    for (ssize_t length; (length = ::read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0)
                made.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_TRUE(made.empty()) << made.size() << " names, the first " << made.front();
    EXPECT_EQ(NamesIn(cache), planted);
    EXPECT_EQ(Vorsk::Testing::ReadFile(target), "untouched");

    // The service's own folder: root's, closed to everyone else.
    const std::string spill = instance.DataFolder() + "/Converter/spill";
    ASSERT_EQ(::lstat(spill.c_str(), &status), 0) << spill;
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}

// English text of about `bytes` bytes after `first`: far
// more words than the summary's token list keeps in memory (past 4 MiB of
// token records it spills them to a file).
std::string EnglishText(const std::string& first, std::size_t bytes)
{
    static const char* const SENTENCES[] = {
        "The harbour master counted the boats that came back before the storm. ",
        "Every evening the lighthouse keeper wrote the weather in a small book. ",
        "Children ran along the quay while the fishermen mended their nets. ",
        "A cold wind from the north brought rain over the hills and the town. ",
    };
    std::string text = first + ". ";
    for (std::size_t i = 0; text.size() < bytes; ++i)
        text += SENTENCES[i % 4];
    return text + "\n";
}

// The service started with TMPDIR naming a folder of root's (0755) that the
// conversion module's account cannot write to: the module's spills still
// go to a folder of its own, so a document whose summary spills its words
// is indexed with them, not by reference.
TEST(SpillFiles, TheModuleSpillsInAFolderOfItsOwnWhateverTheServicesTemporaryFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the conversion module runs as root's converter account";
    StandaloneInstance instance;
    const std::string closed = instance.Folder().File("root-tmp");
    ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    // The fixture's own TMPDIR comes back when it ends.
    ::setenv("TMPDIR", closed.c_str(), 1);
    ASSERT_EQ(instance.StartAndSetUp(), "no error");
    const std::string share = instance.Folder().File("share");
    std::filesystem::create_directory(share);
    Vorsk::Testing::WriteFile(share + "/english.txt", EnglishText("zqspillfirst", 1536 * 1024));
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"English", share), "no error") << instance.Errors();
    ASSERT_TRUE(instance.RefreshUntilFound(SOURCE, u"lighthouse", 3, 1)) << instance.Errors();
    EXPECT_EQ(instance.Matches(u"zqspillfirst", 3), "1");
    // Nothing of the module's account in the service's folder (the
    // service's own private folder stands there).
    struct stat status;
    for (const std::string& name : NamesIn(closed)) {
        ASSERT_EQ(::lstat((closed + "/" + name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_uid, 0u) << name;
    }
}

} // namespace
} // namespace SpillFilesTesting
