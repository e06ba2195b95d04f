#pragma once
// What the demo's tests share: the example scripts run by the script runner
// (KytoScript) in the environment of this process, which the stand-alone
// fixture points at its hive and pipes, and a small folder of pages
// indexed through the pipe.

#include "StandaloneInstance.h"

#include <InstanceHelper/InstanceInformationRecords.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace Demo::Testing {

struct ScriptRun {
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs `program` (a path, or a name looked up in PATH) with `arguments` to
// its end, its standard input empty.
inline ScriptRun RunProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    const Vorsk::Testing::ScratchDirectory files;
    const std::string output = files.File("out");
    const std::string errors = files.File("err");
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ScriptRun run;
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(child, &status, 0) == child)
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = Vorsk::Testing::ReadFile(output);
    run.errors = Vorsk::Testing::ReadFile(errors);
    return run;
}

// scripts/examples/<name> run by KytoScript.
inline ScriptRun RunExample(const std::string& name, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words{std::string(DEMO_EXAMPLES_FOLDER) + "/" + name};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return RunProgram(KYTO_SCRIPT_PROGRAM, words);
}

// The same run by `user` (root only), as on a machine where the service is
// installed: in a private mount namespace whose /run is a fresh tmpfs, the
// instance's pipes are in /run/kyto (the fixture's runtime folder, bound
// there) and the account has a runtime folder of its own, as its login
// gives it (XDG_RUNTIME_DIR, also its home and temporary folder), for what
// it keeps there itself (its named locks). The account must reach the
// fixture's hive. All of it goes with the namespace.
inline ScriptRun RunExampleAs(const std::string& user, const std::string& name,
                              const std::vector<std::string>& arguments)
{
    const std::string uid = std::to_string(Vorsk::Testing::SystemAccounts::Uid(user));
    const std::string gid = std::to_string(Vorsk::Testing::SystemAccounts::Gid(user));
    const std::string session = "/run/user/" + uid;
    const std::string machine = "mount -t tmpfs -o mode=0755 kyto-test-run /run && mkdir /run/kyto && "
                                "mount --bind \"$KYTO_RUNTIME_DIR\" /run/kyto && mkdir -p " + session +
                                " && chown " + uid + ":" + gid + " " + session + " && chmod 0700 " + session +
                                " && exec \"$@\"";
    std::vector<std::string> words{"-m", "/bin/sh", "-c", machine, "sh", "setpriv", "--reuid=" + uid,
                                   "--regid=" + gid, "--clear-groups", "env", "-u", "KYTO_RUNTIME_DIR",
                                   "XDG_RUNTIME_DIR=" + session, "TMPDIR=" + session, "HOME=" + session,
                                   KYTO_SCRIPT_PROGRAM, std::string(DEMO_EXAMPLES_FOLDER) + "/" + name};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return RunProgram("unshare", words);
}

// The administration and search servers registered in the fixture's hive.
inline void RegisterModules()
{
    for (const char* module : {KYTO_ADMIN_MODULE, KYTO_SEARCH_MODULE}) {
        const ScriptRun run = RunProgram(KYTO_SCRIPT_PROGRAM, {"-RegServer", module});
        EXPECT_EQ(run.status, 0) << module << ": " << run.errors;
    }
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Two pages about a harbour, and notes that make "lighthouse" a word the
// word corrector knows.
inline constexpr int NOTES = 40;
inline std::size_t WritePages(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    Vorsk::Testing::WriteFile(folder + "/amber.html",
                              "<html><head><title>Amber harbour guide</title></head><body>"
                              "<p>The amber harbour opens at dawn, when the fishing boats come back with their "
                              "catch and the market fills the quay.</p></body></html>\n");
    Vorsk::Testing::WriteFile(folder + "/basalt.html",
                              "<html><head><title>Basalt harbour tides</title></head><body>"
                              "<p>Tides at the basalt harbour rise twice a day; the tables list the hours of "
                              "high water for every week of the year.</p></body></html>\n");
    for (int i = 0; i < NOTES; ++i)
        Vorsk::Testing::WriteFile(folder + "/note-" + std::to_string(i) + ".txt",
                                  "Every note points to the lighthouse on the cliff.\n");
    return 2 + NOTES;
}

// Waits until the instance, committing what it has, holds `count`
// documents at least: "" then, else how many it held.
inline std::string WaitForDocuments(const Tolvan::Testing::StandaloneInstance& instance, std::size_t count)
{
    std::size_t indexed = 0;
    if (!Tolvan::Testing::StandaloneInstance::WaitUntil([&] {
            if (instance.Commit() != "no error")
                return false;
            auto client = instance.Client();
            Tolvan::RequestRetrieveInformations ask;
            ask.SetForceRefresh(true);
            const auto result =
                client->Ask<Tolvan::ResultRetrieveInformations>(Tolvan::InstanceMessages::RetrieveInformation, ask);
            client->End();
            indexed = result.NumberOfDocuments();
            return indexed >= count;
        }))
        return std::to_string(indexed) + " of " + std::to_string(count) + " documents indexed";
    return "";
}

// The pages of `folder` (WritePages) in physical index 3 "Pages": its
// collection 1 "Pages", which this process's account may search, holds a
// file source over the folder. Refreshed, indexed and committed: "" once
// every page is searchable, else what went wrong.
inline std::string IndexPages(const Tolvan::Testing::StandaloneInstance& instance, const std::string& folder)
{
    using Tolvan::Testing::NewSection;
    const std::size_t pages = WritePages(folder);
    const std::u16string address = Platform::WidenUtf8("file://" + folder + "/");
    const NewSection source{
        u"1",
        u"Source",
        {{u"Name", u"Pages"}, {u"SchemeType", u"files"}, {u"Recursive", u"true"}, {u"IndexSecurity", u"false"}},
        {{u"StartingAddresses", u"", {}, {{u"1", u"StartingAddress", {{u"Address", address}}, {}}}},
         {u"AddressPatterns",
          u"",
          {},
          {{u"1", u"AddressPattern", {{u"Expression", address + u"*"}, {u"Allowed", u"true"}}, {}}}},
         {u"DocumentTypes", u"", {}, {}},
         {u"Fields", u"", {}, {}}}};
    const NewSection slice{
        u"1", u"Slice", {{u"Name", u"Slice 1"}, {u"IndexFilesPath", Platform::WidenUtf8(folder + "-index")}}, {}};
    NewSection collection{u"1",
                          u"Collection",
                          {{u"Name", u"Pages"}, {u"AllowedUsers", Tolvan::Testing::StandaloneInstance::OwnAccount()}},
                          {{u"Sources", u"", {}, {source}}}};
    collection.MadeWithParent = true;
    const NewSection index{
        u"3",
        u"PhysicalIndex",
        {{u"Name", u"Pages"}},
        {{u"Mirrors", u"", {}, {{u"1", u"Mirror", {{u"Name", u"Mirror 1"}}, {{u"Slices", u"", {}, {slice}}}}}},
         {u"Collections", u"", {}, {collection}},
         {u"FieldAliases", u"", {}, {}},
         {u"FixedResults", u"", {}, {}}}};
    Tolvan::RequestChangeConfig request;
    Tolvan::Testing::AddCreation(request, u"/Kyto/PhysicalIndexes", index);
    if (const std::string answer = instance.Change(request); answer != "no error")
        return "the change: " + answer;
    // The new source takes a refresh once the instance has started it.
    std::string answer;
    if (!Tolvan::Testing::StandaloneInstance::WaitUntil([&] {
            answer = instance.RefreshSource(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1");
            return answer == "no error";
        }))
        return "the refresh: " + answer;
    return WaitForDocuments(instance, pages);
}

} // namespace Demo::Testing

namespace Demo::Testing {

// Sets environment variables for the programs a test starts, and puts
// them back when it ends.
class Environment {
public:
    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment()
    {
        for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value)
    {
        Save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        Save(name);
        ::unsetenv(name.c_str());
    }

private:
    void Save(const std::string& name)
    {
        const char* value = std::getenv(name.c_str());
        m_Saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_Saved;
};

// A page as the documentation pages are laid out: its title, then the
// blocks of its main part.
inline std::string Page(const std::string& title, const std::string& body)
{
    return "<html><head><meta charset=\"utf-8\"><title>" + title + " &#8212; Demo documentation</title></head><body>"
           "<div class=\"document\"><div class=\"body\" role=\"main\"><section><h1>" + title +
           "<a class=\"headerlink\" href=\"#\">\xC2\xB6</a></h1>" + body + "</section></div></div></body></html>\n";
}

// What each format of the demo folder is made from, and the word that only
// its pages hold.
struct MadeFormat {
    const char* Format;
    const char* Extension;
    const char* Word;
    bool NeedsOffice;
};
inline const MadeFormat MADE_FORMATS[] = {
    {"PDF", ".pdf", "quayside", false},     {"ZIP", ".zip", "gantry", false},
    {"Word", ".doc", "tidewater", true},    {"RTF", ".rtf", "mooring", true},
    {"Excel", ".xls", "harbourmaster", true}, {"PowerPoint", ".ppt", "lantern", true},
};

// A small tree of pages laid out as the python3.11-doc pages, which the
// demo's maker turns into its demo folder: a page of each kind the maker
// converts, each about a harbour and holding its format's word, a plain
// page, and notes that make "lighthouse" a word the word corrector knows.
inline void WriteDemoPages(const std::string& root)
{
    for (const char* folder : {"tutorial", "howto", "faq", "extending", "whatsnew", "library"})
        std::filesystem::create_directories(root + "/" + folder);
    Vorsk::Testing::WriteFile(root + "/tutorial/harbour.html",
                              Page("Harbour tutorial", "<p>Walk along the harbour to the quayside.</p>"
                                                       "<pre>boats = [\"ketch\", \"yawl\"]</pre>"));
    Vorsk::Testing::WriteFile(root + "/howto/tides.html",
                              Page("Tides HOWTO", "<p>The harbour floods when the tidewater rises.</p>"));
    Vorsk::Testing::WriteFile(root + "/faq/boats.html",
                              Page("Boats FAQ", "<p>Where is the mooring of the harbour boats?</p>"));
    Vorsk::Testing::WriteFile(root + "/extending/cranes.html",
                              Page("Cranes", "<p>The harbour gantry lifts the containers.</p>"));
    Vorsk::Testing::WriteFile(root + "/py-modindex.html",
                              Page("Module Index", "<table><tr><td><code>harbourmaster</code></td>"
                                                   "<td><em>Keeps the harbour's berths.</em></td></tr></table>"));
    Vorsk::Testing::WriteFile(root + "/glossary.html",
                              Page("Glossary", "<dl><dt>breakwater</dt><dd>A wall that shelters the harbour.</dd>"
                                               "</dl>"));
    Vorsk::Testing::WriteFile(root + "/whatsnew/3.11.html",
                              Page("What is new at the harbour",
                                   "<section><h2>Harbour lights</h2><p>Every lantern of the harbour is new.</p>"
                                   "</section>"));
    Vorsk::Testing::WriteFile(root + "/library/amber.html",
                              Page("Amber harbour guide", "<p>The amber harbour opens at dawn.</p>"));
    for (int i = 0; i < NOTES; ++i)
        Vorsk::Testing::WriteFile(root + "/library/note-" + std::to_string(i) + ".html",
                                  Page("Note " + std::to_string(i), "<p>Every note points to the lighthouse.</p>"));
}

} // namespace Demo::Testing
