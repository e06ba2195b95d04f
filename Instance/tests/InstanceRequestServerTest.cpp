// The pipe request server over real sockets: what a connection logs, its
// priority, the codes it refuses, and the checks every code passes before
// its handler acts.

#include "InstanceTestSupport.h"

#include "../src/Instance/InstanceRequestFrame.h"

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskHandle.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tolvan::Instance;
using Tolvan::InstanceMessages;
using Tolvan::InstanceTesting;
using Tolvan::ResultDefaultCommand;
using Tolvan::Testing::InstanceTest;
using Tolvan::Testing::RawInstanceClient;
using Tolvan::Testing::RecordingLog;
using Tolvan::Testing::ServedConnection;
using Severity = RecordingLog::Severity;

// An account of this machine that is neither root nor the service.
constexpr std::uint32_t OTHER_UID = 61234;

// The checks each served code asks for, as the protocol gives them.
struct CodeChecks {
    std::uint32_t Code;
    bool Administrator;
    bool Started;
    bool Writable;
    bool QueriesEnabled;
};

const std::vector<CodeChecks> SERVED_CODES = {
    {3, true, false, false, false},     {4, true, false, false, false},     {5, true, false, true, false},
    {6, true, false, true, false},      {7, true, false, true, false},      {8, true, false, true, false},
    {9, true, false, true, false},      {10, true, false, true, false},     {11, true, false, true, false},
    {12, true, true, false, false},     {13, true, false, false, false},    {14, true, false, false, false},
    {15, true, false, true, false},     {16, true, false, true, false},     {17, true, false, true, false},
    {18, true, false, true, false},     {19, true, false, true, false},     {20, true, false, true, false},
    {21, true, false, true, false},     {22, true, false, false, false},    {23, true, false, true, false},
    {24, true, false, false, false},    {25, true, true, false, false},     {26, true, false, false, false},
    {27, true, false, false, false},    {28, true, true, false, false},     {29, true, false, true, false},
    {30, true, false, true, false},     {31, true, false, true, false},     {33, true, true, false, false},
    {34, true, false, true, false},     {1001, false, true, false, false},  {1002, false, true, false, false},
    {1003, false, true, false, true},   {1004, false, true, false, true},   {1005, false, true, false, true},
    {1006, false, false, false, false}, {1007, false, false, false, false}, {1008, false, true, false, false},
    {1009, false, true, false, false},  {1010, false, true, false, false},  {1011, false, true, false, false},
    {1012, false, true, false, false},  {1013, false, true, false, false},  {1014, false, false, false, false},
    {2001, true, false, true, false},
};

const std::u16string ACCESS_DENIED = u"The access is denied.";
const std::u16string NOT_STARTED = u"The instance must be started to perform this operation.";
const std::u16string READ_ONLY = u"The requested operation cannot be performed in read-only mode.";
const std::u16string QUERIES_STOPPED = u"The query engine is stopped.";

// An answer that a check refused.
bool IsRefusedByACheck(const ResultDefaultCommand& result)
{
    const std::int32_t code = result.GetCode();
    return result.GetResultError().Error() &&
           (code == Instance::RESULT_ACCESS_DENIED || code == Instance::RESULT_NOT_STARTED_OR_READ_ONLY ||
            code == Instance::RESULT_QUERIES_DISABLED || code == Instance::RESULT_COMPACTING);
}

// Codes 1003 and 1004 answer a refusal with false in a clean envelope;
// codes 1006 to 1008 with an empty answer, which has no envelope.
bool RefusalShowsInTheEnvelope(std::uint32_t code)
{
    return code != InstanceMessages::CanIQuery && code != InstanceMessages::WildcardsSupported &&
           !Tolvan::Testing::AnswersWithoutEnvelope(code);
}

void ExpectRefused(const ResultDefaultCommand& result, const std::u16string& text, std::int32_t code)
{
    EXPECT_TRUE(result.GetResultError().Error());
    EXPECT_EQ(result.GetResultError().ErrorMessage(), text);
    EXPECT_EQ(result.GetCode(), code);
}

// How the instance names the account of `uid`.
std::u16string AccountOf(std::uint32_t uid)
{
    const Platform::SidBytes sid = Platform::UserSid(uid);
    using VorskSecurity::SecurityIDCache;
    const VorskSecurity::SecurityIDPtr user = SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size());
    return user->GetDomain() + u"\\" + user->GetName();
}

std::u16string NotAnAdministrator(const std::u16string& account)
{
    return account + u" does not have administration rights to log on to the administration tool.";
}

class InstanceRequestServerTest : public InstanceTest {
protected:
    // Every served code but the monitor (which streams once it passes) and
    // the shutdown, on one connection; `expected` says what each gets.
    void AskEveryCode(RawInstanceClient& client,
                      const std::function<void(const CodeChecks&, const ResultDefaultCommand&)>& expected,
                      bool withSideEffects)
    {
        for (const CodeChecks& checks : SERVED_CODES) {
            if (!withSideEffects && (checks.Code == InstanceMessages::MonitorInstance ||
                                     checks.Code == InstanceMessages::Shutdown))
                continue;
            SCOPED_TRACE(checks.Code);
            const ResultDefaultCommand result = Ask(client, checks.Code);
            if (RefusalShowsInTheEnvelope(checks.Code))
                expected(checks, result);
        }
    }
};

TEST_F(InstanceRequestServerTest, AVisibleClientIsLoggedWhenItComesAndWhenItGoes)
{
    Run();
    m_Log->Clear();
    auto client = Connect(false);
    ASSERT_TRUE(client->SendMessage(RawInstanceClient::Bytes(InstanceMessages::END_OF_CONVERSATION)));
    EXPECT_TRUE(client->Closed());
    const std::u16string account = OwnAccount();
    ASSERT_TRUE(m_Log->WaitFor(u"The client " + account + u" disconnected from the server."));
    const std::vector<RecordingLog::Line> expected = {
        {u"The client " + account + u" connected to the server.", Severity::NORMAL},
        {u"The client " + account + u" disconnected from the server.", Severity::NORMAL}};
    EXPECT_EQ(m_Log->Lines(), expected);
}

// The search object connects invisibly: nothing of its connections is
// logged, and the end of the conversation gets no answer.
TEST_F(InstanceRequestServerTest, AnInvisibleClientIsNotLogged)
{
    Run();
    m_Log->Clear();
    auto client = Connect(true);
    ASSERT_TRUE(client->SendMessage(RawInstanceClient::Bytes(InstanceMessages::END_OF_CONVERSATION)));
    std::string answer;
    EXPECT_FALSE(client->ReadMessage(answer));
    EXPECT_TRUE(answer.empty());
    EXPECT_TRUE(m_Log->Lines().empty());
}

// The nice values of the pipe's connection threads ("Listen: ..."), once
// exactly `count` of them run.
std::vector<int> ConnectionNiceValues(std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        std::vector<int> values;
        if (DIR* tasks = ::opendir("/proc/self/task")) {
            while (const dirent* entry = ::readdir(tasks)) {
                if (entry->d_name[0] == '.')
                    continue;
                std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
                std::string name;
                std::getline(comm, name);
                if (name.rfind("Listen: ", 0) != 0)
                    continue;
                errno = 0;
                const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoul(entry->d_name)));
                if (errno == 0)
                    values.push_back(nice);
            }
            ::closedir(tasks);
        }
        if (values.size() == count || std::chrono::steady_clock::now() > deadline)
            return values;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Administration connections run above normal priority; query connections
// keep it. The first code decides for the whole connection.
TEST_F(InstanceRequestServerTest, TheFirstCodeDecidesTheConnectionsPriority)
{
    if (::geteuid() != 0 || !Vorsk::Testing::RunsAtNormalPriority())
        GTEST_SKIP() << "raising a thread's priority needs root, at the normal priority";
    Run();
    {
        auto query = Connect(true);
        Ask(*query, InstanceMessages::PerformQuery);
        Ask(*query, InstanceMessages::RetrieveConfigSection);
        EXPECT_EQ(ConnectionNiceValues(1), std::vector<int>{0});
        query->Close();
    }
    ConnectionNiceValues(0);
    auto administration = Connect(false);
    Ask(*administration, InstanceMessages::RetrieveConfigSection);
    const std::vector<int> raised = ConnectionNiceValues(1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_LT(raised.front(), 0);
}

// Codes outside the protocol, the first-time setup's among them, end the
// connection without an answer.
TEST_F(InstanceRequestServerTest, CodesThePipeDoesNotServeEndTheConnection)
{
    Run();
    const std::u16string account = OwnAccount();
    for (const std::uint32_t code : {32u, 1000u, 0u, 35u, 999u, 1015u, 2000u, 2003u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        m_Log->Clear();
        auto client = Connect(false);
        ASSERT_TRUE(client->SendRequest(code));
        std::string answer;
        EXPECT_FALSE(client->ReadMessage(answer));
        ASSERT_TRUE(m_Log->WaitFor(u"The client " + account + u" disconnected from the server."));
        const std::vector<RecordingLog::Line> lines = m_Log->Lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], (RecordingLog::Line{u"The client " + account + u" sent invalid data.", Severity::ERROR}));
    }
}

// A record that ends before it is whole is invalid data too, from an
// invisible client as well; only visible clients get the disconnection.
TEST_F(InstanceRequestServerTest, ARecordCutShortEndsTheConnection)
{
    Run();
    const std::u16string account = OwnAccount();
    m_Log->Clear();
    {
        // The connect record's flag is missing.
        RawInstanceClient client(PipeName());
        ASSERT_TRUE(client.Open());
        ASSERT_TRUE(client.SendMessage(""));
        EXPECT_TRUE(client.Closed());
    }
    ASSERT_TRUE(m_Log->WaitFor(u"The client " + account + u" sent invalid data."));
    {
        // The code is two bytes long.
        auto client = Connect(true);
        ASSERT_TRUE(client->SendMessage(std::string(2, '\3')));
        EXPECT_TRUE(client->Closed());
    }
    ASSERT_TRUE(m_Log->WaitFor(u"The client " + account + u" sent invalid data.", 2));
    EXPECT_EQ(m_Log->Lines().size(), 2u);
}

// A client that goes away between requests was lost, not finished.
TEST_F(InstanceRequestServerTest, AClientThatVanishesIsLoggedAsLost)
{
    Run();
    m_Log->Clear();
    auto client = Connect(false);
    Ask(*client, InstanceMessages::GetStates);
    client->Close();
    EXPECT_TRUE(m_Log->WaitFor(u"The client " + OwnAccount() + u" was unexpectedly disconnected from the server."));
    EXPECT_EQ(m_Log->Lines().back().Level, Severity::WARNING);
}

// A refused request is an answer: the connection goes on.
TEST_F(InstanceRequestServerTest, ANonAdministratorIsDeniedAndLoggedAndGoesOn)
{
    Run();
    m_Log->Clear();
    auto client = Connect(true, Tolvan::Testing::DeclaredUser(OTHER_UID));
    ExpectRefused(Ask(*client, InstanceMessages::GetStates), ACCESS_DENIED, Instance::RESULT_ACCESS_DENIED);
    EXPECT_EQ(m_Log->Lines(),
              (std::vector<RecordingLog::Line>{{NotAnAdministrator(AccountOf(OTHER_UID)), Severity::WARNING}}));
    EXPECT_FALSE(IsRefusedByACheck(Ask(*client, InstanceMessages::EnumCollections)));
    ExpectRefused(Ask(*client, InstanceMessages::GetStates), ACCESS_DENIED, Instance::RESULT_ACCESS_DENIED);
}

TEST_F(InstanceRequestServerTest, EveryAdministrationCodeRefusesOtherClients)
{
    Run();
    m_Log->Clear();
    auto client = Connect(true, Tolvan::Testing::DeclaredUser(OTHER_UID));
    std::size_t denied = 0;
    AskEveryCode(
        *client,
        [&](const CodeChecks& checks, const ResultDefaultCommand& result) {
            if (checks.Administrator) {
                ExpectRefused(result, ACCESS_DENIED, Instance::RESULT_ACCESS_DENIED);
                ++denied;
            } else {
                EXPECT_FALSE(IsRefusedByACheck(result));
            }
        },
        true);
    EXPECT_EQ(m_Log->Count(NotAnAdministrator(AccountOf(OTHER_UID))), denied);
}

// On a stopped instance the codes that need it started, or started and
// writable, are refused with the later check's message.
TEST_F(InstanceRequestServerTest, AStoppedInstanceRefusesWhatNeedsItStarted)
{
    InstanceTesting::Stop(Run());
    auto client = Connect(true);
    AskEveryCode(
        *client,
        [](const CodeChecks& checks, const ResultDefaultCommand& result) {
            if (checks.Writable)
                ExpectRefused(result, READ_ONLY, Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
            else if (checks.Started)
                ExpectRefused(result, NOT_STARTED, Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
            else
                EXPECT_FALSE(IsRefusedByACheck(result));
        },
        false);
}

// The checks of a refused request all run: the last refusal is the one the
// client reads.
TEST_F(InstanceRequestServerTest, TheLastFailingCheckIsTheAnswer)
{
    InstanceTesting::Stop(Run());
    m_Log->Clear();
    auto client = Connect(true, Tolvan::Testing::DeclaredUser(OTHER_UID));
    ExpectRefused(Ask(*client, InstanceMessages::RefreshSource), READ_ONLY, Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
    ExpectRefused(Ask(*client, InstanceMessages::RetrieveInformation), NOT_STARTED,
                  Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
    // The administrator check failed under the later ones, and said so.
    EXPECT_EQ(m_Log->Count(NotAnAdministrator(AccountOf(OTHER_UID))), 2u);
}

TEST_F(InstanceRequestServerTest, AReadOnlyInstanceRefusesWhatWrites)
{
    Run({{Tolvan::ConfigHelpers::READONLY_NAME, "true"}});
    auto client = Connect(true);
    AskEveryCode(
        *client,
        [](const CodeChecks& checks, const ResultDefaultCommand& result) {
            if (checks.Writable)
                ExpectRefused(result, READ_ONLY, Instance::RESULT_NOT_STARTED_OR_READ_ONLY);
            else
                EXPECT_FALSE(IsRefusedByACheck(result));
        },
        false);
}

// With queries disabled, administrators still query; nobody else does.
TEST_F(InstanceRequestServerTest, DisabledQueriesAreStillServedToAdministrators)
{
    Run({{Tolvan::ConfigHelpers::QUERIES_DISABLED_NAME, "true"}});
    auto administrator = Connect(true);
    auto other = Connect(true, Tolvan::Testing::DeclaredUser(OTHER_UID));
    for (const CodeChecks& checks : SERVED_CODES) {
        if (checks.Administrator)
            continue;
        SCOPED_TRACE(checks.Code);
        EXPECT_FALSE(IsRefusedByACheck(Ask(*administrator, checks.Code)));
        const ResultDefaultCommand result = Ask(*other, checks.Code);
        if (checks.QueriesEnabled && RefusalShowsInTheEnvelope(checks.Code))
            ExpectRefused(result, QUERIES_STOPPED, Instance::RESULT_QUERIES_DISABLED);
        else
            EXPECT_FALSE(IsRefusedByACheck(result));
    }
}

// Until the instance has its impersonators, a declared identity counts
// for nobody, even where the transport would honour it.
TEST_F(InstanceRequestServerTest, ADeclarationIsRefusedBeforeThereAreImpersonators)
{
    WriteConfig();
    Instance& instance = Make();
    VorskWindows::ServerNamedPipe::SetAuthorisedImpersonators({});
    for (const bool declares : {true, false}) {
        SCOPED_TRACE(declares);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        RawInstanceClient client(ends[1]);
        ServedConnection served(instance, ends[0]);
        ASSERT_TRUE(client.Open(declares ? Tolvan::Testing::DeclaredUser(OTHER_UID)
                                         : std::vector<Platform::SidBytes>{}));
        ASSERT_TRUE(client.SendConnect(true));
        // Code 1006 asks for no flag, and answers a refusal with nothing
        // parsed.
        Tolvan::RequestParseQuery request;
        request.Expression(u"alpha beta");
        Vorsk::ByteStreamBuf record;
        Vorsk::BinaryStream recordStream(record);
        recordStream << request;
        ASSERT_TRUE(client.SendRequest(InstanceMessages::ParsedQuery, record.Bytes()));
        std::string answer;
        ASSERT_TRUE(client.ReadMessage(answer));
        Vorsk::ByteStreamBuf answerBytes(answer);
        Vorsk::BinaryStream answerStream(answerBytes);
        Tolvan::ResultParseQuery parsed;
        answerStream >> parsed;
        EXPECT_EQ(parsed.MandatoryTerms(),
                  declares ? std::vector<std::u16string>{} : (std::vector<std::u16string>{u"alpha", u"beta"}));
        ASSERT_TRUE(client.SendMessage(RawInstanceClient::Bytes(InstanceMessages::END_OF_CONVERSATION)));
    }
}

// An answer larger than any socket buffer.
struct LargeResult : Tolvan::ResultDefaultCommand {
    std::string Payload = std::string(8u << 20, 'x');
};

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const LargeResult& result)
{
    stream << static_cast<const ResultDefaultCommand&>(result);
    stream.Write(result.Payload.data(), static_cast<std::uint32_t>(result.Payload.size()));
    return stream;
}

// A client that never reads its answer holds the connection, not the
// state lock: a configuration change can still take it.
TEST_F(InstanceRequestServerTest, AClientThatDoesNotReadItsAnswerDoesNotHoldTheStateLock)
{
    WriteConfig();
    Instance& instance = Make();
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    RawInstanceClient client(ends[1]);
    std::thread server([&instance, serverEnd = ends[0]] {
        Vorsk::SmartPtr<VorskWindows::ServerNamedPipe> pipe(new VorskWindows::ServerNamedPipe);
        try {
            pipe->Initialize(Vorsk::Handle(serverEnd));
            Tolvan::MessageReadingWindow window(*pipe);
            Vorsk::BinaryStream stream(window);
            std::uint32_t code = 0;
            stream >> code;
            InstanceTesting::ServeThroughFrame<LargeResult>(instance, *pipe, stream, code);
        } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
        }
    });
    ASSERT_TRUE(client.Open());
    ASSERT_TRUE(client.SendRequest(InstanceMessages::ParsedQuery));
    // The answer is on its way and stuck: nobody reads it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool free = false;
    while (!(free = InstanceTesting::StateLockIsFree(instance)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(free);
    std::string answer;
    EXPECT_TRUE(client.ReadMessage(answer));
    EXPECT_EQ(answer.size(), 7 + (8u << 20)); // the envelope without error, the payload
    client.Close();
    server.join();
}

} // namespace
