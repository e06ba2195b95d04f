// The connector and the conversation over real pipes, against a small
// instance stand-in that serves the connect record, 2002 and nothing else.

#include <InstanceHelper/CreateClientPipe.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThreadPool.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>

#include <Platform/PipeSocket.h>

#include <PipeTestSupport.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan {
namespace {

using VorskWindows::NamedPipe;
using VorskWindows::ServerNamedPipe;

// Listens before any client connects, accepts `connections` clients and
// holds each one's conversation on a thread of its own, as the instance's
// request server will: connect record, then codes until 2002; an unknown
// code closes the pipe.
class InstanceStandIn {
public:
    InstanceStandIn(const std::string& name, int connections)
    {
        EXPECT_EQ(m_Listener.Open(name, 0600), 0);
        m_Acceptor = std::thread([this, connections] {
            for (int served = 0; served < connections; ++served) {
                pollfd ready{m_Listener.Descriptor(), POLLIN, 0};
                if (::poll(&ready, 1, 10000) != 1)
                    return;
                int accepted = -1;
                if (m_Listener.Accept(accepted) != 0)
                    return;
                m_Conversations.emplace_back([this, accepted] { Converse(Vorsk::Handle(accepted)); });
            }
        });
    }
    ~InstanceStandIn() { Join(); }

    // Waits until every conversation has ended.
    void Join()
    {
        if (m_Acceptor.joinable())
            m_Acceptor.join();
        for (auto& conversation : m_Conversations)
            if (conversation.joinable())
                conversation.join();
    }

    std::atomic<int> completed{0};
    std::atomic<int> refused{0};
    std::atomic<bool> invisible{false};

private:
    void Converse(Vorsk::Handle connection)
    {
        try {
            Vorsk::SmartPtr<ServerNamedPipe> pipe(new ServerNamedPipe);
            pipe->Initialize(std::move(connection));
            MessageReadingWindow window(*pipe);
            Vorsk::BinaryStream stream(window);
            RequestConnect connect;
            stream >> connect;
            window.EndMessage();
            invisible = connect.GetInvisible();
            for (;;) {
                std::uint32_t code = 0;
                stream >> code;
                window.EndMessage();
                if (code == InstanceMessages::END_OF_CONVERSATION) {
                    ++completed;
                    return;
                }
                // Every other code is invalid here: the pipe closes.
                ++refused;
                return;
            }
        } catch (const Vorsk::BaseException&) {
        }
    }

    Platform::PipeListener m_Listener;
    std::thread m_Acceptor;
    std::vector<std::thread> m_Conversations;
};

class ConnectorTest : public VorskWindows::Testing::PipeTest {
protected:
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> Connect(VorskThread::EventSemaphore* stop = nullptr)
    {
        const std::string host = ".";
        const std::u16string text = u"connector test";
        CreateClientPipe connector(CreatePipePool(), Name(), host, false, text, stop);
        return connector.GetClientPipe();
    }

    static void SendConnect(VorskWindows::ClientNamedPipe& pipe, bool invisible)
    {
        Vorsk::BinaryStream stream(pipe);
        RequestConnect connect;
        connect.SetInvisible(invisible);
        stream << connect;
        pipe.EndMessage();
    }

    static void SendCode(VorskWindows::ClientNamedPipe& pipe, std::uint32_t code)
    {
        Vorsk::BinaryStream stream(pipe);
        stream << code;
        pipe.EndMessage();
    }
};

TEST_F(ConnectorTest, ConnectRecordThenEndIsACompleteConversation)
{
    InstanceStandIn instance(Name(), 1);
    const auto pipe = Connect();
    ASSERT_TRUE(pipe);
    SendConnect(*pipe, true);
    SendCode(*pipe, InstanceMessages::END_OF_CONVERSATION);
    instance.Join();
    EXPECT_EQ(instance.completed, 1);
    EXPECT_EQ(instance.refused, 0);
    EXPECT_TRUE(instance.invisible);
}

TEST_F(ConnectorTest, UnknownCodeClosesThePipe)
{
    InstanceStandIn instance(Name(), 1);
    const auto pipe = Connect();
    SendConnect(*pipe, false);
    SendCode(*pipe, InstanceMessages::FirstTimeSetup);
    Vorsk::BinaryStream stream(*pipe);
    ResultDefaultCommand result;
    EXPECT_THROW(stream >> result, NamedPipe::BrokenPipeException);
    instance.Join();
    EXPECT_EQ(instance.refused, 1);
    EXPECT_FALSE(instance.invisible);
}

TEST_F(ConnectorTest, NoServerFailsOnTheCallingThread)
{
    const auto caller = std::this_thread::get_id();
    try {
        Connect();
        ADD_FAILURE() << "no exception";
    } catch (const NamedPipe::CannotOpenPipeException&) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
    }
    // Another host is refused by the transport, through the connector too.
    const std::string host = "fileserver.example";
    const std::u16string text;
    EXPECT_THROW(CreateClientPipe(CreatePipePool(), Name(), host, true, text), NamedPipe::CannotOpenPipeException);
}

TEST_F(ConnectorTest, StopEventEndsTheWaitForABusyServer)
{
    Platform::PipeListener listener;
    ASSERT_EQ(listener.Open(Name(), 0600, 0), 0);
    VorskWindows::Testing::RawPeer first(Name());
    VorskThread::EventSemaphore stop;
    auto opening = std::async(std::launch::async, [&] { Connect(&stop); });
    EXPECT_EQ(opening.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    stop.Post();
    EXPECT_THROW(opening.get(), NamedPipe::MustClosePipeException);
}

TEST_F(ConnectorTest, ThreeConnectorsAtOnceShareTheTwoThreadPool)
{
    InstanceStandIn instance(Name(), 3);
    std::vector<std::future<void>> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(std::async(std::launch::async, [&] {
            const auto pipe = Connect();
            SendConnect(*pipe, true);
            SendCode(*pipe, InstanceMessages::END_OF_CONVERSATION);
        }));
    for (auto& client : clients)
        EXPECT_NO_THROW(client.get());
    instance.Join();
    EXPECT_EQ(instance.completed, 3);
    EXPECT_EQ(CreatePipePool().ParallelThreads(), 2u);
}

} // namespace
} // namespace Tolvan
