#pragma once
// A client of the instance pipe that speaks the bytes itself: the
// handshake word, an identity block that may declare any identities, and
// the packets of each message. The tests use it to be any client, a
// well-behaved one or not; the test client program runs it under other
// accounts. No GoogleTest here: failures are return values.

#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskWindows/VorskNTNetwork.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskHandle.h>

#include <Platform/PipeSocket.h>
#include <Platform/SecurityIdentifier.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan::Testing {

class RawInstanceClient {
public:
    // Wide enough for the default form of every request record: strings
    // and lists read as empty, numbers and flags as 0.
    static constexpr std::size_t DEFAULT_RECORD_SIZE = 1024;
    // Generous, for loaded machines; a healthy exchange takes milliseconds.
    static constexpr int WAIT_MS = 20000;

    // Connects to the pipe `name`, retrying while the server comes up.
    explicit RawInstanceClient(const std::string& name)
    {
        for (int attempt = 0; attempt < 2000; ++attempt) {
            int connection = -1;
            const int error = Platform::ConnectPipe(name, connection);
            if (error == 0) {
                m_Socket = connection;
                return;
            }
            if (error != ENOENT && error != ECONNREFUSED)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Over a connected socket, which the client then owns.
    explicit RawInstanceClient(int socket) : m_Socket(socket) {}

    bool Connected() const { return m_Socket.IsValid(); }

    // The handshake word both ways, then the identity block. With
    // `declared` (a user's SID, then its groups'), the block declares those
    // identities.
    bool Open(const std::vector<Platform::SidBytes>& declared = {}, const std::u16string& text = u"instance test")
    {
        const std::uint32_t word = VorskWindows::NamedPipe::HANDSHAKE_WORD;
        if (!Send(Bytes(word)))
            return false;
        std::string answer;
        if (!Receive(4, answer) || answer != Bytes(word))
            return false;
        Vorsk::ByteStreamBuf block;
        Vorsk::BinaryStream stream(block);
        stream << text << !declared.empty();
        if (!declared.empty()) {
            const std::u16string& computer = VorskWindows::NTNetwork::GetLocalComputerName();
            stream << Identity(declared.front(), computer) << static_cast<std::uint32_t>(declared.size() - 1);
            for (std::size_t i = 1; i < declared.size(); ++i)
                stream << Identity(declared[i], computer);
            stream << text;
        }
        return Send(Bytes(static_cast<std::uint32_t>(block.Bytes().size())) + block.Bytes());
    }

    // One message, cut into packets; the last packet carries the flag.
    bool SendMessage(const std::string& payload)
    {
        const std::size_t packet = VorskWindows::NamedPipe::PACKET_SIZE;
        std::size_t offset = 0;
        do {
            const std::size_t length = std::min(packet, payload.size() - offset);
            const bool last = offset + length == payload.size();
            const std::string header = Bytes(static_cast<std::uint32_t>(length)) + Bytes(last ? 1u : 0u);
            if (!Send(header + payload.substr(offset, length)))
                return false;
            offset += length;
        } while (offset < payload.size());
        return true;
    }

    // One message of `size` bytes that `fill` writes packet by packet
    // (`fill(offset, packet)`, the packet sized already), so that a large
    // message is never held whole, and a sender may take its time.
    bool SendMessageFrom(std::uint64_t size, const std::function<void(std::uint64_t, std::string&)>& fill)
    {
        const std::size_t packetSize = VorskWindows::NamedPipe::PACKET_SIZE;
        std::uint64_t offset = 0;
        std::string packet;
        do {
            const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(packetSize, size - offset));
            packet.assign(length, '\0');
            fill(offset, packet);
            const bool last = offset + length == size;
            if (!Send(Bytes(static_cast<std::uint32_t>(length)) + Bytes(last ? 1u : 0u) + packet))
                return false;
            offset += length;
        } while (offset < size);
        return true;
    }

    bool SendConnect(bool invisible) { return SendMessage(std::string(1, invisible ? '\1' : '\0')); }

    // A request code followed by its record, in one message.
    bool SendRequest(std::uint32_t code, const std::string& record = std::string(DEFAULT_RECORD_SIZE, '\0'))
    {
        return SendMessage(Bytes(code) + record);
    }

    // The next message, keep-alives skipped; false when the server closed
    // or nothing came in time.
    bool ReadMessage(std::string& payload)
    {
        payload.clear();
        for (;;) {
            std::string header;
            if (!Receive(8, header))
                return false;
            std::uint32_t length = 0;
            std::uint32_t last = 0;
            std::memcpy(&length, header.data(), 4);
            std::memcpy(&last, header.data() + 4, 4);
            if (length == VorskWindows::NamedPipe::KEEP_ALIVE)
                continue;
            if (length > VorskWindows::NamedPipe::PACKET_SIZE)
                return false;
            std::string part;
            if (!Receive(length, part))
                return false;
            payload += part;
            if (last != 0)
                return true;
        }
    }

    // The envelope of the next answer; the rest of the record, if any, is
    // left in `payload`.
    bool ReadResult(ResultDefaultCommand& result, std::string* payload = nullptr)
    {
        std::string message;
        if (!ReadMessage(message))
            return false;
        Vorsk::ByteStreamBuf buffer(message);
        Vorsk::BinaryStream stream(buffer);
        try {
            stream >> result;
        } catch (const Vorsk::BinaryStreamException&) {
            return false;
        }
        if (payload != nullptr)
            *payload = message.substr(buffer.TellG());
        return true;
    }

    // Whether the server closes the connection in time; bytes before the
    // end are skipped.
    bool Closed()
    {
        for (;;) {
            pollfd wait{m_Socket.Ref(), POLLIN, 0};
            if (::poll(&wait, 1, WAIT_MS) != 1)
                return false;
            char buffer[4096];
            const ssize_t got = ::recv(m_Socket.Ref(), buffer, sizeof buffer, 0);
            if (got <= 0)
                return true;
        }
    }

    void Close() { m_Socket.Close(); }

    static std::string Bytes(std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

private:
    static VorskSecurity::NetworkID Identity(const Platform::SidBytes& sid, const std::u16string& computer)
    {
        using VorskSecurity::SecurityIDCache;
        return VorskSecurity::NetworkID(SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()), computer);
    }

    bool Send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(m_Socket.Ref(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count > 0) {
                sent += static_cast<std::size_t>(count);
            } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd wait{m_Socket.Ref(), POLLOUT, 0};
                if (::poll(&wait, 1, WAIT_MS) != 1)
                    return false;
            } else {
                return false;
            }
        }
        return true;
    }

    bool Receive(std::size_t count, std::string& bytes)
    {
        bytes.clear();
        while (bytes.size() < count) {
            pollfd wait{m_Socket.Ref(), POLLIN, 0};
            if (::poll(&wait, 1, WAIT_MS) != 1)
                return false;
            char buffer[65536];
            const ssize_t got = ::recv(m_Socket.Ref(), buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            if (got <= 0)
                return false;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    Vorsk::Handle m_Socket;
};

} // namespace Tolvan::Testing
