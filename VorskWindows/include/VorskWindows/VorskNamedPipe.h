#pragma once
// The pipe transport: every message between the server's processes (search
// and administration clients and the instance, the first-time-setup
// channel, the conversion module and its proxy).
//
// A pipe is a local stream socket (see Platform/PipeSocket.h). Before the
// first message each end writes HANDSHAKE_WORD and checks the other's; the
// client then sends its identity block: a u32 length L (at most 64 KiB)
// and L bytes holding
//   the client text, or the machine's IPv4 address when it is empty;
//   a byte, 1 when the client declares its identity, then
//     the NetworkID of its user, a u32 count N and N NetworkIDs of its
//     groups (converted with the client's computer name), and the client
//     text as given.
// Messages follow, cut into packets of an 8-byte header (payload length
// u32, last-packet flag u32) and at most 32768 payload bytes; a header of
// length 0xFFFFFFFF is a keep-alive, skipped by readers. Callers put and get
// through a BinaryStreamT laid over the pipe and close every message with
// EndMessage on both sides.
//
// Who the caller is comes from the kernel. Identities a client declares
// count only when the caller is an authorised impersonator (root, the
// server's own uid, or a uid listed with SetAuthorisedImpersonators) and
// that list has been set; otherwise they are read and ignored, and the
// accessors give the caller's own identities.
//
// A server that takes no more connections (of the caller's account, or at
// all) answers REFUSED_WORD and a u32 RefusalReason in place of the
// handshake word and closes: the client's Initialize raises
// PipeRefusedException, whose text says which, rather than waiting.
//
// Every blocking step waits on the socket and on the shutdown event, if
// any: when it is set the step ends with MustClosePipeException. Reads may
// have time limits (SetReadTimeLimits): one for the wait for a message's
// first packet, one for each packet once a message has begun, and one for
// the whole of a message from its first packet (SetMessageTimeLimit);
// writes may have one for each packet (SetWriteTimeLimit), so that a peer
// that reads nothing cannot hold the writer. A limit that passes breaks
// the pipe (BrokenPipeException, ETIMEDOUT's text). One
// thread at a time uses a pipe (Disconnect aside); the shutdown event is
// the only thing pipes share.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskSecurity/VorskNetworkID.h>

#include <Platform/Credentials.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskHandle.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VorskThread {
class EventSemaphore;
}

namespace VorskWindows {

class VORSKWINDOWS_EXPORT NamedPipe : public Vorsk::BinaryStreamBuf {
public:
    // Base of the pipe errors; not a WindowsException.
    VORSK_DECLARE_EXCEPTION(NamedPipeException, Vorsk::Exception);
    // The other end disconnected ("The other end of the pipe has
    // disconnected." once broken), a transfer failed (the system's text),
    // or the handshake word differed (empty text).
    VORSK_DECLARE_EXCEPTION(BrokenPipeException, NamedPipeException);
    // The shutdown event ended a wait.
    VORSK_DECLARE_EXCEPTION(MustClosePipeException, NamedPipeException);
    // The client could not open the pipe.
    VORSK_DECLARE_EXCEPTION(CannotOpenPipeException, NamedPipeException);
    // The server refused the connection (RefusalReason): the text says why.
    VORSK_DECLARE_EXCEPTION(PipeRefusedException, CannotOpenPipeException);

    static constexpr std::uint32_t HANDSHAKE_WORD = 0x4B59544F;  // "KYTO"
    static constexpr std::uint32_t REFUSED_WORD = 0x59535542;    // "BUSY"
    enum RefusalReason : std::uint32_t {
        // The caller's account holds its share of the server's sessions.
        ACCOUNT_SESSIONS_USED = 1,
        // The server serves as many sessions as it may.
        SERVER_SESSIONS_USED = 2,
    };
    static constexpr std::uint32_t PACKET_SIZE = 32768;
    static constexpr std::uint32_t HEADER_SIZE = 8;
    static constexpr std::uint32_t KEEP_ALIVE = 0xFFFFFFFF;

    enum MessageState : std::int32_t { IDLE = 0, WRITING = 1, READING = 2, BROKEN = 3 };

    ~NamedPipe() override;

    // Waits for the next message and reads its first packet.
    void ReadMessage();
    // Ends the current message: sends what is buffered as the last packet,
    // or skips the rest of the message being read.
    void EndMessage();
    // False when broken; otherwise sends a keep-alive and tells whether it
    // went out.
    bool IsConnected() const;
    // Sends a keep-alive; BrokenPipeException when broken.
    void Ping() const;
    // Waits until `event` is set, while the other end stays connected: a
    // peer that closes (or breaks) the connection ends the wait with
    // BrokenPipeException, the shutdown event with MustClosePipeException.
    // Bytes the peer sends meanwhile are left unread.
    void WaitWhileConnected(VorskThread::EventSemaphore& event);
    // Cuts the connection, from any thread: the one call that may be made
    // on a pipe another thread is using. A transfer waiting on the pipe
    // and every later one fail with BrokenPipeException.
    void Disconnect() noexcept;
    VorskThread::EventSemaphore* GetShutdownEvent() const noexcept { return m_ShutdownEvent; }
    MessageState GetState() const noexcept { return m_State; }

    // Time limits of reads, in ms (0: none, the default): `idle` for the
    // wait for the first packet of the next message (keep-alives do not
    // end that wait), `packet` for the rest of that packet and for each
    // later packet of the message, from the moment it is awaited. A message
    // that a client leaves unfinished thus ends its connection within
    // `packet` ms of its last packet.
    void SetReadTimeLimits(std::uint32_t idle, std::uint32_t packet) noexcept
    {
        m_IdleTimeLimit = idle;
        m_PacketTimeLimit = packet;
    }
    void SetIdleTimeLimit(std::uint32_t idle) noexcept { m_IdleTimeLimit = idle; }
    std::uint32_t GetIdleTimeLimit() const noexcept { return m_IdleTimeLimit; }
    std::uint32_t GetPacketTimeLimit() const noexcept { return m_PacketTimeLimit; }
    // The time limit of a whole message being read, in ms from its first
    // packet's header (0: none, the default): a client that sends its
    // message a few bytes at a time, each packet within the packet limit,
    // still ends its connection within this limit.
    void SetMessageTimeLimit(std::uint32_t message) noexcept { m_MessageTimeLimit = message; }
    std::uint32_t GetMessageTimeLimit() const noexcept { return m_MessageTimeLimit; }
    // The time limit of each write, in ms (0: none, the default): a packet
    // (or a keep-alive) the peer leaves unread for longer breaks the pipe.
    void SetWriteTimeLimit(std::uint32_t write) noexcept { m_WriteTimeLimit = write; }
    std::uint32_t GetWriteTimeLimit() const noexcept { return m_WriteTimeLimit; }

protected:
    explicit NamedPipe(VorskThread::EventSemaphore* shutdownEvent);

    void WritePacket(bool last);
    // A packet of `length` payload bytes of the caller's memory.
    void WritePacketFrom(const std::uint8_t* payload, std::uint32_t length, bool last);
    // Reads the next packet (keep-alives skipped); a payload of at most
    // `count` bytes goes straight to `wanted` (then consumed at once). With
    // `first` the packet opens a message: its header is awaited within the
    // idle time limit, its payload within the packet time limit; any other
    // packet has the packet time limit for the whole of it.
    void ReadPacket(std::uint8_t* wanted = nullptr, std::uint32_t count = 0, bool first = false);
    // Exact transfers: every byte or an exception. A deadline (a monotonic
    // time in ms, see Deadline; 0 none) breaks the pipe when it passes; a
    // write's is the write time limit from its start.
    void WriteData(const void* bytes, std::uint32_t count) const;
    void ReadData(void* buffer, std::uint32_t count, std::uint64_t deadline = 0);
    // The deadline `milliseconds` from now; 0 (none) for 0.
    static std::uint64_t Deadline(std::uint32_t milliseconds) noexcept;
    // The handshake word both ways, by `deadline`.
    void Handshake(std::uint64_t deadline);
    [[noreturn]] void ThrowBroken() const;

    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override { return 0; }
    std::uint32_t vSeekP(std::uint32_t, Origin, Direction) override { return 0; }
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    std::uint32_t vTellG() const override { return 0; }
    std::uint32_t vSeekG(std::uint32_t, Origin, Direction) override { return 0; }
    void vFlush() override;
    void vClear() override {}
    void vClearMemory() override {}
    void vClearEnd() override {}
    std::uint32_t vSize() const override { return 0; }
    bool vEndOfFile() const override;

    Vorsk::Handle m_Pipe;
    mutable MessageState m_State = IDLE;

private:
    // Waits until the socket is ready for `events` or the shutdown event is
    // set (MustClosePipeException), at most until `deadline` (a monotonic
    // time in ms, 0 none; BrokenPipeException when it passes).
    void Wait(short events, std::uint64_t deadline) const;
    void ReadFirstPacket();
    // Runs `step`; on a failure the pipe returns to idle (a broken pipe
    // stays broken) before the exception passes on.
    template <class Step>
    void KeepIdleOnFailure(Step step);

    VorskThread::EventSemaphore* m_ShutdownEvent;
    std::uint32_t m_IdleTimeLimit = 0;
    std::uint32_t m_PacketTimeLimit = 0;
    std::uint32_t m_MessageTimeLimit = 0;
    std::uint32_t m_WriteTimeLimit = 0;
    // When the message being read must have arrived whole (0: never).
    std::uint64_t m_MessageDeadline = 0;
    // The header and the payload of the current packet, contiguous.
    std::unique_ptr<std::uint8_t[]> m_Packet;
    std::uint32_t m_Position = 0;
    // Bytes received ahead of what was asked, [begin, end).
    static constexpr std::uint32_t INPUT_SIZE = 4096;
    std::unique_ptr<std::uint8_t[]> m_Input;
    std::uint32_t m_InputBegin = 0;
    std::uint32_t m_InputEnd = 0;
};

class VORSKWINDOWS_EXPORT ServerNamedPipe : public NamedPipe {
public:
    explicit ServerNamedPipe(VorskThread::EventSemaphore* shutdownEvent = nullptr);

    // Listens on the pipe `name`, waits for one client and exchanges the
    // handshake and the identity block; the socket file's mode is `mode`.
    // A name a live server holds raises BrokenPipeException. A client that
    // fails the exchange is disconnected and the pipe stays broken.
    void Initialize(const std::string& name, unsigned mode = 0600);
    // The same over a connection a listener accepted (the pipe daemon's).
    // The client has HandshakeTimeLimit() ms for the handshake and the
    // identity block together, in both forms.
    void Initialize(Vorsk::Handle connection);

    // Answers a connection that will not be served with REFUSED_WORD and
    // `reason`, then closes it; never blocks (the words fit the empty
    // socket's buffer, and what does not is dropped).
    static void Refuse(Vorsk::Handle connection, RefusalReason reason) noexcept;

    // Declared values when IsImpersonating, otherwise the caller's.
    const std::vector<VorskSecurity::NetworkID>& GetClientNetworkIDs() const;
    const std::u16string& GetClientName() const;
    const std::u16string& GetClientDomain() const;
    const std::u16string& GetClientIP() const;
    // The client declared identities and may.
    bool IsImpersonating() const noexcept { return m_Declared; }
    // The caller's own values, always.
    const std::vector<VorskSecurity::NetworkID>& GetImpersonatorNetworkIDs() const { return m_CallerIDs; }
    const std::u16string& GetImpersonatorName() const { return m_CallerName; }
    const std::u16string& GetImpersonatorDomain() const { return m_CallerDomain; }
    const std::u16string& GetImpersonatorIP() const { return m_CallerText; }
    // The caller's ids, as the kernel gave them when it connected.
    const Platform::Credentials& GetCallerCredentials() const noexcept { return m_Caller; }

    // The identities of a caller with `credentials`, as a server pipe holds
    // them (GetImpersonatorNetworkIDs): its groups', then its user's.
    static std::vector<VorskSecurity::NetworkID> CallerNetworkIDs(const Platform::Credentials& credentials);

    // The uids, besides root and the server's own, that may declare
    // identities for others; nobody may until this is called.
    static void SetAuthorisedImpersonators(const std::vector<std::uint32_t>& uids);
    // Forgets the list: nobody may declare again.
    static void ResetAuthorisedImpersonators();

    static constexpr std::uint32_t DEFAULT_HANDSHAKE_TIME_LIMIT = 10000;
    static constexpr std::uint32_t MAX_IDENTITY_BLOCK = 65536;
    static std::uint32_t HandshakeTimeLimit() noexcept;
    // For tests: another time limit (ms, at least 1).
    static void SetHandshakeTimeLimit(std::uint32_t milliseconds) noexcept;

private:
    void Establish(std::uint32_t timeLimit);
    void ReadIdentityBlock(std::uint64_t deadline, bool mayDeclare);

    Platform::Credentials m_Caller;
    bool m_Declared = false;
    std::vector<VorskSecurity::NetworkID> m_DeclaredIDs;
    std::u16string m_DeclaredName;
    std::u16string m_DeclaredDomain;
    std::u16string m_DeclaredText;
    std::vector<VorskSecurity::NetworkID> m_CallerIDs;
    std::u16string m_CallerName;
    std::u16string m_CallerDomain;
    std::u16string m_CallerText;
};

class VORSKWINDOWS_EXPORT ClientNamedPipe : public NamedPipe {
public:
    static const char DEFAULT_HOST_NAME[];  // "."

    // Opens the pipe `name` on `host` ("", "." or this computer; another
    // host raises CannotOpenPipeException with EHOSTUNREACH's text). While
    // the server is busy it retries every 100 ms until connected or the
    // shutdown event is set.
    ClientNamedPipe(const std::string& name, const std::string& host = DEFAULT_HOST_NAME,
                    VorskThread::EventSemaphore* shutdownEvent = nullptr);

    // The handshake and the identity block; with `impersonate` the client
    // declares the identities of its thread (or process) token. A server
    // that refuses the connection raises PipeRefusedException.
    void Initialize(bool impersonate, const std::u16string& clientText);

private:
    // The handshake word both ways, or the server's refusal.
    void ClientHandshake();

    const std::string m_Name;
};

} // namespace VorskWindows
