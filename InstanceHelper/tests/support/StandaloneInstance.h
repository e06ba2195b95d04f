#pragma once
// A stand-alone instance for the end-to-end tests of the instance's clients
// (the administration, search and monitor servers): the service program
// run as "KytoService -Standalone -NoConsole -Instance <name>" over a test
// hive in a scratch folder, set up by first-time setup (code 32) and, when
// a case asks, given a physical index with its collection and a file
// source (code 5), crawled (code 6) and committed (code 21).
//
//   Tolvan::Testing::StandaloneInstance instance;   // instance "default"
//   instance.Start();
//   ASSERT_EQ(instance.SetUp(), "no error");        // the folders, code 32
//   ... the client under test connects to "localhost", "default" ...
//
// The fixture sets, for its own life, KYTO_REGISTRY_DIR (the hive),
// KYTO_RUNTIME_DIR (pipes; a folder under /tmp open to the conversion
// module's account), KYTO_SYSLOG_SOCKET, KYTO_FLAG_DIR and TMPDIR in this
// process, so that the program it starts and the clients of this process
// meet on the same pipes; it puts the variables back when it ends, and
// kills a program still running. As root, the conversion module runs under
// the account "nobody", to which the instance gives the cache folder.
//
// Consumers link the interface target StandaloneInstance (which brings the
// program's path and the definitions document, and builds the program and
// the conversion module first) and VorskTestSupport. A source's records
// (code 15) are the crawlers engine's. The waits are
// generous, for loaded machines.

#ifndef KYTO_SERVICE_PROGRAM
#define KYTO_SERVICE_PROGRAM KYTO_STANDALONE_SERVICE_PROGRAM
#endif

#include "InstanceClientSupport.h"
#include "ServiceProgramSupport.h"
#include "SetupClientSupport.h"

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <CrawlersEngine/SourceInfo.h>

#include <VorskBase/VorskBinaryStream.h>

#include <VorskWindows/VorskRegistry.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/Accounts.h>
#include <Platform/PipeSocket.h>
#include <Platform/SecurityIdentifier.h>
#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Tolvan::Testing {

// A section as an administration client creates it with code 5: the
// section, its values, then its subsections. A section that the
// definitions' default instances make with its parent is not created
// again: it takes its values and subsections.
struct NewSection {
    std::u16string Name;
    std::u16string Type;
    std::vector<std::pair<std::u16string, std::u16string>> Values;
    std::vector<NewSection> Sections;
    bool MadeWithParent = false;
};

inline void AddCreation(RequestChangeConfig& request, const std::u16string& path, const NewSection& section)
{
    using Change = RequestChangeConfig::ChangeConfig;
    if (!section.MadeWithParent) {
        Change create;
        create.Action(RequestChangeConfig::CreateSection);
        create.Path(path);
        create.Name(section.Name);
        create.Type(section.Type);
        request.AddChange(create);
    }
    const std::u16string own = path + u"/" + section.Name;
    for (const auto& [name, text] : section.Values) {
        Change value;
        value.Action(RequestChangeConfig::CreateValue);
        value.Path(own);
        value.Name(name);
        value.Value(text);
        request.AddChange(value);
    }
    for (const NewSection& child : section.Sections)
        AddCreation(request, own, child);
}

class StandaloneInstance {
public:
    static constexpr std::chrono::seconds WAIT{60};

    explicit StandaloneInstance(std::string instance = "default") : m_Instance(std::move(instance))
    {
        for (const char* name : ENVIRONMENT) {
            if (const char* value = std::getenv(name))
                m_Saved[name] = value;
            ::unsetenv(name);
        }
        for (const char* folder : {"flags", "tmp", "Kyto Install", "Kyto Install/Instance"})
            ::mkdir(m_Folder.File(folder).c_str(), 0700);
        char pattern[] = "/tmp/kyto-standalone-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) {
            m_Runtime = pattern;
            ::chmod(m_Runtime.c_str(), 0755);
        }
        ::setenv("KYTO_RUNTIME_DIR", m_Runtime.c_str(), 1);
        ::setenv("KYTO_REGISTRY_DIR", m_Folder.File("registry").c_str(), 1);
        ::setenv("KYTO_SYSLOG_SOCKET", m_Folder.File("syslog").c_str(), 1);
        ::setenv("KYTO_FLAG_DIR", m_Folder.File("flags").c_str(), 1);
        ::setenv("TMPDIR", m_Folder.File("tmp").c_str(), 1);
        const std::string installation = m_Folder.File("Kyto Install");
        Vorsk::Testing::WriteFile(installation + "/Instance/Defaults.xml",
                                  Vorsk::Testing::ReadFile(KYTO_STANDALONE_DEFINITIONS));
        using Key = VorskWindows::RegKeyW;
        Key::Create(Key::LOCAL_MACHINE, BASE_KEY + u"\\Install", Key::OPEN_OR_CREATE)
            ->CreateWStringValue(u"InstallationPath", Platform::WidenUtf8(installation));
        Key::Create(Key::LOCAL_MACHINE, BASE_KEY + u"\\Instance\\" + Platform::WidenUtf8(m_Instance),
                    Key::OPEN_OR_CREATE);
        if (::geteuid() == 0)
            ::setenv("KYTO_CONVERT_USER", MODULE_ACCOUNT, 1);
    }
    ~StandaloneInstance()
    {
        m_Program.reset();
        for (const char* name : ENVIRONMENT)
            ::unsetenv(name);
        for (const auto& [name, value] : m_Saved)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (!m_Runtime.empty())
            std::system(("rm -rf '" + m_Runtime + "' '" + m_Runtime + "'-convert-*").c_str());
    }
    StandaloneInstance(const StandaloneInstance&) = delete;
    StandaloneInstance& operator=(const StandaloneInstance&) = delete;

    const std::string& Instance() const { return m_Instance; }
    const Vorsk::Testing::ScratchDirectory& Folder() const { return m_Folder; }

    // ---- The program ----
    // Starts the run; false when the program could not be started.
    bool Start()
    {
        m_Program = std::make_unique<KytoServiceNS::Testing::ServiceProgram>(
            std::vector<std::string>{"-Standalone", "-NoConsole", "-Instance", m_Instance},
            m_Folder.File("program" + std::to_string(++m_Runs)));
        return m_Program->Started();
    }
    // Starts the run as the service manager starts the service ("-Service",
    // the instance a start parameter), telling its states to the datagram
    // socket `notifySocket` (NOTIFY_SOCKET); false when the program could
    // not be started.
    bool StartAsService(const std::string& notifySocket)
    {
        ::setenv("NOTIFY_SOCKET", notifySocket.c_str(), 1);
        m_Program = std::make_unique<KytoServiceNS::Testing::ServiceProgram>(
            std::vector<std::string>{"-Service", "--", "-Instance", m_Instance, "-NoConsole"},
            m_Folder.File("program" + std::to_string(++m_Runs)));
        ::unsetenv("NOTIFY_SOCKET");
        return m_Program->Started();
    }
    // Waits until the run's instance answers that it is started (code 14):
    // its pipe takes connections while the instance is still starting, and
    // a start that fails ends the program after that. False when the
    // program ends first or WAIT passes.
    bool WaitUntilStarted()
    {
        using Tolvan::ResultGetState;
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while (std::chrono::steady_clock::now() < deadline && m_Program->Running()) {
            if (KytoServiceNS::Testing::InstanceClient::Reachable(m_Instance)) {
                try {
                    KytoServiceNS::Testing::InstanceClient client(m_Instance);
                    const auto answer = client.Ask<ResultGetState>(InstanceMessages::GetStates);
                    client.End();
                    if (answer.State() == ResultGetState::Started || answer.State() == ResultGetState::ReadOnly)
                        return true;
                } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
                    // The program ended the conversation: it is asked again
                    // while it runs.
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    KytoServiceNS::Testing::ServiceProgram& Program() { return *m_Program; }
    // The exit status once the run has ended (-1 when it did not in time).
    int Wait() { return m_Program->Wait(); }
    void Kill()
    {
        m_Program->Signal(SIGKILL);
        m_Program->Wait();
    }
    std::string Errors() const { return m_Program ? m_Program->Errors() : std::string(); }

    // ---- First-time setup ----
    // The folders the setup gives, under the scratch folder (the log folder
    // written with a final "/").
    std::string DataFolder() const { return m_Folder.File("data"); }
    std::string ConfigFolder() const { return m_Folder.File("config"); }
    std::string LogFilesPath() const { return DataFolder() + "/Logs/"; }
    // In the data folder, as an installation has it: the instance gives it
    // to the conversion module's account, and lets that account through the
    // scratch folder (0700) above it.
    std::string CacheFolder() const { return DataFolder() + "/Cache"; }
    RequestFirstTimeSetup SetupRequest() const
    {
        RequestFirstTimeSetup request = KytoServiceNS::Testing::SetupRequest(DataFolder(), ConfigFolder());
        request.SetCacheFilesPath(Platform::WidenUtf8(CacheFolder()));
        return request;
    }
    // Whether the run serves its first-time-setup pipe now.
    bool SetupPipeListens() const
    {
        std::string socket;
        struct stat status;
        return Platform::PipeSocketPath(InstanceMessages::FIRST_TIME_SETUP_NAMED_PIPE_NAME + m_Instance, false,
                                        socket) == 0 &&
               ::stat(socket.c_str(), &status) == 0;
    }
    bool WaitForSetupPipe() const
    {
        return WaitUntil([this] { return SetupPipeListens(); });
    }
    // Sends the setup (code 32) and waits until the new instance answers;
    // the answer's error text, "no error" without one.
    std::string SetUp()
    {
        std::string answer;
        {
            const auto setup = KytoServiceNS::Testing::OpenSetupClient(m_Instance);
            answer = KytoServiceNS::Testing::AnswerError(KytoServiceNS::Testing::SendSetup(*setup, SetupRequest()));
        }
        if (answer == "no error") {
            KytoServiceNS::Testing::InstanceClient client(m_Instance);
            client.End();
        }
        return answer;
    }
    // Starts the run, waits for its setup pipe and sets the instance up:
    // "no error", or what failed (with the program's errors).
    std::string StartAndSetUp()
    {
        if (!Start())
            return "the program did not start";
        if (!WaitForSetupPipe())
            return "no setup pipe: " + Errors();
        const std::string answer = SetUp();
        return answer == "no error" ? answer : answer + "\n" + Errors();
    }

    // ---- Requests ----
    // A new conversation with the instance (it waits for the pipe).
    std::unique_ptr<KytoServiceNS::Testing::InstanceClient> Client() const
    {
        return std::make_unique<KytoServiceNS::Testing::InstanceClient>(m_Instance);
    }
    // A code 5 request of `request`; the answer's error text, "no error"
    // without one.
    std::string Change(const RequestChangeConfig& request) const
    {
        auto client = Client();
        const std::string answer = KytoServiceNS::Testing::AnswerError(
            client->Ask<ResultChangeConfig>(InstanceMessages::ChangeConfig, request));
        client->End();
        return answer;
    }
    // Sets values of the Global section, all in one code 5 request; the
    // answer's error text.
    std::string SetGlobalValues(const std::vector<std::pair<std::u16string, std::u16string>>& values) const
    {
        RequestChangeConfig request;
        for (const auto& [name, value] : values) {
            RequestChangeConfig::ChangeConfig change;
            change.Action(RequestChangeConfig::SetValue);
            change.Path(u"/Kyto/Global");
            change.Name(name);
            change.Value(value);
            request.AddChange(change);
        }
        return Change(request);
    }
    // Physical index `id` named `name`, with one mirror of one slice and the
    // definitions' default collection "Docs", which this process's account
    // may search (or the accounts of `allowed`, a ";"-separated list); with
    // a `share`, the collection holds the file source 1 over it.
    NewSection PhysicalIndex(std::uint16_t id, const std::u16string& name, const std::string& share = {},
                             const std::u16string& allowed = {}) const
    {
        std::vector<NewSection> sources;
        if (!share.empty()) {
            const std::u16string address = Platform::WidenUtf8("file://" + share + "/");
            sources.push_back(
                {u"1",
                 u"Source",
                 {{u"Name", u"Pages"}, {u"SchemeType", u"files"}, {u"Recursive", u"true"}, {u"IndexSecurity", u"false"}},
                 {{u"StartingAddresses", u"", {}, {{u"1", u"StartingAddress", {{u"Address", address}}, {}}}},
                  {u"AddressPatterns",
                   u"",
                   {},
                   {{u"1", u"AddressPattern", {{u"Expression", address + u"*"}, {u"Allowed", u"true"}}, {}}}},
                  {u"DocumentTypes", u"", {}, {}},
                  {u"Fields", u"", {}, {}}}});
        }
        const std::u16string slicePath = Platform::WidenUtf8(m_Folder.File("slice-" + std::to_string(id)));
        const NewSection slice{u"1", u"Slice", {{u"Name", u"Slice 1"}, {u"IndexFilesPath", slicePath}}, {}};
        NewSection collection{u"1",
                              u"Collection",
                              {{u"Name", u"Docs"}, {u"AllowedUsers", allowed.empty() ? OwnAccount() : allowed}},
                              {{u"Sources", u"", {}, sources}}};
        collection.MadeWithParent = true;
        return {Platform::WidenUtf8(std::to_string(id)),
                u"PhysicalIndex",
                {{u"Name", name}},
                {{u"Mirrors", u"", {}, {{u"1", u"Mirror", {{u"Name", u"Mirror 1"}}, {{u"Slices", u"", {}, {slice}}}}}},
                 {u"Collections", u"", {}, {collection}},
                 {u"FieldAliases", u"", {}, {}},
                 {u"FixedResults", u"", {}, {}}}};
    }
    // Gives the instance that physical index (code 5); the answer's error
    // text, "no error" without one.
    std::string AddPhysicalIndex(std::uint16_t id, const std::u16string& name, const std::string& share = {},
                                 const std::u16string& allowed = {}) const
    {
        RequestChangeConfig request;
        AddCreation(request, u"/Kyto/PhysicalIndexes", PhysicalIndex(id, name, share, allowed));
        return Change(request);
    }
    // A source's status and refresh records as the instance keeps them
    // (code 15), the source named by its configuration path.
    Tolvan::SourceInfo SourceInformation(const std::u16string& sourcePath) const
    {
        Tolvan::RequestGetSourceInfo request;
        request.SourceID(sourcePath);
        auto client = Client();
        // Read in place: the answer holds a buffer, which is not copied.
        Vorsk::BinaryStream pipe(client->Pipe());
        pipe << static_cast<std::uint32_t>(InstanceMessages::GetSourceInfo) << request;
        client->Pipe().EndMessage();
        Tolvan::ResultGetSourceInfo result;
        pipe >> result;
        client->Pipe().EndMessage();
        client->End();
        Tolvan::SourceInfo information;
        Vorsk::BinaryStream stream(result.GetStreamedSourceInfo());
        stream >> information;
        return information;
    }
    // Whether the source's last refresh has ended (or none was asked).
    bool SourceIdle(const std::u16string& sourcePath) const
    {
        const Tolvan::SourceInfo information = SourceInformation(sourcePath);
        return information.CurrentRefresh().empty() ||
               information.CurrentRefresh().back()->GetStatus() == Tolvan::RefreshInfo::REFRESH_ENDED;
    }
    // A refresh of the source asked once the one before has ended (one
    // asked while another runs is dropped), waited for to its end; false
    // when WAIT passes first.
    bool RefreshToEnd(const std::u16string& sourcePath) const
    {
        return WaitUntil([&] { return SourceIdle(sourcePath); }) &&
               WaitUntil([&] { return RefreshSource(sourcePath) == "no error"; }) &&
               WaitUntil([&] { return SourceIdle(sourcePath); });
    }
    // Refreshes a source (code 6) named by its configuration path.
    std::string RefreshSource(const std::u16string& sourcePath) const
    {
        RequestRefreshSource request;
        request.SourceID(sourcePath);
        auto client = Client();
        const std::string answer = KytoServiceNS::Testing::AnswerError(
            client->Ask(InstanceMessages::RefreshSource, request));
        client->End();
        return answer;
    }
    // Turns live indexing of the source on: the instance's answer.
    std::string EnableLiveIndexing(const std::u16string& sourcePath) const
    {
        RequestEnableLiveIndexing request;
        request.SourceID(sourcePath);
        request.Enable(true);
        auto client = Client();
        const std::string answer = KytoServiceNS::Testing::AnswerError(
            client->Ask(InstanceMessages::EnableLiveIndexing, request));
        client->End();
        return answer;
    }
    // What the query `expression` finds in the collection "Docs" of
    // physical index `id` (code 4): at most 100 results.
    Tolvan::ResultPerformQueryReader Query(const std::u16string& expression, std::uint16_t id) const
    {
        auto client = Client();
        Tolvan::RequestPerformQuery request;
        request.Expression(expression);
        request.Collections({u"Docs"});
        request.NumberOfResult(100);
        request.PhysicalIndexID(id);
        auto result = client->Ask<Tolvan::ResultPerformQueryReader>(InstanceMessages::PerformQuery, request);
        client->End();
        return result;
    }
    // The instance's statistics, counted afresh (code 12).
    Tolvan::ResultRetrieveInformations Statistics() const
    {
        auto client = Client();
        Tolvan::RequestRetrieveInformations ask;
        ask.SetForceRefresh(true);
        const auto result =
            client->Ask<Tolvan::ResultRetrieveInformations>(InstanceMessages::RetrieveInformation, ask);
        client->End();
        return result;
    }
    // Commits what the instance indexed (code 21).
    std::string Commit() const
    {
        auto client = Client();
        const std::string answer =
            KytoServiceNS::Testing::AnswerError(client->Ask(InstanceMessages::FlushAllDocuments));
        client->End();
        return answer;
    }

    // The number of documents the query for `words` finds in "Docs" of
    // physical index `index`, or the answer's error text.
    std::string Matches(const std::u16string& words, std::uint16_t index) const
    {
        const auto result = Query(words, index);
        const std::string error = KytoServiceNS::Testing::AnswerError(result);
        return error != "no error" ? error : std::to_string(result.GetResultsV().size());
    }
    // Refreshes a source once the instance takes the refresh (a new source
    // does once started), then commits until the query for `words` finds
    // `count` documents; false when WAIT passes first.
    bool RefreshUntilFound(const std::u16string& sourcePath, const std::u16string& words, std::uint16_t index,
                           std::size_t count) const
    {
        return WaitUntil([&] { return RefreshSource(sourcePath) == "no error"; }) &&
               WaitUntil([&] { return Commit() == "no error" && Matches(words, index) == std::to_string(count); });
    }

    // How the instance names this process's account: domain, backslash, user.
    static std::u16string OwnAccount()
    {
        const Platform::SidBytes sid = Platform::UserSid(::geteuid());
        const VorskSecurity::SecurityIDPtr user =
            VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size());
        return user->GetDomain() + u"\\" + user->GetName();
    }

    static bool WaitUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    static constexpr const char* ENVIRONMENT[] = {"KYTO_RUNTIME_DIR", "KYTO_REGISTRY_DIR", "KYTO_SYSLOG_SOCKET",
                                                  "KYTO_FLAG_DIR",    "TMPDIR",            "NOTIFY_SOCKET",
                                                  "INVOCATION_ID",    "KYTO_CONVERT_USER"};
    static inline const std::u16string BASE_KEY = u"SOFTWARE\\Zorvo\\Kyto\\3.50";
    // As root the conversion module runs under this account.
    static constexpr const char* MODULE_ACCOUNT = "nobody";

    std::string m_Instance;
    std::map<std::string, std::string> m_Saved;
    Vorsk::Testing::ScratchDirectory m_Folder;
    std::string m_Runtime;
    std::unique_ptr<KytoServiceNS::Testing::ServiceProgram> m_Program;
    int m_Runs = 0;
};

} // namespace Tolvan::Testing
