#pragma once
// What the hostile-account tests share: a stand-alone instance whose one
// collection allows root and two ordinary accounts, and this test program
// run again as one of those accounts for one action (the child), whose
// lines the test reads as they come.
//
// The child's lines start with "child: "; it ends when its action has, or
// when the test kills it.

#include "DemoTestSupport.h"

#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/HighlightQueryUserPrefs.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/SecurityIdentifier.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace HostileAccount::Testing {

using Tolvan::Testing::StandaloneInstance;

// The hostile account, and another ordinary one.
inline constexpr const char* HOSTILE = "kyt-pa";
inline constexpr const char* OTHER = "kyt-pb";
// More hostile accounts, for the tests that need several.
inline constexpr const char* MORE_HOSTILE[] = {"kyt-pc", "kyt-pd", "kyt-pe"};

inline constexpr const char* ACTION_VARIABLE = "KYTO_HOSTILE_ACTION";
inline constexpr const char* INSTANCE_VARIABLE = "KYTO_HOSTILE_INSTANCE";

// The parent of the process `pid` and, when asked, its name (the kernel's
// "comm"); -1 once it is gone.
inline pid_t ParentOf(pid_t pid, std::string* name = nullptr)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    // "pid (comm) state ppid ...": the name may hold blanks and ")".
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return -1;
    if (name != nullptr)
        *name = line.substr(open + 1, close - open - 1);
    pid_t parent = -1;
    char state = 0;
    std::istringstream(line.substr(close + 1)) >> state >> parent;
    return parent;
}

// The PDF readers of the service `service` (children of its conversion
// module) running now, by process number.
inline std::set<pid_t> PDFReadersOfService(pid_t service)
{
    std::set<pid_t> readers;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        std::string command;
        const pid_t module = ParentOf(pid, &command);
        if (command == "KytoPDFReader" && module > 0 && ParentOf(module) == service)
            readers.insert(pid);
    }
    return readers;
}

inline std::u16string AccountName(std::uint32_t uid)
{
    const Platform::SidBytes sid = Platform::UserSid(uid);
    const VorskSecurity::SecurityIDPtr user =
        VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size());
    return user->GetDomain() + u"\\" + user->GetName();
}

// The pipe of the instance `instance`.
inline std::string InstancePipe(const std::string& instance)
{
    return Tolvan::InstanceMessages::NAMED_PIPE_NAME + instance;
}

// This test program run as `user` with the action `action` (words), its
// output read line by line.
class Child {
public:
    Child(const std::string& user, const std::string& action, const std::string& instance)
    {
        std::string self(PATH_MAX, '\0');
        self.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", self.data(), self.size())));
        const std::string uid = std::to_string(Vorsk::Testing::SystemAccounts::Uid(user));
        const std::string gid = std::to_string(Vorsk::Testing::SystemAccounts::Gid(user));
        std::vector<std::string> words{"setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups",
                                       "env", std::string(ACTION_VARIABLE) + "=" + action,
                                       std::string(INSTANCE_VARIABLE) + "=" + instance, self,
                                       "--gtest_filter=HostileAccountChild.Act"};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        int output[2];
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A group of its own, so that a kill reaches setpriv's program too.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        EXPECT_EQ(posix_spawnp(&m_Pid, "setpriv", &actions, &attributes, argv.data(), environ), 0);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        m_Output = output[0];
    }
    ~Child()
    {
        Kill();
        if (m_Output >= 0)
            ::close(m_Output);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next "child: " line (without the prefix) within `within`; none
    // when the child ends or the time passes first. Other lines are kept
    // in Transcript().
    std::optional<std::string> Line(std::chrono::seconds within)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            const std::size_t end = m_Pending.find('\n');
            if (end != std::string::npos) {
                const std::string line = m_Pending.substr(0, end);
                m_Pending.erase(0, end + 1);
                m_Transcript += line + "\n";
                if (line.rfind("child: ", 0) == 0)
                    return line.substr(7);
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd ready{m_Output, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) != 1)
                return std::nullopt;
            char buffer[4096];
            const ssize_t got = ::read(m_Output, buffer, sizeof buffer);
            if (got <= 0)
                return std::nullopt;
            m_Pending.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // The next line that starts with `word`, skipping others.
    std::optional<std::string> LineStarting(const std::string& word, std::chrono::seconds within)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
            const std::optional<std::string> line = Line(left + std::chrono::seconds(1));
            if (!line)
                return std::nullopt;
            if (line->rfind(word, 0) == 0)
                return line;
        }
        return std::nullopt;
    }
    const std::string& Transcript() const { return m_Transcript; }

    // Ends it (its process group) and reaps it.
    void Kill()
    {
        if (m_Pid <= 0)
            return;
        ::kill(-m_Pid, SIGKILL);
        ::waitpid(m_Pid, nullptr, 0);
        m_Pid = -1;
    }

private:
    pid_t m_Pid = -1;
    int m_Output = -1;
    std::string m_Pending;
    std::string m_Transcript;
};

// The child's side of an action: its words, and the instance's name.
inline std::vector<std::string> ChildAction()
{
    std::vector<std::string> words;
    const char* action = std::getenv(ACTION_VARIABLE);
    std::string word;
    for (const char* c = action != nullptr ? action : ""; *c != '\0'; ++c) {
        if (*c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += *c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// A connection to the instance's pipe through the handshake and the
// connect record (invisible, as a search client connects); the pipe's
// exceptions when it cannot be made.
inline Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> ConnectToInstance(const std::string& instance)
{
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe(new VorskWindows::ClientNamedPipe(InstancePipe(instance)));
    pipe->Initialize(false, u"");
    Vorsk::BinaryStream stream(*pipe);
    Tolvan::RequestConnect connect;
    connect.SetInvisible(true);
    stream << connect;
    pipe->EndMessage();
    return pipe;
}

// Ends the conversation whose last answer `result` was just read: the
// answer's error text, "" without one.
template <class Result>
std::string EndConversation(VorskWindows::ClientNamedPipe& pipe, Vorsk::BinaryStream& stream, const Result& result)
{
    pipe.EndMessage();
    stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::END_OF_CONVERSATION);
    pipe.EndMessage();
    std::u16string error;
    return result.GetError(error) ? Platform::NarrowToUtf8(error) : std::string();
}

// A query of `words` over the collection "Docs" of physical index 3, page
// [0, `count`), as a
// search client asks it, on a new connection: the result's size, matches
// and seconds, or the failure's text.
struct Searched {
    std::string failure;
    std::size_t results = 0;
    std::uint32_t total = 0;
    double seconds = 0;
    // The first result's address, collection and source.
    std::u16string uri;
    std::uint16_t collection = 0;
    std::uint16_t source = 0;
};
inline Searched Search(const std::string& instance, const std::u16string& words, std::uint32_t count,
                       bool wildcards = false, bool filter = true)
{
    Searched searched;
    const auto started = std::chrono::steady_clock::now();
    try {
        const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = ConnectToInstance(instance);
        Vorsk::BinaryStream stream(*pipe);
        Tolvan::RequestPerformQuery request;
        request.Expression(words);
        request.Collections({u"Docs"});
        request.PhysicalIndexID(3);
        request.NumberOfResult(count);
        request.FilterDuplicates(filter);
        request.UseWildcards(wildcards);
        stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::PerformQuery) << request;
        pipe->EndMessage();
        Tolvan::ResultPerformQueryReader result;
        stream >> result;
        searched.failure = EndConversation(*pipe, stream, result);
        searched.results = result.GetResultsV().size();
        searched.total = result.TotalResults();
        if (!result.GetResultsV().empty()) {
            const Tolvan::IndexedDocument& first = result.GetResultsV().front()->Document;
            searched.uri = Platform::WidenUtf8(first.GetURI());
            searched.collection = first.GetCollectionID();
            searched.source = first.GetSourceID();
        }
    } catch (const Vorsk::BaseException& error) {
        searched.failure = error.WhatUtf8();
    }
    searched.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return searched;
}

// The child's "bombs FOLDER COUNT": writes COUNT PDFs of forms nested 9
// deep (hours of reading each) into FOLDER as the account, then says
// "written".
void WriteBombs(const std::string& folder, int count);

// The record of a highlight of `words` in the document `uri` of "Docs"
// (code 1011, without preferences of its own).
inline std::string HighlightRecord(const std::u16string& uri, const std::u16string& words)
{
    Tolvan::RequestHighlightQueryInDocument request;
    request.SetURI(uri);
    request.SetPhysicalIndexID(3);
    request.SetCollectionID(1);
    request.SetSourceID(1);
    request.SetQuery(words);
    Vorsk::ByteStreamBuf record;
    Vorsk::BinaryStream stream(record);
    stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::HighlightQueryInDocument) << request;
    Tolvan::WriteOptionalUserPrefs(stream, nullptr);
    return record.Bytes();
}

// A highlight of `words` in `uri` as a search client asks it, on a new
// connection: the rendering's size and seconds, or the failure's text.
struct Highlighted {
    std::string failure;
    std::size_t bytes = 0;
    double seconds = 0;
};
inline Highlighted Highlight(const std::string& instance, const std::u16string& uri, const std::u16string& words)
{
    Highlighted highlighted;
    const auto started = std::chrono::steady_clock::now();
    try {
        const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = ConnectToInstance(instance);
        Vorsk::BinaryStream stream(*pipe);
        const std::string record = HighlightRecord(uri, words);
        stream.Write(record.data(), static_cast<std::uint32_t>(record.size()));
        pipe->EndMessage();
        char buffer[65536];
        for (;;) {
            const std::uint32_t got = stream.Get(buffer, sizeof buffer);
            highlighted.bytes += got;
            if (got < sizeof buffer)
                break;
        }
        pipe->EndMessage();
        Tolvan::ResultDefaultCommand result;
        stream >> result;
        highlighted.failure = EndConversation(*pipe, stream, result);
    } catch (const Vorsk::BaseException& error) {
        highlighted.failure = error.WhatUtf8();
    }
    highlighted.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return highlighted;
}

// A stand-alone instance whose physical index 3 has the collection "Docs"
// over a folder, which root and the two accounts may search; the folder's
// files are the test's.
class HostileAccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Vorsk::Testing::SystemAccounts::Available() || std::system("command -v setpriv >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "other accounts need root, useradd and setpriv";
        m_Accounts = std::make_unique<Vorsk::Testing::SystemAccounts>(std::vector<std::string>{
            HOSTILE, OTHER, MORE_HOSTILE[0], MORE_HOSTILE[1], MORE_HOSTILE[2]});
        m_Accounts->AddUser(HOSTILE);
        m_Accounts->AddUser(OTHER);
        VorskSecurity::SecurityIDCache::Clear();
        m_Instance = std::make_unique<StandaloneInstance>("hostile" + std::to_string(::getpid()));
        ASSERT_EQ(m_Instance->StartAndSetUp(), "no error");
        // The accounts reach the program and the test's folders.
        ASSERT_EQ(::chmod(m_Instance->Folder().Path().c_str(), 0755), 0);
        m_Documents = m_Instance->Folder().File("documents");
        std::filesystem::create_directory(m_Documents);
    }
    void TearDown() override
    {
        m_Instance.reset();
        m_Accounts.reset();
    }

    const std::string& Instance() const { return m_Instance->Instance(); }

    // Indexes the files of the documents folder in "Docs", waiting (up to
    // `patience`) until `count` are searchable: "" or what went wrong.
    // With `storedCopies` the source keeps a stored copy of each document,
    // which highlights render.
    std::string IndexDocuments(std::size_t count, std::chrono::seconds patience = std::chrono::seconds(300),
                               bool storedCopies = false)
    {
        const std::u16string allowed = StandaloneInstance::OwnAccount() + u";" +
                                       AccountName(Vorsk::Testing::SystemAccounts::Uid(HOSTILE)) + u";" +
                                       AccountName(Vorsk::Testing::SystemAccounts::Uid(OTHER));
        if (const std::string answer = m_Instance->AddPhysicalIndex(3, u"Documents", m_Documents, allowed);
            answer != "no error")
            return "the change: " + answer;
        if (storedCopies) {
            Tolvan::RequestChangeConfig request;
            Tolvan::RequestChangeConfig::ChangeConfig change;
            change.Action(Tolvan::RequestChangeConfig::SetValue);
            change.Path(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1");
            change.Name(u"GenerateHTML");
            change.Value(u"true");
            request.AddChange(change);
            if (const std::string answer = m_Instance->Change(request); answer != "no error")
                return "the stored copies: " + answer;
        }
        std::string answer;
        if (!StandaloneInstance::WaitUntil([&] {
                answer = m_Instance->RefreshSource(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1");
                return answer == "no error";
            }))
            return "the refresh: " + answer;
        // Each wait is the fixture's; a large folder may take several.
        const auto deadline = std::chrono::steady_clock::now() + patience;
        std::string missing;
        do
            missing = Demo::Testing::WaitForDocuments(*m_Instance, count);
        while (!missing.empty() && std::chrono::steady_clock::now() < deadline);
        return missing;
    }

    // The service process's memory: "VmRSS" or "VmHWM" in bytes.
    std::uint64_t ServiceMemory(const char* field) const
    {
        const std::string status =
            Vorsk::Testing::ReadFile("/proc/" + std::to_string(m_Instance->Program().ProcessID()) + "/status");
        const std::size_t at = status.find(std::string(field) + ":");
        return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + std::strlen(field) + 1, nullptr, 10) * 1024;
    }
    // Starts the service's peak memory again from what it holds now.
    void ResetServicePeak() const
    {
        Vorsk::Testing::WriteFile("/proc/" + std::to_string(m_Instance->Program().ProcessID()) + "/clear_refs", "5");
    }

    // The account's folder (the documents folder, given to it) with
    // `bombs` PDFs of nested forms it wrote, indexed in physical index 3
    // on `threads` converting threads; returns once one is being read.
    void IndexBombs(int threads, int bombs);

    std::unique_ptr<Vorsk::Testing::SystemAccounts> m_Accounts;
    std::unique_ptr<StandaloneInstance> m_Instance;
    std::string m_Documents;
};

} // namespace HostileAccount::Testing
