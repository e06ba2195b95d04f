// The pipe transport over real sockets: packet layouts, keep-alives,
// partial reads, shutdown during every kind of wait, busy servers, broken
// pipes, the identity block and who the caller is.

#include "PipeTestSupport.h"

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/PipeSocket.h>
#include <Platform/SecurityIdentifier.h>

#include <VorskNetworkHelper/VorskIP.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <VorskBase/VorskBinaryStream.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

namespace VorskWindows::Testing {

using namespace std::chrono_literals;

class NamedPipeTest : public PipeTest {
protected:
    // A server pipe connected to a raw client that has sent its handshake
    // and an identity block of the text "raw".
    struct Connected {
        Vorsk::SmartPtr<ServerNamedPipe> server;
        std::unique_ptr<RawPeer> client;
    };
    Connected Connect(VorskThread::EventSemaphore* shutdown = nullptr)
    {
        Connected connected{Vorsk::SmartPtr<ServerNamedPipe>(new ServerNamedPipe(shutdown)), nullptr};
        auto serving = std::async(std::launch::async, [&] { connected.server->Initialize(Name()); });
        connected.client = std::make_unique<RawPeer>(Name());
        connected.client->Handshake();
        connected.client->SendIdentity(u"raw");
        serving.get();
        return connected;
    }
};

TEST_F(NamedPipeTest, PacketLayouts)
{
    Connected pipe = Connect();
    EXPECT_EQ(pipe.server->GetClientIP(), u"raw");
    EXPECT_FALSE(pipe.server->IsImpersonating());
    EXPECT_EQ(pipe.server->GetImpersonatorIP(), u"raw");

    Vorsk::BinaryStream stream(*pipe.server);
    // Exactly one full payload goes when it fills; the end sends an empty
    // last packet.
    const std::string full(NamedPipe::PACKET_SIZE, 'a');
    stream.Write(full.data(), static_cast<std::uint32_t>(full.size()));
    pipe.server->EndMessage();
    EXPECT_EQ(Hex(pipe.client->Receive(8)), Hex(Header(32768, 0)));
    EXPECT_EQ(pipe.client->Receive(32768), full);
    EXPECT_EQ(Hex(pipe.client->Receive(8)), Hex(Header(0, 1)));
    // An empty message is one header; a flush of nothing sends nothing.
    pipe.server->Flush();
    pipe.server->EndMessage();
    EXPECT_EQ(Hex(pipe.client->Receive(8)), Hex(Vorsk::Testing::Bytes({0, 0, 0, 0, 1, 0, 0, 0})));
    // A flushed part goes as a packet of its own.
    stream.Write("ab", 2);
    pipe.server->Flush();
    stream.Write("c", 1);
    pipe.server->EndMessage();
    EXPECT_EQ(pipe.client->Receive(10), Header(2, 0) + "ab");
    EXPECT_EQ(pipe.client->Receive(9), Header(1, 1) + "c");
    EXPECT_TRUE(pipe.server->IsConnected());
    EXPECT_EQ(pipe.client->Receive(8), Header(NamedPipe::KEEP_ALIVE, 0));
}

TEST_F(NamedPipeTest, ReadsKeepAlivesPartialWritesAndPartialMessages)
{
    Connected pipe = Connect();
    const std::string keepAlive = Header(NamedPipe::KEEP_ALIVE, 0);
    pipe.client->Send(keepAlive + Header(3, 0) + "hel" + keepAlive + Header(2, 1) + "lo" + keepAlive);
    Vorsk::BinaryStream stream(*pipe.server);
    char text[8] = {};
    pipe.server->ReadMessage();
    stream.Read(text, 5);
    EXPECT_EQ(std::string(text, 5), "hello");
    EXPECT_TRUE(pipe.server->EndOfFile());
    pipe.server->EndMessage();

    // A packet that arrives a few bytes at a time.
    std::thread slow([&] {
        const std::string packet = Header(6, 1) + "abcdef";
        for (char c : packet) {
            pipe.client->Send(std::string(1, c));
            std::this_thread::sleep_for(2ms);
        }
    });
    stream.Read(text, 6);
    slow.join();
    EXPECT_EQ(std::string(text, 6), "abcdef");
    pipe.server->EndMessage();

    // A reader that leaves a message early drops the rest of it.
    pipe.client->Send(Header(4, 0) + "1234" + Header(4, 0) + "5678" + Header(1, 1) + "9" + Header(4, 1) + "next");
    stream.Read(text, 2);
    EXPECT_FALSE(pipe.server->EndOfFile());
    pipe.server->EndMessage();
    stream.Read(text, 4);
    EXPECT_EQ(std::string(text, 4), "next");
    pipe.server->EndMessage();

    // An empty message has no byte to read.
    pipe.client->Send(Header(0, 1));
    pipe.server->ReadMessage();
    EXPECT_THROW(stream.Read(text, 1), Vorsk::BinaryStreamGetEOFException);
    pipe.server->EndMessage();

    // A payload longer than a packet breaks the pipe.
    pipe.client->Send(Header(40000, 1));
    EXPECT_THROW(pipe.server->ReadMessage(), NamedPipe::BrokenPipeException);
    EXPECT_EQ(pipe.server->GetState(), NamedPipe::BROKEN);
}

TEST_F(NamedPipeTest, BrokenPipes)
{
    Connected pipe = Connect();
    pipe.client.reset();
    try {
        pipe.server->ReadMessage();
        ADD_FAILURE() << "no exception";
    } catch (const NamedPipe::BrokenPipeException& error) {
        EXPECT_EQ(error.WhatUtf8(), "Broken pipe");
    }
    // From now on: message 4, and no I/O.
    Vorsk::BinaryStream stream(*pipe.server);
    for (int step = 0; step < 4; ++step) {
        try {
            switch (step) {
            case 0: stream.Write("x", 1); break;
            case 1: pipe.server->EndMessage(); break;
            case 2: pipe.server->Flush(); break;
            default: pipe.server->Ping(); break;
            }
            ADD_FAILURE() << step;
        } catch (const NamedPipe::BrokenPipeException& error) {
            EXPECT_EQ(error.WhatUtf8(), "The other end of the pipe has disconnected.") << step;
        }
    }
    EXPECT_FALSE(pipe.server->IsConnected());

    // A wrong handshake word: an empty text.
    Vorsk::SmartPtr<ServerNamedPipe> server(new ServerNamedPipe);
    auto serving = std::async(std::launch::async, [&] { server->Initialize(Name()); });
    RawPeer wrong(Name());
    wrong.Send(Word(0x12345678));
    try {
        serving.get();
        ADD_FAILURE() << "no exception";
    } catch (const NamedPipe::BrokenPipeException& error) {
        EXPECT_TRUE(error.What().empty());
    }
}

// Another thread cuts a connection whose owner is stuck writing to a client
// that does not read; the owner's write fails, and so does every later one.
TEST_F(NamedPipeTest, DisconnectFromAnotherThreadEndsABlockedWrite)
{
    Connected pipe = Connect();
    Vorsk::BinaryStream stream(*pipe.server);
    auto writing = std::async(std::launch::async, [&] {
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 64; ++i)
            stream.Write(block.data(), static_cast<std::uint32_t>(block.size()));
    });
    // The write is stuck once the socket's buffers are full.
    EXPECT_EQ(writing.wait_for(200ms), std::future_status::timeout);
    pipe.server->Disconnect();
    ASSERT_EQ(writing.wait_for(20s), std::future_status::ready);
    EXPECT_THROW(writing.get(), NamedPipe::BrokenPipeException);
    EXPECT_FALSE(pipe.server->IsConnected());
    // The client sees the end of the connection.
    EXPECT_TRUE(pipe.client->Closed());
}

TEST_F(NamedPipeTest, ShutdownEndsEveryWait)
{
    VorskThread::EventSemaphore shutdown(true, false);
    const auto postSoon = [&shutdown] {
        return std::thread([&shutdown] {
            std::this_thread::sleep_for(50ms);
            shutdown.Post();
        });
    };
    {
        // Waiting for a client.
        std::thread post = postSoon();
        Vorsk::SmartPtr<ServerNamedPipe> server(new ServerNamedPipe(&shutdown));
        EXPECT_THROW(server->Initialize(Name()), NamedPipe::MustClosePipeException);
        post.join();
        shutdown.Reset();
    }
    {
        // Waiting for a message.
        Connected pipe = Connect(&shutdown);
        std::thread post = postSoon();
        EXPECT_THROW(pipe.server->ReadMessage(), NamedPipe::MustClosePipeException);
        post.join();
        EXPECT_THROW(pipe.server->Ping(), NamedPipe::BrokenPipeException);
        EXPECT_FALSE(pipe.server->IsConnected());
        shutdown.Reset();
    }
    {
        // Waiting to write to a client that does not read.
        Connected pipe = Connect(&shutdown);
        std::thread post = postSoon();
        Vorsk::BinaryStream stream(*pipe.server);
        const std::string block(1 << 20, 'x');
        const auto writeMuch = [&] {
            for (int i = 0; i < 64; ++i)
                stream.Write(block.data(), static_cast<std::uint32_t>(block.size()));
        };
        EXPECT_THROW(writeMuch(), NamedPipe::MustClosePipeException);
        post.join();
        shutdown.Reset();
    }
    {
        // Waiting for a busy server.
        Platform::PipeListener listener;
        ASSERT_EQ(listener.Open(Name(), 0600, 0), 0);
        RawPeer first(Name());
        std::thread post = postSoon();
        EXPECT_THROW(ClientNamedPipe pipe(Name(), ".", &shutdown), NamedPipe::MustClosePipeException);
        post.join();
    }
}

TEST_F(NamedPipeTest, BusyServersAreRetried)
{
    Platform::PipeListener listener;
    ASSERT_EQ(listener.Open(Name(), 0600, 0), 0);
    RawPeer first(Name());
    auto opening = std::async(std::launch::async, [&] { return Vorsk::SmartPtr<ClientNamedPipe>(new ClientNamedPipe(Name())); });
    EXPECT_EQ(opening.wait_for(300ms), std::future_status::timeout);
    int accepted = -1;
    ASSERT_EQ(listener.Accept(accepted), 0);
    const Vorsk::Handle owned(accepted);
    EXPECT_TRUE(opening.get());
}

TEST_F(NamedPipeTest, OpeningFailures)
{
    EXPECT_THROW(ClientNamedPipe pipe(Name()), NamedPipe::CannotOpenPipeException);
    try {
        ClientNamedPipe pipe(Name(), "fileserver");
        ADD_FAILURE() << "no exception";
    } catch (const NamedPipe::CannotOpenPipeException& error) {
        EXPECT_EQ(error.WhatUtf8(), "No route to host");
    }
}

TEST_F(NamedPipeTest, ClientTextsAndDeclaredIdentities)
{
    const std::u16string machineIP = VorskNetwork::IP::GetMyIP().ToWString();
    const auto exchange = [this](bool declare, const std::u16string& text) {
        Vorsk::SmartPtr<ServerNamedPipe> server(new ServerNamedPipe);
        auto serving = std::async(std::launch::async, [&] { server->Initialize(Name()); });
        Vorsk::SmartPtr<ClientNamedPipe> client = OpenClient(Name());
        client->Initialize(declare, text);
        serving.get();
        return server;
    };
    // No declaration, no text: the machine's address both ways.
    auto server = exchange(false, u"");
    EXPECT_EQ(server->GetClientIP(), machineIP);
    EXPECT_EQ(server->GetImpersonatorIP(), machineIP);
    ASSERT_FALSE(server->GetClientNetworkIDs().empty());
    // The caller's identities: its groups, then its user.
    const std::vector<VorskSecurity::NetworkID> caller = server->GetImpersonatorNetworkIDs();
    EXPECT_EQ(SidOf(caller.back()), Platform::UserSid(::geteuid()));
    EXPECT_EQ(SidOf(caller.front()), Platform::GroupSid(::getegid()));

    // Declarations count only once the authorised list is set.
    server = exchange(true, u"console");
    EXPECT_FALSE(server->IsImpersonating());
    EXPECT_EQ(server->GetClientIP(), u"console");
    ServerNamedPipe::SetAuthorisedImpersonators({});
    server = exchange(true, u"");
    EXPECT_TRUE(server->IsImpersonating());
    EXPECT_EQ(server->GetClientIP(), u"");
    EXPECT_EQ(server->GetImpersonatorIP(), machineIP);
    ASSERT_EQ(server->GetClientNetworkIDs().size(), caller.size());
    EXPECT_EQ(SidOf(server->GetClientNetworkIDs().back()), Platform::UserSid(::geteuid()));
    EXPECT_EQ(server->GetClientName(), server->GetImpersonatorName());
    server = exchange(true, u"search page");
    EXPECT_EQ(server->GetClientIP(), u"search page");
}

TEST_F(NamedPipeTest, IdentityBlocksAreChecked)
{
    // A block longer than 64 KiB drops the connection.
    {
        Vorsk::SmartPtr<ServerNamedPipe> server(new ServerNamedPipe);
        auto serving = std::async(std::launch::async, [&] { server->Initialize(Name()); });
        RawPeer client(Name());
        client.Handshake();
        client.Send(Word(ServerNamedPipe::MAX_IDENTITY_BLOCK + 1));
        EXPECT_THROW(serving.get(), NamedPipe::BrokenPipeException);
        EXPECT_TRUE(client.Closed());
    }
    // A block shorter than its fields.
    {
        Vorsk::SmartPtr<ServerNamedPipe> server(new ServerNamedPipe);
        auto serving = std::async(std::launch::async, [&] { server->Initialize(Name()); });
        RawPeer client(Name());
        client.Handshake();
        client.Send(Word(3) + std::string("\x05\x00\x41", 3));
        EXPECT_THROW(serving.get(), Vorsk::BinaryStreamGetEOFException);
    }
    // A client that stays silent past the time limit.
    {
        ServerNamedPipe::SetHandshakeTimeLimit(100);
        Vorsk::SmartPtr<ServerNamedPipe> server(new ServerNamedPipe);
        auto serving = std::async(std::launch::async, [&] { server->Initialize(Name()); });
        RawPeer client(Name());
        EXPECT_THROW(serving.get(), NamedPipe::BrokenPipeException);
    }
}

} // namespace VorskWindows::Testing

namespace VorskWindows::Testing {

// The read time limits: a message must begin within the idle limit
// (keep-alives do not count) and each of its packets come whole within the
// packet limit; a limit that passes breaks the pipe.
TEST_F(NamedPipeTest, ReadTimeLimitsEndSilentAndUnfinishedMessages)
{
    const auto timedOut = [](NamedPipe& pipe, const std::function<void()>& read) {
        const auto started = std::chrono::steady_clock::now();
        try {
            read();
            return std::string("read");
        } catch (const NamedPipe::BrokenPipeException& error) {
            const bool late = std::chrono::steady_clock::now() - started >= 200ms;
            return std::string(late ? "" : "early: ") + error.WhatUtf8() +
                   (pipe.GetState() == NamedPipe::BROKEN ? "" : " (not broken)");
        }
    };
    const std::string expired = std::strerror(ETIMEDOUT);
    {
        SCOPED_TRACE("no message, only keep-alives");
        Connected pipe = Connect();
        pipe.server->SetReadTimeLimits(200, 0);
        pipe.client->Send(Header(NamedPipe::KEEP_ALIVE, 0) + Header(NamedPipe::KEEP_ALIVE, 0));
        EXPECT_EQ(timedOut(*pipe.server, [&] { pipe.server->ReadMessage(); }), expired);
    }
    {
        SCOPED_TRACE("a message in time, then nothing");
        Connected pipe = Connect();
        pipe.server->SetReadTimeLimits(200, 200);
        pipe.client->Send(Header(2, 1) + "ab");
        Vorsk::BinaryStream stream(*pipe.server);
        char bytes[2];
        EXPECT_EQ(stream.Get(bytes, 2), 2u);
        pipe.server->EndMessage();
        EXPECT_EQ(std::string(bytes, 2), "ab");
        EXPECT_EQ(timedOut(*pipe.server, [&] { pipe.server->ReadMessage(); }), expired);
    }
    {
        SCOPED_TRACE("a message whose next packet never comes");
        Connected pipe = Connect();
        pipe.server->SetReadTimeLimits(0, 200);
        pipe.client->Send(Header(4, 0) + "abcd");
        Vorsk::BinaryStream stream(*pipe.server);
        char bytes[5];
        EXPECT_EQ(stream.Get(bytes, 4), 4u);
        EXPECT_EQ(timedOut(*pipe.server, [&] { stream.Get(bytes, 1); }), expired);
    }
    {
        SCOPED_TRACE("a packet cut short");
        Connected pipe = Connect();
        pipe.server->SetReadTimeLimits(5000, 200);
        pipe.client->Send(Header(8, 1) + "abc");
        EXPECT_EQ(timedOut(*pipe.server, [&] { pipe.server->ReadMessage(); }), expired);
    }
    {
        SCOPED_TRACE("no limits: a late message is read");
        Connected pipe = Connect();
        auto late = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(300ms);
            pipe.client->Send(Header(1, 1) + "z");
        });
        pipe.server->ReadMessage();
        late.get();
        Vorsk::BinaryStream stream(*pipe.server);
        char byte = 0;
        EXPECT_EQ(stream.Get(&byte, 1), 1u);
        EXPECT_EQ(byte, 'z');
    }
}

// A message's whole has its own limit: a client that sends a packet of a
// few bytes within each packet limit still breaks the pipe once the
// message limit from its first packet passes; a client that reads nothing
// breaks a write once the write limit passes.
TEST_F(NamedPipeTest, MessageAndWriteTimeLimitsEndDribbledMessagesAndUnreadAnswers)
{
    const std::string expired = std::strerror(ETIMEDOUT);
    {
        SCOPED_TRACE("packets within their limit, the message past its own");
        Connected pipe = Connect();
        pipe.server->SetReadTimeLimits(0, 2000);
        pipe.server->SetMessageTimeLimit(300);
        pipe.client->Send(Header(1, 0) + "a");
        std::atomic<bool> reading{true};
        // A packet of one byte every 50 ms, until the server gives up.
        auto dribbling = std::async(std::launch::async, [&] {
            while (reading.load()) {
                std::this_thread::sleep_for(50ms);
                pipe.client->Send(Header(1, 0) + "b");
            }
        });
        Vorsk::BinaryStream stream(*pipe.server);
        const auto started = std::chrono::steady_clock::now();
        std::string error = "read";
        try {
            char bytes[1000];
            stream.Get(bytes, sizeof bytes);
        } catch (const NamedPipe::BrokenPipeException& broken) {
            error = broken.WhatUtf8();
        }
        const auto took = std::chrono::steady_clock::now() - started;
        reading = false;
        dribbling.get();
        EXPECT_EQ(error, expired);
        // The packets kept coming: only the message's limit ends it.
        EXPECT_GE(took, 250ms);
        EXPECT_EQ(pipe.server->GetState(), NamedPipe::BROKEN);
    }
    {
        SCOPED_TRACE("a whole message in time, then the next one has its own limit");
        Connected pipe = Connect();
        pipe.server->SetReadTimeLimits(0, 2000);
        pipe.server->SetMessageTimeLimit(300);
        pipe.client->Send(Header(1, 0) + "a" + Header(1, 1) + "b");
        Vorsk::BinaryStream stream(*pipe.server);
        char bytes[2];
        EXPECT_EQ(stream.Get(bytes, 2), 2u);
        pipe.server->EndMessage();
        std::this_thread::sleep_for(400ms);
        pipe.client->Send(Header(1, 1) + "c");
        EXPECT_EQ(stream.Get(bytes, 1), 1u);
        EXPECT_EQ(bytes[0], 'c');
    }
    {
        SCOPED_TRACE("an answer the client does not read");
        Connected pipe = Connect();
        pipe.server->SetWriteTimeLimit(300);
        Vorsk::BinaryStream stream(*pipe.server);
        const auto started = std::chrono::steady_clock::now();
        std::string error = "written";
        try {
            const std::string block(1 << 20, 'x');
            for (int i = 0; i < 64; ++i)
                stream.Write(block.data(), static_cast<std::uint32_t>(block.size()));
        } catch (const NamedPipe::BrokenPipeException& broken) {
            error = broken.WhatUtf8();
        }
        EXPECT_EQ(error, expired);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
        EXPECT_FALSE(pipe.server->IsConnected());
    }
}

// A wait while connected ends with its event, or with the client's
// departure; bytes the client sends meanwhile end nothing and stay.
TEST_F(NamedPipeTest, AWaitWhileConnectedEndsWithItsEventOrTheClientsDeparture)
{
    {
        Connected pipe = Connect();
        VorskThread::EventSemaphore event(true, false);
        pipe.client->Send(Header(1, 1) + "q");
        auto posted = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(100ms);
            event.Post();
        });
        pipe.server->WaitWhileConnected(event);
        posted.get();
        Vorsk::BinaryStream stream(*pipe.server);
        char byte = 0;
        EXPECT_EQ(stream.Get(&byte, 1), 1u);
        EXPECT_EQ(byte, 'q');
    }
    {
        Connected pipe = Connect();
        VorskThread::EventSemaphore event(true, false);
        auto left = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(100ms);
            pipe.client.reset();
        });
        EXPECT_THROW(pipe.server->WaitWhileConnected(event), NamedPipe::BrokenPipeException);
        left.get();
        EXPECT_EQ(pipe.server->GetState(), NamedPipe::BROKEN);
    }
    {
        VorskThread::EventSemaphore shutdown(true, false);
        Connected pipe = Connect(&shutdown);
        VorskThread::EventSemaphore event(true, false);
        shutdown.Post();
        EXPECT_THROW(pipe.server->WaitWhileConnected(event), NamedPipe::MustClosePipeException);
    }
}

// A client refuses a runtime folder of another account, which anybody may
// have made and named, before it connects, and says whose it is.
TEST_F(NamedPipeTest, AClientSaysWhoseFolderItRefuses)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another account needs root";
    const std::string folder = Directory() + "/planted";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ::setenv("KYTO_RUNTIME_DIR", folder.c_str(), 1);
    try {
        ClientNamedPipe pipe(Name());
        ADD_FAILURE() << "the folder of another account was used";
    } catch (const NamedPipe::CannotOpenPipeException& error) {
        const std::string text = error.WhatUtf8();
        EXPECT_NE(text.find(folder), std::string::npos) << text;
        EXPECT_NE(text.find("uid 65534"), std::string::npos) << text;
        EXPECT_NE(text.find(Name()), std::string::npos) << text;
    }
}

} // namespace VorskWindows::Testing
