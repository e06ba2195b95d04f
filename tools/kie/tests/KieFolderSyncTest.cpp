// `kie index` keeps an index equal to a fixture folder through a table of
// changes made one after the other: files added, modified (with and
// without a change of size), deleted and renamed, names that are not UTF-8
// or that need escaping, a file and a folder that cannot be read and become
// readable again, a folder reached through a link, a link loop and a link
// that leads nowhere (both notes, no failures), files named directly, and the
// folder spelled relative, absolute and with "./" and "..". After each step
// the summary line counts what changed (an image is skipped at every run)
// and the index holds exactly the readable files, once each, under their
// canonical addresses.

#include "KieToolTestSupport.h"
#include "VorskFileNameSamples.h"
#include "VorskTestSupport.h"

#include <KeywordIndexCorpus/FileURI.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace KieFolderSyncTests {

using KieToolTesting::KieOutcome;
using KieToolTesting::KieRun;
using KieToolTesting::RunKie;

struct Counts {
    unsigned Added = 0, Updated = 0, Deleted = 0, Unchanged = 0, Skipped = 0;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& counts)
{
    return out << counts.Added << " added, " << counts.Updated << " updated, " << counts.Deleted << " deleted, "
               << counts.Unchanged << " unchanged, " << counts.Skipped << " skipped";
}

// The counts of the summary line, or all 99 when there is none.
Counts Summary(const std::string& output)
{
    Counts counts{99, 99, 99, 99, 99};
    const std::size_t line = output.find("Indexed in ");
    const std::size_t colon = line == std::string::npos ? line : output.find(": ", line);
    if (colon != std::string::npos)
        std::sscanf(output.c_str() + colon, ": %u added, %u updated, %u deleted, %u unchanged, %u skipped", &counts.Added,
                    &counts.Updated, &counts.Deleted, &counts.Unchanged, &counts.Skipped);
    return counts;
}

class KieFolderSync : public testing::Test {
public:
    KieFolderSync()
    {
        // kie runs as "nobody" when the tests run as root: it must reach
        // the folders and make the index there.
        std::filesystem::permissions(m_Scratch.Path(), std::filesystem::perms::all);
        Write("pages/a.html", "<html><head><title>Alpha</title></head><body><p>alpha kestrel</p></body></html>");
        Write("pages/b.txt", "Beta\nbeta heron\n");
        Write("pages/sub/c.html", "<html><head><title>Gamma</title></head><body><p>gamma plover</p></body></html>");
        // An image: a type no converter reads, skipped at every run.
        Write("pages/image.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02", 24));
        Write("outside/o.txt", "Outside\nouter falcon\n");
        Write("outside/readme", "Read me\nnamed merlin\n");
    }

    std::string Path(const std::string& relative) const { return m_Scratch.File(relative); }

    void Write(const std::string& relative, const std::string& content) const
    {
        std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
        m_Scratch.Create(relative, content);
    }

    // Moves the file's modification time by `seconds`.
    void Age(const std::string& relative, int seconds) const
    {
        struct stat status {};
        ASSERT_EQ(::stat(Path(relative).c_str(), &status), 0);
        const timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec + seconds, status.st_mtim.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path(relative).c_str(), times, 0), 0);
    }

    void Mode(const std::string& relative, std::filesystem::perms mode) const
    {
        std::filesystem::permissions(Path(relative), mode);
    }

    std::string Address(const std::string& relative) const
    {
        return KeywordIndexCorpus::FileURI(Path(relative));
    }

    KieOutcome Kie(const std::string& arguments) const
    {
        return RunKie(arguments, KieRun{m_Scratch.Path(), true});
    }

protected:
    Vorsk::Testing::ScratchDirectory m_Scratch;
};

struct Step {
    const char* Name;
    std::function<void(const KieFolderSync&)> Change;
    // The folders and files given, from the scratch folder.
    std::string Roots;
    Counts Expected;
    // The files the index holds afterwards, from the scratch folder.
    std::vector<std::string> Holds;
    int Status = 0;
    // A text the output must hold (a problem reported).
    const char* Reported = nullptr;
    // Files held that the listing does not show kie's user: files he may
    // not read.
    std::vector<std::string> Hidden = {};
};

const std::string LATIN1_NAME = "pages/caf\xe9.txt";
const std::string UTF8_NAME = "pages/caf\xc3\xa9.txt";

TEST_F(KieFolderSync, TheIndexHoldsExactlyTheReadableFilesOnceEach)
{
    if (!KieToolTesting::CanRunUnprivileged())
        GTEST_SKIP() << "kie cannot run as an unprivileged user here, so unreadable files cannot be made";
    using P = std::filesystem::perms;
    const std::vector<std::string> first = {"pages/a.html", "pages/b.txt", "pages/sub/c.html"};
    const std::vector<std::string> renamed = {"pages/renamed.html", "pages/b.txt"};
    std::vector<std::string> named = renamed;
    for (const std::string& name : {LATIN1_NAME, UTF8_NAME, std::string("pages/100%.txt"),
                                    std::string("pages/100%25.txt"), std::string("pages/sp ace#?.txt")})
        named.push_back(name);
    std::vector<std::string> secret = named;
    secret.push_back("pages/secret.txt");
    std::vector<std::string> locked = secret;
    locked.push_back("pages/locked/inside.txt");
    // The file without an extension is text by its content.
    std::vector<std::string> linked = secret;
    linked.push_back("outside/o.txt");
    linked.push_back("outside/readme");
    std::vector<std::string> direct = secret;
    direct.push_back("outside/o.txt");
    direct.push_back("outside/readme");

    const Step steps[] = {
        {"first run, the folder relative", nullptr, "pages", {3, 0, 0, 0, 1}, first},
        {"again, absolute", nullptr, "\"$PWD/pages\"", {0, 0, 0, 3, 1}, first},
        {"again, with ./ and ..", nullptr, "./pages/../pages/", {0, 0, 0, 3, 1}, first},
        {"modified, another size",
         [](const KieFolderSync& f) { f.Write("pages/b.txt", "Beta\nbeta egret here\n"); },
         "pages",
         {0, 1, 0, 2, 1},
         first},
        {"modified, the same size",
         [](const KieFolderSync& f) {
             f.Write("pages/b.txt", "Beta\nbeta grebe here\n");
             f.Age("pages/b.txt", 10);
         },
         "pages",
         {0, 1, 0, 2, 1},
         first},
        {"deleted", [](const KieFolderSync& f) { std::filesystem::remove(f.Path("pages/sub/c.html")); }, "pages",
         {0, 0, 1, 2, 1}, {"pages/a.html", "pages/b.txt"}},
        {"renamed", [](const KieFolderSync& f) { std::filesystem::rename(f.Path("pages/a.html"), f.Path("pages/renamed.html")); },
         "pages", {1, 0, 1, 1, 1}, renamed},
        {"names that are not UTF-8 or need escaping",
         [](const KieFolderSync& f) {
             f.Write(LATIN1_NAME, "Latin\nlatin curlew\n");
             f.Write(UTF8_NAME, "Unicode\nunicode dunlin\n");
             f.Write("pages/100%.txt", "Percent\npercent avocet\n");
             f.Write("pages/100%25.txt", "Escaped\nescaped godwit\n");
             f.Write("pages/sp ace#?.txt", "Space\nspaced redshank\n");
         },
         "pages",
         {5, 0, 0, 2, 1},
         named},
        {"a file that cannot be read",
         [](const KieFolderSync& f) {
             f.Write("pages/secret.txt", "Secret\nsecret snipe\n");
             f.Mode("pages/secret.txt", P::none);
         },
         "pages",
         {0, 0, 0, 7, 2},
         named,
         1,
         "skipped "},
        {"readable again", [](const KieFolderSync& f) { f.Mode("pages/secret.txt", P::owner_read | P::others_read); },
         "pages", {1, 0, 0, 7, 1}, secret},
        {"a folder", [](const KieFolderSync& f) { f.Write("pages/locked/inside.txt", "Inside\ninner stint\n"); },
         "pages", {1, 0, 0, 8, 1}, locked},
        {"that cannot be read: what it held stays",
         [](const KieFolderSync& f) { f.Mode("pages/locked", P::none); },
         "pages",
         {0, 0, 0, 8, 1},
         locked,
         1,
         "cannot read the folder",
         {"pages/locked/inside.txt"}},
        {"readable again, its file gone",
         [](const KieFolderSync& f) {
             f.Mode("pages/locked", P::all);
             std::filesystem::remove(f.Path("pages/locked/inside.txt"));
         },
         "pages",
         {0, 0, 1, 8, 1},
         secret},
        {"a folder through a link",
         [](const KieFolderSync& f) { std::filesystem::create_directory_symlink("../outside", f.Path("pages/out")); },
         "pages",
         {2, 0, 0, 8, 1},
         linked},
        {"a link loop",
         [](const KieFolderSync& f) { std::filesystem::create_directory_symlink("..", f.Path("pages/sub/up")); },
         "pages",
         {0, 0, 0, 10, 1},
         linked,
         0,
         "note: "},
        {"a link that leads nowhere",
         [](const KieFolderSync& f) {
             std::filesystem::remove(f.Path("pages/sub/up"));
             std::filesystem::create_symlink("nowhere.txt", f.Path("pages/gone.txt"));
         },
         "pages",
         {0, 0, 0, 10, 1},
         linked,
         0,
         "leads nowhere"},
        {"the link to the folder removed",
         [](const KieFolderSync& f) {
             std::filesystem::remove(f.Path("pages/gone.txt"));
             std::filesystem::remove(f.Path("pages/out"));
         },
         "pages",
         {0, 0, 2, 8, 1},
         secret},
        {"files named directly, whatever their names", nullptr, "outside/o.txt outside/readme", {2, 0, 0, 0, 0},
         direct},
        {"the folder again leaves the other roots' files", nullptr, "pages", {0, 0, 0, 8, 1}, direct},
    };

    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        if (step.Change)
            step.Change(*this);
        const KieOutcome indexed = Kie("index index " + step.Roots);
        EXPECT_EQ(indexed.status, step.Status) << indexed.output;
        EXPECT_EQ(Summary(indexed.output), step.Expected) << indexed.output;
        if (step.Reported) {
            EXPECT_NE(indexed.output.find(step.Reported), std::string::npos) << indexed.output;
        }

        std::multiset<std::string> expected;
        for (const std::string& file : step.Holds)
            if (std::find(step.Hidden.begin(), step.Hidden.end(), file) == step.Hidden.end())
                expected.insert(Address(file));
        const KieOutcome listed = Kie("list index");
        ASSERT_EQ(listed.status, 0) << listed.output;
        EXPECT_EQ(KieToolTesting::ListedAddresses(listed.output), expected) << listed.output;
        EXPECT_NE(indexed.output.find("The index holds " + std::to_string(step.Holds.size()) + " documents"),
                  std::string::npos)
            << indexed.output;
    }

    // Two spellings of one byte never share an address, and the changed
    // file answers with its new words only.
    EXPECT_NE(Address(LATIN1_NAME), Address(UTF8_NAME));
    EXPECT_NE(Address(LATIN1_NAME).find("caf%E9.txt"), std::string::npos) << Address(LATIN1_NAME);
    EXPECT_NE(Address(UTF8_NAME).find("caf\xc3\xa9.txt"), std::string::npos) << Address(UTF8_NAME);
    EXPECT_NE(Address("pages/100%.txt"), Address("pages/100%25.txt"));
    for (const auto& [word, matches] : {std::pair<const char*, int>{"grebe", 1}, {"egret", 0}, {"heron", 0},
                                        {"curlew", 1}, {"dunlin", 1}, {"redshank", 1}, {"merlin", 1}}) {
        const KieOutcome answer = Kie(std::string("query index ") + word);
        EXPECT_EQ(answer.status, 0) << answer.output;
        EXPECT_NE(answer.output.find(std::to_string(matches) + (matches == 1 ? " document matches" : " documents match")),
                  std::string::npos)
            << word << "\n" << answer.output;
    }
}

// Two Latin-1 names that differ in one byte, with no UTF-8 twin beside
// them (whose rights a mangled name would have read): two documents, each
// read with its own rights, found by its words under its address with the
// byte escaped; a change is indexed again and a deletion forgotten.
TEST_F(KieFolderSync, NamesThatAreNotUtf8AreDocumentsOfTheirOwn)
{
    const std::string acute = "latin/caf\xe9.txt";
    const std::string grave = "latin/caf\xe8.txt";
    Write(acute, "Acute\nacute sanderling\n");
    Write(grave, "Grave\ngrave turnstone\n");
    // Only the owner may read the one, everyone the other.
    Mode(acute, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const KieOutcome first = RunKie("index " + KieToolTesting::Quoted(Path("index")) + " " +
                                    KieToolTesting::Quoted(Path("latin")));
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(Summary(first.output), (Counts{2, 0, 0, 0, 0})) << first.output;
    EXPECT_EQ(first.output.find("skipped "), std::string::npos) << first.output;
    const std::string root = KeywordIndexCorpus::FileURI(Path("latin"));
    const KieOutcome listed = RunKie("list " + KieToolTesting::Quoted(Path("index")));
    EXPECT_EQ(KieToolTesting::ListedAddresses(listed.output),
              (std::multiset<std::string>{root + "/caf%E8.txt", root + "/caf%E9.txt"}))
        << listed.output;
    const auto finds = [&](const char* word, const std::string& address, const KieRun& run) {
        const KieOutcome answer = RunKie("query " + KieToolTesting::Quoted(Path("index")) + " " + word, run);
        return answer.output.find("1 document matches") != std::string::npos &&
               answer.output.find("\n   " + address + "\n") != std::string::npos;
    };
    EXPECT_TRUE(finds("sanderling", root + "/caf%E9.txt", {}));
    EXPECT_TRUE(finds("turnstone", root + "/caf%E8.txt", {}));
    // A shared index, which holds what every account may read, takes the
    // file everyone may read and leaves the owner's out, by its own name.
    const KieOutcome shared = RunKie("index " + KieToolTesting::Quoted(Path("shared")) + " " +
                                     KieToolTesting::Quoted(Path("latin")) + " --shared");
    ASSERT_EQ(shared.status, 0) << shared.output;
    EXPECT_EQ(Summary(shared.output), (Counts{1, 0, 0, 0, 1})) << shared.output;
    EXPECT_NE(shared.output.find("  skipped " + Path("latin") + "/caf\\xe9.txt: not every account may read it"),
              std::string::npos)
        << shared.output;
    EXPECT_EQ(KieToolTesting::ListedAddresses(RunKie("list " + KieToolTesting::Quoted(Path("shared"))).output),
              (std::multiset<std::string>{root + "/caf%E8.txt"}));
    if (::geteuid() == 0 && KieToolTesting::CanRunUnprivileged()) {
        const KieOutcome other = RunKie("query " + KieToolTesting::Quoted(Path("shared")) + " turnstone", KieRun{"", true});
        EXPECT_NE(other.output.find("\n   " + root + "/caf%E8.txt\n"), std::string::npos) << other.output;
    }

    Write(acute, "Acute\nacute knot\n");
    Age(acute, 10);
    std::filesystem::remove(Path(grave));
    const KieOutcome second = RunKie("index " + KieToolTesting::Quoted(Path("index")) + " " +
                                     KieToolTesting::Quoted(Path("latin")));
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(Summary(second.output), (Counts{0, 1, 1, 0, 0})) << second.output;
    EXPECT_TRUE(finds("knot", root + "/caf%E9.txt", {}));
    EXPECT_FALSE(finds("sanderling", root + "/caf%E9.txt", {}));
    EXPECT_FALSE(finds("turnstone", root + "/caf%E8.txt", {}));
    EXPECT_EQ(KieToolTesting::ListedAddresses(RunKie("list " + KieToolTesting::Quoted(Path("index"))).output),
              (std::multiset<std::string>{root + "/caf%E9.txt"}));
}

// Names of every kind side by side (characters of every UTF-8 length,
// emoji whose second UTF-16 half is also the unit of a stray byte, Latin-1
// bytes, a stray byte beside a four-byte character): each file is found by
// its word under a title that is its name (a stray byte shown as U+FFFD)
// and under its address, which names the file again.
TEST_F(KieFolderSync, EveryKindOfNameIsFoundUnderItsNameAndItsAddress)
{
    const auto& samples = Vorsk::Testing::FileNameSamples();
    // A word of letters only for each: "namemarkera", "namemarkerb"...
    const auto word = [](std::size_t k) {
        return "namemarker" + std::string(1, static_cast<char>('a' + k / 26)) + static_cast<char>('a' + k % 26);
    };
    for (std::size_t k = 0; k < samples.size(); ++k)
        Write("names/" + samples[k].name, "Note\n" + word(k) + " notes\n");
    const std::string index = KieToolTesting::Quoted(Path("index"));
    const KieOutcome indexed = RunKie("index " + index + " " + KieToolTesting::Quoted(Path("names")) + " --shared");
    ASSERT_EQ(indexed.status, 0) << indexed.output;
    EXPECT_EQ(Summary(indexed.output), (Counts{static_cast<unsigned>(samples.size()), 0, 0, 0, 0})) << indexed.output;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        SCOPED_TRACE(Vorsk::Testing::Hex(samples[k].name));
        const std::string path = Path("names/" + samples[k].name);
        const std::string address = Address("names/" + samples[k].name);
        const KieOutcome answer = RunKie("query " + index + " " + word(k));
        EXPECT_EQ(answer.status, 0) << answer.output;
        EXPECT_NE(answer.output.find("1 document matches"), std::string::npos) << answer.output;
        EXPECT_NE(answer.output.find("\n1. " + samples[k].title + "  ["), std::string::npos) << answer.output;
        EXPECT_NE(answer.output.find("\n   " + address + "\n"), std::string::npos) << answer.output;
        EXPECT_EQ(KeywordIndexCorpus::CanonicalPathOfFileURI(address).native(), path);
    }
}

TEST(KieIndexRoots, AFolderThatDoesNotExistIsAnErrorBeforeAnyIndexIsMade)
{
    Vorsk::Testing::ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.File("pages"));
    scratch.Create("pages/a.txt", "Alpha\nalpha\n");
    const std::string index = KieToolTesting::Quoted(scratch.File("index"));
    const KieOutcome missing =
        RunKie("index " + index + " " + KieToolTesting::Quoted(scratch.File("pages")) + " " +
               KieToolTesting::Quoted(scratch.File("nothing")));
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find("no such folder or file: " + scratch.File("nothing")), std::string::npos)
        << missing.output;
    EXPECT_FALSE(std::filesystem::exists(scratch.File("index")));

    // A folder that holds something else is not made an index (the
    // arguments swapped).
    std::filesystem::create_directories(scratch.File("index"));
    const KieOutcome swapped =
        RunKie("index " + KieToolTesting::Quoted(scratch.File("pages")) + " " + index);
    EXPECT_EQ(swapped.status, 1) << swapped.output;
    EXPECT_NE(swapped.output.find("holds no index and is not empty"), std::string::npos) << swapped.output;
    EXPECT_EQ(std::filesystem::directory_iterator(scratch.File("pages"))->path().filename(), "a.txt");

    // A folder holding only the lock file (a kie killed as it made the
    // index there) is still new.
    scratch.Create("index/kie.lock", "");
    const KieOutcome made = RunKie("index " + index + " " + KieToolTesting::Quoted(scratch.File("pages")));
    EXPECT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("1 added"), std::string::npos) << made.output;
}

} // namespace KieFolderSyncTests
