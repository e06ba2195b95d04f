/*
 * Builds a small directory tree on the real file system and checks which files a DirectoryWalker
 * hands to its handlers, in which order, and what ends or shortens a walk. The fixture makes the
 * same tree anew for each test; WalkAll runs a fresh walker over it and returns the full paths a
 * WalkRecorder collected. Tests that need a second walk, a stop or several handlers set up their
 * own walker. The order within one directory is the file system's, so the tests compare positions
 * or earlier walks rather than one fixed list.
 */
#include <VorskFile/VorskDirectoryWalker.h>

#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskString.h>

#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using VorskFile::DirectoryWalker;
using VorskFile::Testing::ScratchDirectory;
using Path = VorskFile::PathT<char>;

// Records the files it is given; `decide` says whether to go on.
class WalkRecorder : public DirectoryWalker::Handler {
public:
    // Without a function the walk goes on after every file, because HandleFile tests m_Decide
    // before it calls it.
    explicit WalkRecorder(std::function<bool(const std::string&)> decide = nullptr) : m_Decide(std::move(decide)) {}

    bool HandleFile(const Path& file) override
    {
        // The path is stored before the decision, so a file at which the handler stops the walk is
        // still in the list.
        files.push_back(file.FullPath());
        return m_Decide ? m_Decide(file.FullPath()) : true;
    }

    std::vector<std::string> files;

private:
    std::function<bool(const std::string&)> m_Decide;
};

class DirectoryWalkerTest : public ::testing::Test {
protected:
    // The tree holds eight files, six of them .txt. c.txt is a directory whose name matches
    // "*.txt", so a walker that looked at names alone would hand it over as a file. Each directory
    // has to be made before the files in it.
    void SetUp() override
    {
        // top: a.txt b.doc c.txt/ one/ two/
        scratch.Create("a.txt", "");
        scratch.Create("b.doc", "");
        MakeDirectory("c.txt");
        scratch.Create("c.txt/in.txt", "");
        MakeDirectory("one");
        scratch.Create("one/1.txt", "");
        scratch.Create("one/2.txt", "");
        MakeDirectory("one/deep");
        scratch.Create("one/deep/3.txt", "");
        MakeDirectory("two");
        scratch.Create("two/4.txt", "");
        scratch.Create("two/5.doc", "");
    }

    void MakeDirectory(const std::string& name) { ASSERT_EQ(::mkdir(scratch.File(name).c_str(), 0777), 0); }

    // The files a fresh walker hands over.
    std::vector<std::string> WalkAll(const std::string& pattern, bool recursive, const std::string& resume = "")
    {
        DirectoryWalker walker;
        // The walker and this function share the one recorder, so its list can be read here once
        // Walk has returned.
        const Vorsk::SmartPtr<WalkRecorder> recorder(new WalkRecorder);
        walker.AddHandler(recorder);
        walker.Walk(Path(scratch.Path()), pattern, recursive, resume);
        return recorder->files;
    }

    ScratchDirectory scratch;
};

TEST_F(DirectoryWalkerTest, HandsOnlyMatchingFiles)
{
    // b.doc fails the pattern and c.txt is a directory, which leaves a.txt. The default filter
    // takes a.txt and b.doc, hence 2.
    EXPECT_EQ(WalkAll("*.txt", false), std::vector<std::string>{scratch.File("a.txt")});
    EXPECT_EQ(WalkAll(DirectoryWalker::DEFAULT_PATH_FILTER, false).size(), 2u);
    EXPECT_EQ(DirectoryWalker::DEFAULT_PATH_FILTER, "*.*");
}

TEST_F(DirectoryWalkerTest, WalksDepthFirst)
{
    const std::vector<std::string> files = WalkAll("*.txt", true);
    ASSERT_EQ(files.size(), 6u);
    // The top's own files first; each directory whole before the next.
    EXPECT_EQ(files[0], scratch.File("a.txt"));
    // Gives a file's index in the walk, or files.size() if it was not handed over.
    const auto position = [&](const std::string& name) {
        return std::find(files.begin(), files.end(), scratch.File(name)) - files.begin();
    };
    // Either order will do, but the two files must be neighbours: the difference is 1 if 2.txt
    // comes later and -1 if it comes earlier.
    EXPECT_EQ(position("one/2.txt") - position("one/1.txt"), position("one/2.txt") > position("one/1.txt") ? 1 : -1);
    // The directory deep is entered after the files of one itself. With 1.txt at index 2 and 2.txt
    // at 3, 3.txt must be at 4.
    EXPECT_EQ(position("one/deep/3.txt"), std::max(position("one/1.txt"), position("one/2.txt")) + 1);
}

TEST_F(DirectoryWalkerTest, ResumesAtEveryFile)
{
    // Whatever the file system's order, a walk resumed at a file hands
    // exactly that file and every later one.
    const std::vector<std::string> all = WalkAll(DirectoryWalker::DEFAULT_PATH_FILTER, true);
    ASSERT_EQ(all.size(), 8u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // For i = 0 the tail is the whole walk, for i = 7 just the last file. The comparison needs
        // the file system to list the unchanged tree in the same order each time.
        const std::vector<std::string> tail(all.begin() + static_cast<std::ptrdiff_t>(i), all.end());
        EXPECT_EQ(WalkAll(DirectoryWalker::DEFAULT_PATH_FILTER, true, all[i]), tail) << all[i];
        // Letter case does not matter.
        EXPECT_EQ(WalkAll(DirectoryWalker::DEFAULT_PATH_FILTER, true, Vorsk::ToUpper(all[i])), tail) << all[i];
    }
    // A resume file that is never met hands nothing.
    EXPECT_TRUE(WalkAll("*.*", true, scratch.File("one/missing.txt")).empty());
    // This path leads to a.txt, which exists, but spells it differently: the resume file is
    // matched by its text, not by the file it reaches.
    EXPECT_TRUE(WalkAll("*.*", true, scratch.Path() + "/one/../a.txt").empty());
}

TEST_F(DirectoryWalkerTest, AWalkerThatMetItsResumeFileSkipsNothingLater)
{
    DirectoryWalker walker;
    const Vorsk::SmartPtr<WalkRecorder> recorder(new WalkRecorder);
    walker.AddHandler(recorder);
    // a.txt lies in the top itself and so comes before anything in two; it must be among the
    // skipped files.
    walker.Walk(Path(scratch.Path()), "*.txt", true, scratch.File("two/4.txt"));
    EXPECT_EQ(recorder->files.front(), scratch.File("two/4.txt"));
    EXPECT_EQ(std::find(recorder->files.begin(), recorder->files.end(), scratch.File("a.txt")), recorder->files.end());

    recorder->files.clear();
    // The resume file is not below one, so a fresh walker would hand over nothing here. This
    // walker met it in the first walk and remembers that, so 1.txt, 2.txt and deep/3.txt all
    // arrive.
    walker.Walk(Path(scratch.File("one")), "*.txt", true, scratch.File("two/4.txt"));
    EXPECT_EQ(recorder->files.size(), 3u);
}

TEST_F(DirectoryWalkerTest, AHandlerStopsTheWalk)
{
    DirectoryWalker walker;
    // One false is enough to end the walk, whatever the other handler answers.
    const Vorsk::SmartPtr<WalkRecorder> first(new WalkRecorder([](const std::string&) { return false; }));
    const Vorsk::SmartPtr<WalkRecorder> second(new WalkRecorder([](const std::string&) { return true; }));
    walker.AddHandler(first);
    walker.AddHandler(second);
    walker.Walk(Path(scratch.Path()), "*.*", true, "");
    // Both saw the file; the walk ended after it.
    EXPECT_EQ(first->files.size(), 1u);
    EXPECT_EQ(second->files, first->files);
    EXPECT_TRUE(walker.HasBeenStopped());
    // A stopped walker walks nothing more.
    walker.Walk(Path(scratch.Path()), "*.*", true, "");
    EXPECT_EQ(first->files.size(), 1u);
}

TEST_F(DirectoryWalkerTest, StopFromAHandler)
{
    DirectoryWalker walker;
    int seen = 0;
    const Vorsk::SmartPtr<WalkRecorder> recorder(new WalkRecorder([&](const std::string&) {
        // The handler returns true each time, so only the call of Stop can end the walk, after
        // three of the eight files.
        if (++seen == 3)
            walker.Stop();
        return true;
    }));
    walker.AddHandler(recorder);
    walker.Walk(Path(scratch.Path()), "*.*", true, "");
    EXPECT_EQ(recorder->files.size(), 3u);
    EXPECT_TRUE(walker.HasBeenStopped());
}

TEST_F(DirectoryWalkerTest, HandlerExceptionsLeaveTheWalk)
{
    DirectoryWalker walker;
    // The return type must be written out: a body that only throws would be taken as void, which
    // does not fit a function returning bool.
    walker.AddHandler(Vorsk::SmartPtr<WalkRecorder>(new WalkRecorder([](const std::string&) -> bool {
        throw std::runtime_error("handler failed");
    })));
    EXPECT_THROW(walker.Walk(Path(scratch.Path()), "*.*", true, ""), std::runtime_error);
}

TEST_F(DirectoryWalkerTest, NeverEntersSymbolicLinks)
{
    // A link back to the top would loop; a link out of the tree would leave it.
    ASSERT_EQ(::symlink(scratch.Path().c_str(), scratch.File("one/loop").c_str()), 0);
    ScratchDirectory outside;
    outside.Create("outside.txt", "");
    ASSERT_EQ(::symlink(outside.Path().c_str(), scratch.File("two/out").c_str()), 0);
    // A link to a file is a file.
    ASSERT_EQ(::symlink(scratch.File("a.txt").c_str(), scratch.File("two/link.txt").c_str()), 0);

    const std::vector<std::string> files = WalkAll("*.txt", true);
    // The six .txt files of the tree and link.txt.
    EXPECT_EQ(files.size(), 7u);
    EXPECT_NE(std::find(files.begin(), files.end(), scratch.File("two/link.txt")), files.end());
    // Had two/out been entered, its file would appear as two/out/outside.txt.
    for (const std::string& file : files)
        EXPECT_EQ(file.find("outside"), std::string::npos) << file;
}

TEST_F(DirectoryWalkerTest, UnreadableDirectoriesContributeNothing)
{
    // As root the check runs in a child that has dropped its privileges.
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
    // Mode 0 takes away 1.txt, 2.txt and deep/3.txt. What remains is a.txt, c.txt/in.txt and
    // two/4.txt, the 3 expected below, so the walk must pass over the directory and not fail.
    ASSERT_EQ(::chmod(scratch.File("one").c_str(), 0), 0);
    EXPECT_TRUE(VorskFile::Testing::RunUnprivileged([&] { return WalkAll("*.txt", true).size() == 3; }));
}

} // namespace
