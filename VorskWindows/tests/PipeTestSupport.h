#pragma once
// Helpers of the pipe tests: a private runtime directory (open to every
// account, for clients run under other accounts), pipe names, and a raw
// peer that speaks bytes to a pipe.

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskSecurity/VorskNetworkID.h>

#include <Platform/PipeSocket.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskHandle.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace VorskWindows::Testing {

inline std::string Word(std::uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

inline std::string Header(std::uint32_t length, std::uint32_t last)
{
    return Word(length) + Word(last);
}

inline std::string Hex(const std::string& bytes)
{
    return Vorsk::Testing::Hex(bytes.size() > 64 ? bytes.substr(0, 64) : bytes);
}

inline std::vector<std::uint8_t> SidOf(const VorskSecurity::NetworkID& identity)
{
    const auto& identifier = identity.GetSIDSP();
    return std::vector<std::uint8_t>(identifier->GetBuffer(), identifier->GetBuffer() + identifier->GetSize());
}

// A client that speaks bytes.
class RawPeer {
public:
    explicit RawPeer(const std::string& name)
    {
        // The server may still be on its way to listening.
        for (int attempt = 0; attempt < 400; ++attempt) {
            int connection = -1;
            const int error = Platform::ConnectPipe(name, connection);
            if (error == 0) {
                m_Socket = connection;
                return;
            }
            if (error != ENOENT && error != ECONNREFUSED)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "cannot connect to " << name;
    }

    void Send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(m_Socket.Ref(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count > 0) {
                sent += static_cast<std::size_t>(count);
            } else if (count < 0 && errno == EAGAIN) {
                pollfd wait{m_Socket.Ref(), POLLOUT, 0};
                ::poll(&wait, 1, 1000);
            } else {
                ADD_FAILURE() << "send failed";
                return;
            }
        }
    }

    // `count` bytes, fewer when the peer closes or 5 s pass.
    std::string Receive(std::size_t count)
    {
        std::string bytes;
        while (bytes.size() < count) {
            pollfd wait{m_Socket.Ref(), POLLIN, 0};
            if (::poll(&wait, 1, 5000) != 1)
                break;
            char buffer[65536];
            const ssize_t got = ::recv(m_Socket.Ref(), buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    // Whether the peer closes the connection within 5 s (bytes before the
    // end are skipped).
    bool Closed()
    {
        for (;;) {
            pollfd wait{m_Socket.Ref(), POLLIN, 0};
            if (::poll(&wait, 1, 5000) != 1)
                return false;
            char buffer[4096];
            const ssize_t got = ::recv(m_Socket.Ref(), buffer, sizeof buffer, 0);
            if (got <= 0)
                return true;
        }
    }

    void Handshake()
    {
        Send(Word(NamedPipe::HANDSHAKE_WORD));
        EXPECT_EQ(Receive(4), Word(NamedPipe::HANDSHAKE_WORD));
    }

    // An identity block that declares nothing.
    void SendIdentity(const std::u16string& text)
    {
        Vorsk::ByteStreamBuf block;
        Vorsk::BinaryStream stream(block);
        stream << text << false;
        Send(Word(static_cast<std::uint32_t>(block.Bytes().size())) + block.Bytes());
    }

private:
    Vorsk::Handle m_Socket;
};

// A client of a server that may still be on its way to listening.
inline Vorsk::SmartPtr<ClientNamedPipe> OpenClient(const std::string& name)
{
    for (int attempt = 0;; ++attempt) {
        try {
            return Vorsk::SmartPtr<ClientNamedPipe>(new ClientNamedPipe(name));
        } catch (const NamedPipe::CannotOpenPipeException&) {
            if (attempt == 400)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// A client whose connection is made by a thread acting as `uid` and `gid`
// with no supplementary group, as the kernel then names the caller (root
// only). The ids are the thread's alone, and the thread ends once it has
// connected: raw calls, since the C library's change every thread's ids.
inline Vorsk::SmartPtr<ClientNamedPipe> OpenClientAs(const std::string& name, std::uint32_t uid, std::uint32_t gid)
{
    Vorsk::SmartPtr<ClientNamedPipe> pipe;
    std::string failure;
    std::thread([&] {
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, -1, gid, -1) != 0 ||
            ::syscall(SYS_setresuid, -1, uid, -1) != 0) {
            failure = std::string("cannot act as uid ") + std::to_string(uid) + ": " + std::strerror(errno);
            return;
        }
        try {
            pipe = OpenClient(name);
        } catch (const Vorsk::BaseException& error) {
            failure = error.WhatUtf8();
        }
    }).join();
    if (!pipe)
        ADD_FAILURE() << failure;
    return pipe;
}

class PipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kyto-pipes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Directory = pattern;
        ::chmod(m_Directory.c_str(), 0755);
        ::setenv("KYTO_RUNTIME_DIR", m_Directory.c_str(), 1);
        m_Name = std::string("Test Pipe ") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override
    {
        ServerNamedPipe::ResetAuthorisedImpersonators();
        ServerNamedPipe::SetHandshakeTimeLimit(ServerNamedPipe::DEFAULT_HANDSHAKE_TIME_LIMIT);
        ::unsetenv("KYTO_RUNTIME_DIR");
        std::system(("rm -rf '" + m_Directory + "'").c_str());
    }

    const std::string& Name() const { return m_Name; }
    const std::string& Directory() const { return m_Directory; }

private:
    std::string m_Directory;
    std::string m_Name;
};

} // namespace VorskWindows::Testing
