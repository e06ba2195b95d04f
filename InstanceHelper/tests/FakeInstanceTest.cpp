// The fake instance of the client tests (tests/support/FakeInstance.h): its
// pipes and sessions, the requests it records with their real records, its
// default, scripted and streamed answers, and breaking and stopping.

#include "FakeInstance.h"
#include "FakeMonitorRecords.h"

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/RequestFirstTimeSetup.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace Tolvan::Testing {
namespace {

using VorskWindows::ClientNamedPipe;
using VorskWindows::NamedPipe;

// A client of the fake: the instance pipe with its connect record, or the
// setup pipe.
class Client {
public:
    explicit Client(const std::string& instance, bool invisible = false, FakePipe pipe = FakePipe::INSTANCE)
    {
        const std::string name =
            (pipe == FakePipe::INSTANCE ? InstanceMessages::NAMED_PIPE_NAME
                                        : InstanceMessages::FIRST_TIME_SETUP_NAMED_PIPE_NAME) +
            instance;
        m_Pipe = new ClientNamedPipe(name);
        m_Pipe->Initialize(false, u"fake test");
        if (pipe == FakePipe::INSTANCE) {
            RequestConnect connect;
            connect.SetInvisible(invisible);
            Vorsk::BinaryStream stream(*m_Pipe);
            stream << connect;
            m_Pipe->EndMessage();
        }
    }
    template <class Result = ResultDefaultCommand, class Request = RequestEmptyParameters>
    Result Ask(std::uint32_t code, const Request& request = Request())
    {
        Send(code, request);
        return Read<Result>();
    }
    template <class Request>
    void Send(std::uint32_t code, const Request& request)
    {
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << code << request;
        m_Pipe->EndMessage();
    }
    template <class Result>
    Result Read()
    {
        Vorsk::BinaryStream stream(*m_Pipe);
        Result result;
        stream >> result;
        m_Pipe->EndMessage();
        return result;
    }
    void End()
    {
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << static_cast<std::uint32_t>(InstanceMessages::END_OF_CONVERSATION);
        m_Pipe->EndMessage();
    }
    ClientNamedPipe& Pipe() { return *m_Pipe; }

private:
    Vorsk::SmartPtr<ClientNamedPipe> m_Pipe;
};

std::string ErrorOf(const ResultDefaultCommand& result)
{
    std::u16string text;
    return result.GetError(text) ? Vorsk::Testing::Utf8(text) : "no error";
}

TEST(FakeInstance, KeepsAPrivateRuntimeDirectoryForItsLife)
{
    if (std::getenv("KYTO_RUNTIME_DIR") != nullptr)
        GTEST_SKIP() << "KYTO_RUNTIME_DIR is set";
    std::string directory;
    {
        FakeInstance fake;
        ASSERT_NE(std::getenv("KYTO_RUNTIME_DIR"), nullptr);
        directory = std::getenv("KYTO_RUNTIME_DIR");
        EXPECT_TRUE(std::filesystem::is_directory(directory));
        // A second fake in the same life shares it.
        FakeInstance other(FakeInstance::Options::Serving("Other"));
        EXPECT_EQ(std::string(std::getenv("KYTO_RUNTIME_DIR")), directory);
    }
    EXPECT_EQ(std::getenv("KYTO_RUNTIME_DIR"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(directory));
}

TEST(FakeInstance, RecordsSessionsAndRequestsWithTheirRecords)
{
    FakeInstance fake;
    {
        Client client(fake.Name(), true);
        RequestRefreshSource refresh;
        refresh.SourceID(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1");
        refresh.ForceRefresh(true);
        EXPECT_EQ(ErrorOf(client.Ask(InstanceMessages::RefreshSource, refresh)), "no error");
        const auto state = client.Ask<ResultGetState>(InstanceMessages::GetStates);
        EXPECT_EQ(ErrorOf(state), "no error");
        client.End();
        ASSERT_TRUE(fake.WaitForRequests(3));
        const std::vector<FakeRequest> requests = fake.Requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].code, 6u);
        EXPECT_TRUE(requests[0].decoded);
        EXPECT_EQ(requests[0].bytes, Vorsk::Testing::Encode(refresh));
        EXPECT_EQ(requests[0].Record<RequestRefreshSource>().SourceID(), refresh.SourceID());
        EXPECT_TRUE(requests[0].Record<RequestRefreshSource>().ForceRefresh());
        EXPECT_EQ(requests[0].Decode<RequestRefreshSource>().SourceID(), refresh.SourceID());
        EXPECT_EQ(requests[1].code, 14u);
        EXPECT_EQ(requests[1].bytes, "");
        EXPECT_EQ(requests[2].code, 2002u);
        EXPECT_EQ(requests[0].session, 1u);
        EXPECT_EQ(requests[2].session, 1u);
    }
    ASSERT_TRUE(fake.WaitForSessionsEnded());
    Client second(fake.Name());
    ASSERT_TRUE(fake.WaitForSessions(2));
    const std::vector<FakeSession> sessions = fake.Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(sessions[0].connected && sessions[0].invisible && sessions[0].ended);
    EXPECT_EQ(sessions[0].clientText, u"fake test");
    EXPECT_TRUE(sessions[1].connected && !sessions[1].invisible && !sessions[1].ended);
    EXPECT_EQ(fake.MalformedCount(), 0u);
}

// Codes 3 and 4 answer from an instance configuration over the real
// definitions.
TEST(FakeInstance, AnswersSectionsFromItsConfiguration)
{
    FakeInstance fake;
    fake.WithConfig([](VorskConfig::XMLConfig& config) {
        *config.GetSection(u"/Kyto/Global")->GetValue(u"LogFilesPath") = u"/srv/logs/";
    });
    Client client(fake.Name());
    RequestRetrieveConfigSection root;
    root.SetSection(u"/");
    auto result = client.Ask<ResultRetrieveConfigSection>(InstanceMessages::RetrieveConfigSection, root);
    ASSERT_EQ(ErrorOf(result), "no error");
    EXPECT_EQ(result.Section()->UniqueID(), u"Kyto");
    EXPECT_TRUE(result.Section()->SectionExists(u"Global"));
    EXPECT_TRUE(result.Section()->SectionExists(u"PhysicalIndexes"));

    RequestRetrieveConfigSection global;
    global.SetSection(u"/Kyto/Global");
    result = client.Ask<ResultRetrieveConfigSection>(InstanceMessages::RetrieveConfigSection, global);
    ASSERT_EQ(ErrorOf(result), "no error");
    // A file path's rule drops the final "/".
    EXPECT_EQ(result.Section()->GetConstValue(u"LogFilesPath")->WSValue(), u"/srv/logs");
    // The definitions' rules travel with the values.
    ASSERT_TRUE(result.Section()->ValueExists(u"MaximumResults", true));

    RequestRetrieveConfigSection missing;
    missing.SetSection(u"/Kyto/Nowhere");
    result = client.Ask<ResultRetrieveConfigSection>(InstanceMessages::RetrieveConfigSection, missing);
    EXPECT_NE(ErrorOf(result).find("Nowhere"), std::string::npos) << ErrorOf(result);
    EXPECT_EQ(static_cast<std::uint32_t>(result.GetCode()), 0x80004005u);

    // The defaults of the physical indexes: the definitions' default
    // instance, with its whole tree.
    RequestRetrieveDefaultsAndInstances defaults;
    fake.WithConfig([&](VorskConfig::XMLConfig& config) {
        defaults.SetSection(config.GetSection(u"/Kyto/PhysicalIndexes")->DefaultPath());
    });
    result = client.Ask<ResultRetrieveConfigSection>(InstanceMessages::RetrieveDefaultsAndInstances, defaults);
    ASSERT_EQ(ErrorOf(result), "no error") << Vorsk::Testing::Utf8(defaults.GetSection());
    EXPECT_TRUE(result.IsRecursive());
    std::vector<std::u16string> children;
    result.Section()->EnumSections(children, u"PhysicalIndex");
    ASSERT_EQ(children.size(), 1u) << Vorsk::Testing::Utf8(defaults.GetSection());
    const auto main = result.Section()->GetConstSection(children[0]);
    EXPECT_EQ(main->GetConstValue(u"Name")->WSValue(), u"Main");
    EXPECT_TRUE(main->GetConstSection(u"Mirrors")->SectionExists(u"1"));
    ASSERT_TRUE(fake.WaitForRequests(4));
    EXPECT_EQ(fake.Requests()[3].Record<RequestRetrieveDefaultsAndInstances>().GetSection(), defaults.GetSection());
}

TEST(FakeInstance, AnswersFromItsScript)
{
    FakeInstance fake;
    ResultGetState running;
    running.State(ResultGetState::ReadOnly);
    fake.Answer(InstanceMessages::GetStates, FakeInstance::Result(running));
    ResultGetState once;
    once.State(ResultGetState::OtherState);
    fake.AnswerOnce(InstanceMessages::GetStates, FakeInstance::Result(once));
    fake.AnswerOnce(InstanceMessages::GetStates, FakeInstance::Error(u"refused", static_cast<std::int32_t>(0x80040216)));
    fake.Answer(InstanceMessages::RefreshLinksRanking, [](FakeReply& reply) {
        ResultDefaultCommand result;
        result.SetCode(static_cast<std::int32_t>(reply.Request().session));
        reply.Send(result);
    });
    Client client(fake.Name());
    EXPECT_EQ(client.Ask<ResultGetState>(InstanceMessages::GetStates).State(), 4u);
    const auto refused = client.Ask<ResultGetState>(InstanceMessages::GetStates);
    EXPECT_EQ(ErrorOf(refused), "refused");
    EXPECT_EQ(static_cast<std::uint32_t>(refused.GetCode()), 0x80040216u);
    EXPECT_EQ(client.Ask<ResultGetState>(InstanceMessages::GetStates).State(), 2u);
    EXPECT_EQ(client.Ask<ResultGetState>(InstanceMessages::GetStates).State(), 2u);
    EXPECT_EQ(client.Ask(InstanceMessages::RefreshLinksRanking).GetCode(), 1);
    fake.ForgetAnswers(InstanceMessages::GetStates);
    EXPECT_EQ(client.Ask<ResultGetState>(InstanceMessages::GetStates).State(), ResultGetState().State());
    // Code 5 answers "none" by default.
    RequestChangeConfig change;
    EXPECT_EQ(client.Ask<ResultChangeConfig>(InstanceMessages::ChangeConfig, change).GetChangeType(),
              ResultChangeConfig::None);
}

TEST(FakeInstance, ServesTheSetupPipe)
{
    FakeInstance fake(FakeInstance::Options::Serving("Waiting", false, true));
    EXPECT_THROW(Client(fake.Name()), NamedPipe::CannotOpenPipeException);
    Client setup(fake.Name(), false, FakePipe::SETUP);
    RequestFirstTimeSetup request;
    request.SetIndexFilesPath(u"/i");
    request.SetConfigFilesPath(u"/c");
    EXPECT_EQ(ErrorOf(setup.Ask(InstanceMessages::FirstTimeSetup, request)), "no error");
    fake.AnswerOnce(InstanceMessages::FirstTimeSetup, FakeInstance::Error(u"no room"), FakePipe::SETUP);
    EXPECT_EQ(ErrorOf(setup.Ask(InstanceMessages::FirstTimeSetup, request)), "no room");
    ASSERT_TRUE(fake.WaitForRequests(2));
    const FakeRequest first = fake.Requests()[0];
    EXPECT_EQ(first.pipe, FakePipe::SETUP);
    EXPECT_EQ(first.Record<RequestFirstTimeSetup>().GetIndexFilesPath(), u"/i");
    EXPECT_EQ(first.Record<RequestFirstTimeSetup>().GetConfigFilesPath(), u"/c");
    EXPECT_EQ(fake.Sessions()[0].pipe, FakePipe::SETUP);
}

TEST(FakeInstance, BreaksAndStopsOnDemand)
{
    FakeInstance fake;
    Client first(fake.Name());
    Client second(fake.Name());
    fake.BreakOn(InstanceMessages::FlushAllDocuments);
    EXPECT_THROW(first.Ask(InstanceMessages::FlushAllDocuments), NamedPipe::NamedPipeException);
    // Only that session: the next one answers.
    EXPECT_EQ(ErrorOf(second.Ask(InstanceMessages::FlushAllDocuments)), "no error");
    fake.Answer(InstanceMessages::Shutdown, FakeInstance::BreakPipe());
    EXPECT_THROW(second.Ask(InstanceMessages::Shutdown), NamedPipe::NamedPipeException);

    Client third(fake.Name());
    ASSERT_TRUE(fake.WaitForSessions(3));
    fake.BreakSessions();
    EXPECT_THROW(third.Ask(InstanceMessages::GetStates), NamedPipe::NamedPipeException);

    Client fourth(fake.Name());
    ASSERT_TRUE(fake.WaitForSessions(4));
    fake.Stop();
    EXPECT_TRUE(fake.Stopped());
    EXPECT_THROW(fourth.Ask(InstanceMessages::GetStates), NamedPipe::NamedPipeException);
    EXPECT_THROW(Client(fake.Name()), NamedPipe::CannotOpenPipeException);
    EXPECT_TRUE(fake.WaitForSessionsEnded());
}

// Code 13's answer goes on: the stream of pushed messages.
TEST(FakeInstance, StreamsPushedMessages)
{
    FakeInstance fake;
    fake.PushStream([](Vorsk::BinaryStream& stream) { stream << std::u16string(u"first"); });
    Client monitor(fake.Name());
    EXPECT_EQ(ErrorOf(monitor.Ask(InstanceMessages::MonitorInstance)), "no error");
    const auto read = [&] {
        Vorsk::BinaryStream stream(monitor.Pipe());
        std::u16string text;
        stream >> text;
        monitor.Pipe().EndMessage();
        return text;
    };
    EXPECT_EQ(read(), u"first");
    fake.PushStream([](Vorsk::BinaryStream& stream) { stream << std::u16string(u"second"); });
    fake.PushStream([](Vorsk::BinaryStream& stream) { stream << std::u16string(u"third"); });
    EXPECT_EQ(read(), u"second");
    EXPECT_EQ(read(), u"third");
    fake.Stop();
    EXPECT_TRUE(fake.WaitForSessionsEnded());
}

// The stream's controls: raw bytes, a cut after what came before it, a new
// stream for later sessions, and the count of what went out; the records
// written in the instance's wire form.
TEST(FakeInstance, StreamsRecordsCutsAndNewStreams)
{
    FakeInstance fake;
    fake.PushStream([](Vorsk::BinaryStream& stream) {
        FakeMonitorRecords(stream)
            .New(1, FakeLogEntry{u"Refresh", 1, {{u"uri", u"file:///a"}}})
            .Progress(1, 0.5)
            .Severity(1, 3)
            .Known(1, FakeMonitorRecords::CLOSED)
            .End();
    });
    fake.PushStreamBytes(std::string("\x01\x01", 2));
    fake.PushStreamBreak();
    Client first(fake.Name());
    EXPECT_EQ(ErrorOf(first.Ask(InstanceMessages::MonitorInstance)), "no error");
    {
        Vorsk::BinaryStream stream(first.Pipe());
        std::uint8_t has = 0, known = 9;
        stream >> has >> known;
        EXPECT_EQ(has, 1);
        EXPECT_EQ(known, 0);
        Vorsk::SmartPtr<Vorsk::LogEntry> entry(new Vorsk::LogEntry());
        stream >> *entry;
        EXPECT_EQ(entry->GetComment(), u"Refresh");
        EXPECT_EQ(entry->GetField(u"uri"), u"file:///a");
        EXPECT_EQ(entry->GetSeverity(), Vorsk::LogEntryCallInterface::IMPORTANT);
        std::uint32_t id = 0, type = 9, kind = 0, severity = 0;
        double progress = 0;
        stream >> id >> type;
        EXPECT_EQ(id, 1u);
        EXPECT_EQ(type, 0u);
        stream >> has >> known >> id >> type >> kind >> progress;
        EXPECT_EQ(known, 1);
        EXPECT_EQ(kind, 5u);
        EXPECT_EQ(progress, 0.5);
        stream >> has >> known >> id >> type >> kind >> severity;
        EXPECT_EQ(kind, 2u);
        EXPECT_EQ(severity, 3u);
        stream >> has >> known >> id >> type >> has;
        EXPECT_EQ(type, 1u);
        EXPECT_EQ(has, 0);
        EXPECT_TRUE(first.Pipe().EndOfFile());
        first.Pipe().EndMessage();
        char bytes[2];
        EXPECT_EQ(first.Pipe().Get(bytes, 2), 2u);
        first.Pipe().EndMessage();
        // The cut.
        EXPECT_THROW(first.Pipe().ReadMessage(), NamedPipe::BrokenPipeException);
    }
    EXPECT_TRUE(fake.WaitForStreamed(3));
    EXPECT_EQ(fake.StreamedCount(), 3u);

    // A session after NewStream starts with what comes after it.
    fake.NewStream();
    fake.PushStream([](Vorsk::BinaryStream& stream) { stream << std::u16string(u"fresh"); });
    Client second(fake.Name());
    EXPECT_EQ(ErrorOf(second.Ask(InstanceMessages::MonitorInstance)), "no error");
    Vorsk::BinaryStream stream(second.Pipe());
    std::u16string text;
    stream >> text;
    EXPECT_EQ(text, u"fresh");
    second.Pipe().EndMessage();
    fake.Stop();
}

// Messages that no record reads whole: what two exchanges interleaved on
// one pipe would look like.
TEST(FakeInstance, CountsMalformedRecords)
{
    FakeInstance fake;
    Client client(fake.Name());
    RequestRetrieveConfigSection request;
    request.SetSection(u"/Kyto/Global");
    Vorsk::BinaryStream stream(client.Pipe());
    stream << static_cast<std::uint32_t>(InstanceMessages::RetrieveConfigSection) << request
           << static_cast<std::uint32_t>(7);
    client.Pipe().EndMessage();
    client.Read<ResultRetrieveConfigSection>();
    ASSERT_TRUE(fake.WaitForRequests(1));
    EXPECT_EQ(fake.MalformedCount(), 1u);
    EXPECT_FALSE(fake.Requests()[0].decoded);
    fake.ClearRequests();
    EXPECT_EQ(fake.RequestCount(), 0u);
    EXPECT_EQ(fake.MalformedCount(), 0u);
}

} // namespace
} // namespace Tolvan::Testing
