/*
 * Carries messages over a local stream socket between a server and a client. A message is a run of
 * packets, each with a header that holds the payload length and a flag for the last packet; puts
 * fill a packet buffer, gets empty it, and EndMessage closes the message in either direction. One
 * state, idle, reading, writing or broken, steers all calls, and once it is broken every transfer
 * throws. Before any message, both ends exchange a handshake word and the client sends an identity
 * block, from which the server decides whose identity the connection has.
 */
#include <VorskWindows/VorskNamedPipe.h>

#include <VorskWindows/VorskNTNetwork.h>
#include <VorskWindows/VorskWindowsMessageIds.h>

#include <VorskSecurity/VorskNetworkSecurity.h>
#include <VorskSecurity/VorskSecurityExceptions.h>

#include <Platform/Accounts.h>
#include <Platform/Credentials.h>
#include <Platform/PipeSocket.h>
#include <Platform/Utf8.h>

#include <VorskNetworkHelper/VorskIP.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <poll.h>
#include <sys/uio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <string_view>

namespace VorskWindows {

namespace NamedPipeDetail {

// The largest write of one call.
constexpr std::uint32_t MAX_WRITE = 65535;
// The largest write of the identity block.
constexpr std::uint32_t BLOCK_WRITE = 1024;

// The monotonic clock in milliseconds, the part of a millisecond cut off
// (`roundUp` false: what a wait compares its deadline with) or counted as a
// whole one (`roundUp` true: where a deadline starts, so that a time limit
// never ends before its whole length has passed).
std::uint64_t Now(bool roundUp = false)
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // At 1 second and 1500 nanoseconds the result is 1000 when cut off and 1001 when rounded up.
    // An exact millisecond stays the same either way.
    const std::uint64_t nanoseconds = static_cast<std::uint64_t>(now.tv_nsec) + (roundUp ? 999999 : 0);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + nanoseconds / 1000000;
}

std::uint32_t Load32(const std::uint8_t* p)
{
    // memcpy works for any alignment. The bytes keep the machine's own order, which suits two ends
    // on the same machine.
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void Store32(std::uint8_t* p, std::uint32_t value)
{
    std::memcpy(p, &value, sizeof value);
}

[[noreturn]] void ThrowSystem(int error)
{
    throw NamedPipe::BrokenPipeException(VORSK_SYSTEM_ERROR_MESSAGE(error));
}

// Atomic, because it can be set while other threads are accepting clients.
std::atomic<std::uint32_t> s_HandshakeTimeLimit{ServerNamedPipe::DEFAULT_HANDSHAKE_TIME_LIMIT};

// Who, besides root and this process's uid, may declare identities.
struct Impersonators {
    std::mutex lock;
    bool loaded = false;
    std::vector<std::uint32_t> uids;
};

Impersonators& AuthorisedImpersonators()
{
    static Impersonators impersonators;
    return impersonators;
}

bool MayDeclare(std::uint32_t uid)
{
    Impersonators& impersonators = AuthorisedImpersonators();
    std::lock_guard<std::mutex> hold(impersonators.lock);
    // Until a list is set nobody may declare an identity, not even root or this process's own
    // user.
    if (!impersonators.loaded)
        return false;
    return uid == 0 || uid == ::geteuid() ||
           std::find(impersonators.uids.begin(), impersonators.uids.end(), uid) != impersonators.uids.end();
}

// Waits for `events` on `descriptor`, or for the shutdown event, until the
// monotonic `deadline` (ms; 0 none). 0 when ready, else what ended it:
// ECANCELED for the shutdown event, ETIMEDOUT, or the poll's error.
int WaitFor(int descriptor, short events, VorskThread::EventSemaphore* shutdownEvent, std::uint64_t deadline)
{
    // poll ignores a negative descriptor, so the second slot is harmless until the shutdown event
    // fills it.
    pollfd waits[2] = {{descriptor, events, 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    if (shutdownEvent != nullptr) {
        waits[1].fd = shutdownEvent->Handle()->Descriptor();
        count = 2;
    }
    for (;;) {
        int timeout = -1;
        if (deadline != 0) {
            const std::uint64_t now = Now();
            // Worked out anew on each pass, so an interrupted poll does not extend the wait. A
            // deadline already passed gives 0, which still looks once: data that is there wins
            // over the timeout. The cap keeps the value within an int.
            timeout = now >= deadline ? 0 : static_cast<int>(std::min<std::uint64_t>(deadline - now, 1u << 30));
        }
        const int ready = ::poll(waits, count, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Looked at before the pipe, so a shutdown is noticed even while data keeps arriving.
        if (count == 2 && (waits[1].revents & POLLIN) != 0)
            return ECANCELED;
        if (ready == 0)
            return ETIMEDOUT;
        // Errors and hang-ups count as ready as well; the send or receive that follows finds out
        // what happened.
        if (waits[0].revents != 0)
            return 0;
    }
}

// The account name of `uid`, or "?" when it has none.
std::string AccountName(std::uint32_t uid)
{
    Platform::UserAccount account;
    return Platform::FindUser(uid, account) == 0 ? account.name : std::string("?");
}

// Why a client refused the folder of a pipe's socket.
Vorsk::SmartPtr<Vorsk::MessageInfo> RefusalMessage(const std::string& name, const Platform::PipeFolderRefusal& refusal)
{
    const Platform::RuntimeFolderStatus& folder = refusal.folder;
    if (refusal.serverNotOwner)
        return VORSK_MESSAGE(WindowsMessages::MODULE, WindowsMessages::PIPE_SERVER_NOT_FOLDER_OWNER, name,
                             refusal.server, folder.path, AccountName(folder.owner), folder.owner);
    // Octal with at least four digits, the usual way to write a mode: 0700 appears as "0700", not
    // as 448.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(folder.mode));
    return VORSK_MESSAGE(WindowsMessages::MODULE, WindowsMessages::PIPE_FOLDER_REFUSED, name, folder.path,
                         AccountName(folder.owner), folder.owner, std::string(mode));
}

} // namespace NamedPipeDetail

// ---- NamedPipe ----------------------------------------------------------------

NamedPipe::NamedPipe(VorskThread::EventSemaphore* shutdownEvent)
    : m_ShutdownEvent(shutdownEvent),
      m_Packet(new std::uint8_t[HEADER_SIZE + PACKET_SIZE]),
      m_Input(new std::uint8_t[INPUT_SIZE])
{
}

NamedPipe::~NamedPipe() = default;

void NamedPipe::ThrowBroken() const
{
    throw BrokenPipeException(VORSK_MESSAGE(WindowsMessages::MODULE, WindowsMessages::PIPE_DISCONNECTED));
}

// Any failed wait breaks the pipe, a timeout included: part of a packet may already have gone
// through, and the two ends would no longer agree where the next header starts.
void NamedPipe::Wait(short events, std::uint64_t deadline) const
{
    const int result = NamedPipeDetail::WaitFor(m_Pipe.Ref(), events, m_ShutdownEvent, deadline);
    if (result == 0)
        return;
    m_State = BROKEN;
    if (result == ECANCELED)
        throw MustClosePipeException();
    NamedPipeDetail::ThrowSystem(result);
}

void NamedPipe::WriteData(const void* bytes, std::uint32_t count) const
{
    // One deadline for the whole write, so a peer that takes a few bytes at a time cannot stretch
    // it.
    const std::uint64_t deadline = Deadline(m_WriteTimeLimit);
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE; otherwise SIGPIPE could end the process.
        const ssize_t sent = ::send(m_Pipe.Ref(), next, std::min(count, NamedPipeDetail::MAX_WRITE), MSG_NOSIGNAL);
        if (sent > 0) {
            next += sent;
            count -= static_cast<std::uint32_t>(sent);
        } else if (sent < 0 && errno == EAGAIN) {
            Wait(POLLOUT, deadline);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            const int error = sent < 0 ? errno : EPIPE;
            m_State = BROKEN;
            NamedPipeDetail::ThrowSystem(error);
        }
    }
}

std::uint64_t NamedPipe::Deadline(std::uint32_t milliseconds) noexcept
{
    return milliseconds != 0 ? NamedPipeDetail::Now(true) + milliseconds : 0;
}

// Returns only when all count bytes are there. The deadline matters only when the socket has
// nothing to give, and 0 means no limit.
void NamedPipe::ReadData(void* buffer, std::uint32_t count, std::uint64_t deadline)
{
    auto* next = static_cast<std::uint8_t*>(buffer);
    // Bytes read ahead come first.
    const std::uint32_t buffered = std::min(count, m_InputEnd - m_InputBegin);
    std::memcpy(next, m_Input.get() + m_InputBegin, buffered);
    m_InputBegin += buffered;
    next += buffered;
    count -= buffered;
    while (count > 0) {
        // Small reads take what has arrived, so that a header and its
        // payload cost one call; large ones go straight to the caller.
        const bool ahead = count < INPUT_SIZE / 2;
        std::uint8_t* target = ahead ? m_Input.get() : next;
        const ssize_t received = ::recv(m_Pipe.Ref(), target, ahead ? INPUT_SIZE : count, 0);
        if (received > 0) {
            std::uint32_t taken = static_cast<std::uint32_t>(received);
            if (ahead) {
                // If 8 bytes are wanted and 108 arrive, 8 are copied and positions 8 to 108 stay
                // for the next read. If only 5 arrive, begin and end both become 5, the buffer is
                // empty and the loop goes on for the other 3.
                taken = std::min(taken, count);
                std::memcpy(next, m_Input.get(), taken);
                m_InputBegin = taken;
                m_InputEnd = static_cast<std::uint32_t>(received);
            }
            next += taken;
            count -= taken;
        } else if (received < 0 && errno == EAGAIN) {
            Wait(POLLIN, deadline);
        } else if (received < 0 && errno == EINTR) {
            continue;
        } else {
            // The other end closed: a broken pipe.
            const int error = received < 0 ? errno : EPIPE;
            m_State = BROKEN;
            NamedPipeDetail::ThrowSystem(error);
        }
    }
}

void NamedPipe::Handshake(std::uint64_t deadline)
{
    const std::uint32_t word = HANDSHAKE_WORD;
    // Both ends write before they read. This cannot lock up, since a single word fits into the
    // socket's buffer without the other end reading it.
    WriteData(&word, sizeof word);
    std::uint32_t other = 0;
    ReadData(&other, sizeof other, deadline);
    if (other != HANDSHAKE_WORD) {
        m_State = BROKEN;
        throw BrokenPipeException();
    }
}

void NamedPipe::WritePacketFrom(const std::uint8_t* payload, std::uint32_t length, bool last)
{
    // One call carries the header and the caller's bytes, uncopied.
    std::uint8_t header[HEADER_SIZE];
    NamedPipeDetail::Store32(header, length);
    NamedPipeDetail::Store32(header + 4, last ? 1 : 0);
    // iovec has no const form; sendmsg only reads from the payload.
    iovec parts[2] = {{header, HEADER_SIZE}, {const_cast<std::uint8_t*>(payload), length}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const std::uint64_t deadline = Deadline(m_WriteTimeLimit);
    while (message.msg_iovlen > 0) {
        const ssize_t sent = ::sendmsg(m_Pipe.Ref(), &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EAGAIN) {
            Wait(POLLOUT, deadline);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            const int error = sent < 0 ? errno : EPIPE;
            m_State = BROKEN;
            NamedPipeDetail::ThrowSystem(error);
        }
        // Skip what went out.
        for (std::size_t done = static_cast<std::size_t>(sent); done > 0 && message.msg_iovlen > 0;) {
            // A send may stop anywhere. With a header of 8 bytes, a payload of 100 and 50 sent,
            // the first step uses up the header and the second moves the payload on by 42, which
            // leaves 58 for the next call.
            const std::size_t step = std::min(done, message.msg_iov->iov_len);
            message.msg_iov->iov_base = static_cast<std::uint8_t*>(message.msg_iov->iov_base) + step;
            message.msg_iov->iov_len -= step;
            done -= step;
            if (message.msg_iov->iov_len == 0) {
                ++message.msg_iov;
                --message.msg_iovlen;
            }
        }
    }
}

// The header sits directly before the payload in m_Packet, so both go out in one write. A position
// of 0 is allowed and gives a packet without payload, as when a message ends exactly on a full
// packet: the full one has gone out unflagged, and an empty one marks the end.
void NamedPipe::WritePacket(bool last)
{
    NamedPipeDetail::Store32(m_Packet.get(), m_Position);
    NamedPipeDetail::Store32(m_Packet.get() + 4, last ? 1 : 0);
    WriteData(m_Packet.get(), HEADER_SIZE + m_Position);
    m_Position = 0;
}

namespace NamedPipeDetail {

// The earlier of two deadlines (0: none).
std::uint64_t Earlier(std::uint64_t one, std::uint64_t other)
{
    return one == 0 ? other : other == 0 ? one : std::min(one, other);
}

} // namespace NamedPipeDetail

// Leaves m_Position telling where the payload went: 0 when it waits in m_Packet, its length when
// it was read straight into wanted and nothing is left to copy. Only vGet passes a target.
void NamedPipe::ReadPacket(std::uint8_t* wanted, std::uint32_t count, bool first)
{
    // Keep-alives end neither wait: only a packet that carries bytes does.
    std::uint64_t deadline = first ? Deadline(m_IdleTimeLimit)
                                   : NamedPipeDetail::Earlier(Deadline(m_PacketTimeLimit), m_MessageDeadline);
    std::uint32_t length;
    do {
        ReadData(m_Packet.get(), HEADER_SIZE, deadline);
        length = NamedPipeDetail::Load32(m_Packet.get());
    } while (length == KEEP_ALIVE);
    // Checked before the payload is read, because m_Packet has room for just PACKET_SIZE bytes
    // behind the header. It follows the keep-alive loop, whose length word is not a size.
    if (length > PACKET_SIZE) {
        m_State = BROKEN;
        NamedPipeDetail::ThrowSystem(EPROTO);
    }
    if (first) {
        // The whole message counts from its first header.
        m_MessageDeadline = Deadline(m_MessageTimeLimit);
        deadline = NamedPipeDetail::Earlier(Deadline(m_PacketTimeLimit), m_MessageDeadline);
    }
    // Every byte must fit the caller's memory; a payload larger than count goes through the
    // buffer, so that the rest is kept for the next get.
    if (wanted != nullptr && length != 0 && length <= count) {
        // The caller takes the whole payload: it goes straight there.
        ReadData(wanted, length, deadline);
        m_Position = length;
        return;
    }
    ReadData(m_Packet.get() + HEADER_SIZE, length, deadline);
    m_Position = 0;
}

void NamedPipe::ReadFirstPacket()
{
    m_State = READING;
    m_Position = 0;
    try {
        // A failure here breaks the pipe, an idle timeout too, since the header may have been read
        // in part.
        ReadPacket(nullptr, 0, true);
    } catch (...) {
        m_State = BROKEN;
        throw;
    }
}

// Runs a transfer within a message. If it throws while the pipe itself still works, the unfinished
// message is dropped and the next call starts a new one; a broken pipe stays broken.
template <class Step>
void NamedPipe::KeepIdleOnFailure(Step step)
{
    try {
        step();
    } catch (...) {
        if (m_State != BROKEN)
            m_State = IDLE;
        m_Position = 0;
        throw;
    }
}

std::uint32_t NamedPipe::vPut(const void* source, std::uint32_t count)
{
    if (m_State == BROKEN)
        ThrowBroken();
    // The first put opens a message. End one that is being read with EndMessage beforehand: the
    // switch here resets the position but does not skip packets still to come.
    if (m_State != WRITING) {
        m_State = WRITING;
        m_Position = 0;
    }
    const auto* next = static_cast<const std::uint8_t*>(source);
    for (std::uint32_t left = count; left > 0;) {
        // Whole packets skip the buffer, but only while it is empty, as bytes put earlier must go
        // out first. Were PACKET_SIZE 1000 with 300 bytes buffered, a put of 2500 would copy 700
        // and send, send 1000 directly and buffer the last 800.
        if (m_Position == 0 && left >= PACKET_SIZE) {
            KeepIdleOnFailure([&] { WritePacketFrom(next, PACKET_SIZE, false); });
            next += PACKET_SIZE;
            left -= PACKET_SIZE;
            continue;
        }
        const std::uint32_t step = std::min(PACKET_SIZE - m_Position, left);
        std::memcpy(m_Packet.get() + HEADER_SIZE + m_Position, next, step);
        m_Position += step;
        next += step;
        left -= step;
        // A full payload goes at once, never left for the next put.
        if (m_Position == PACKET_SIZE)
            KeepIdleOnFailure([this] { WritePacket(false); });
    }
    return count;
}

void NamedPipe::vFlush()
{
    if (m_State == BROKEN)
        ThrowBroken();
    if (m_State != WRITING) {
        m_State = WRITING;
        m_Position = 0;
    }
    // Sends what is buffered as an unflagged packet, so the message stays open. With nothing
    // buffered no empty packet is sent.
    if (m_Position != 0)
        KeepIdleOnFailure([this] { WritePacket(false); });
}

// Returns less than count only when the message ends; further gets then return 0 until EndMessage
// is called.
std::uint32_t NamedPipe::vGet(void* destination, std::uint32_t count)
{
    if (m_State == BROKEN)
        ThrowBroken();
    if (m_State != READING)
        ReadFirstPacket();
    auto* next = static_cast<std::uint8_t*>(destination);
    std::uint32_t copied = 0;
    while (copied < count) {
        const std::uint32_t length = NamedPipeDetail::Load32(m_Packet.get());
        // Zero for a packet without payload, or for one just read straight into the caller's
        // memory; the test below then moves on to the next packet.
        const std::uint32_t step = std::min(length - m_Position, count - copied);
        std::memcpy(next + copied, m_Packet.get() + HEADER_SIZE + m_Position, step);
        m_Position += step;
        copied += step;
        if (m_Position == length) {
            if (NamedPipeDetail::Load32(m_Packet.get() + 4) != 0)
                break;
            // The next packet is fetched only if bytes are still missing, so a satisfied get does
            // not wait for the peer. With packets of 100 and 50 bytes and a count of 150, the
            // first is copied and the second is read directly into place.
            if (copied < count) {
                KeepIdleOnFailure([&] { ReadPacket(next + copied, count - copied); });
                // A payload read straight into the caller's memory.
                if (m_Position != 0)
                    copied += m_Position;
            }
        }
    }
    return copied;
}

// True only within a message being read: the packet at hand is the last one and all of it has been
// taken. Before the first read it is false.
bool NamedPipe::vEndOfFile() const
{
    return m_State == READING && NamedPipeDetail::Load32(m_Packet.get() + 4) != 0 &&
           m_Position == NamedPipeDetail::Load32(m_Packet.get());
}

// Waits until a message begins without taking any of its payload; within a message it does
// nothing.
void NamedPipe::ReadMessage()
{
    if (m_State == BROKEN)
        ThrowBroken();
    if (m_State != READING)
        ReadFirstPacket();
}

void NamedPipe::EndMessage()
{
    if (m_State == BROKEN)
        ThrowBroken();
    KeepIdleOnFailure([this] {
        // After a read, the remaining packets are fetched and dropped up to the flagged one, so
        // the next read starts at a header. In any other state the closing packet is sent, which
        // from idle makes a message of no bytes.
        if (m_State == READING) {
            while (NamedPipeDetail::Load32(m_Packet.get() + 4) == 0)
                ReadPacket();
        } else {
            WritePacket(true);
        }
    });
    m_State = IDLE;
    m_Position = 0;
}

void NamedPipe::Ping() const
{
    if (m_State == BROKEN)
        ThrowBroken();
    // A length word of all ones marks a keep-alive, with no payload behind it. It is built apart
    // from m_Packet, so bytes buffered there survive, and it falls between packets because each
    // packet is written whole within one call.
    std::uint8_t header[HEADER_SIZE] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    try {
        WriteData(header, sizeof header);
    } catch (...) {
        m_State = BROKEN;
        throw;
    }
}

// Tests the connection by sending a keep-alive, so a failure also marks the pipe broken. True
// means that the system took the bytes, not that the peer has read them.
bool NamedPipe::IsConnected() const
{
    if (m_State == BROKEN)
        return false;
    try {
        Ping();
        return true;
    } catch (const NamedPipeException&) {
        return false;
    }
}

void NamedPipe::WaitWhileConnected(VorskThread::EventSemaphore& event)
{
    if (m_State == BROKEN)
        ThrowBroken();
    // The socket is watched for its peer's end only (POLLRDHUP; hang-ups
    // and errors are always reported): bytes that wait are not an end.
    pollfd waits[3] = {{event.Handle()->Descriptor(), POLLIN, 0},
                       {m_Pipe.Ref(), POLLRDHUP, 0},
                       {m_ShutdownEvent != nullptr ? m_ShutdownEvent->Handle()->Descriptor() : -1, POLLIN, 0}};
    for (;;) {
        if (::poll(waits, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            NamedPipeDetail::ThrowSystem(errno);
        }
        // The order decides when several things happen together: shutdown first, then the peer's
        // end, and the event last. A normal return therefore means that neither of the others had
        // been reported by that poll.
        if ((waits[2].revents & POLLIN) != 0) {
            m_State = BROKEN;
            throw MustClosePipeException();
        }
        if ((waits[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            m_State = BROKEN;
            ThrowBroken();
        }
        if ((waits[0].revents & POLLIN) != 0)
            return;
    }
}

void NamedPipe::Disconnect() noexcept
{
    // The descriptor stays open (its owner closes it): only the connection
    // ends, which wakes the owner's waits and fails its transfers.
    if (m_Pipe.IsValid())
        ::shutdown(m_Pipe.Ref(), SHUT_RDWR);
}

// ---- ServerNamedPipe ----------------------------------------------------------

ServerNamedPipe::ServerNamedPipe(VorskThread::EventSemaphore* shutdownEvent) : NamedPipe(shutdownEvent)
{
}

std::uint32_t ServerNamedPipe::HandshakeTimeLimit() noexcept
{
    return NamedPipeDetail::s_HandshakeTimeLimit.load();
}

void ServerNamedPipe::SetHandshakeTimeLimit(std::uint32_t milliseconds) noexcept
{
    // Zero would mean no limit at all in Deadline, so the shortest limit, 1 ms, takes its place.
    NamedPipeDetail::s_HandshakeTimeLimit = milliseconds == 0 ? 1 : milliseconds;
}

void ServerNamedPipe::SetAuthorisedImpersonators(const std::vector<std::uint32_t>& uids)
{
    NamedPipeDetail::Impersonators& impersonators = NamedPipeDetail::AuthorisedImpersonators();
    std::lock_guard<std::mutex> hold(impersonators.lock);
    impersonators.uids = uids;
    // Set even for an empty list, which then still admits root and this process's own user.
    impersonators.loaded = true;
}

// Returns to the state before any list was set, in which MayDeclare refuses everyone.
void ServerNamedPipe::ResetAuthorisedImpersonators()
{
    NamedPipeDetail::Impersonators& impersonators = NamedPipeDetail::AuthorisedImpersonators();
    std::lock_guard<std::mutex> hold(impersonators.lock);
    impersonators.uids.clear();
    impersonators.loaded = false;
}

// Serves one client per call: it listens, takes a single connection and closes the listener before
// the handshake. The wait for a client has no time limit and ends only through a connection, the
// shutdown event or an error.
void ServerNamedPipe::Initialize(const std::string& name, unsigned mode)
{
    m_Pipe.Close();
    m_State = IDLE;
    Platform::PipeListener listener;
    if (const int error = listener.Open(name, mode))
        NamedPipeDetail::ThrowSystem(error);
    for (;;) {
        int connection = -1;
        const int error = listener.Accept(connection);
        if (error == 0) {
            m_Pipe = connection;
            break;
        }
        // These are no failures of the listener: nobody is waiting, a signal came, or a client
        // gave up before it was accepted.
        if (error != EAGAIN && error != EINTR && error != ECONNABORTED)
            NamedPipeDetail::ThrowSystem(error);
        const int waited = NamedPipeDetail::WaitFor(listener.Descriptor(), POLLIN, GetShutdownEvent(), 0);
        if (waited == ECANCELED)
            throw MustClosePipeException();
        if (waited != 0)
            NamedPipeDetail::ThrowSystem(waited);
    }
    listener.Close();
    Establish(HandshakeTimeLimit());
}

void ServerNamedPipe::Initialize(Vorsk::Handle connection)
{
    m_Pipe = std::move(connection);
    m_State = IDLE;
    Establish(HandshakeTimeLimit());
}

void ServerNamedPipe::Refuse(Vorsk::Handle connection, RefusalReason reason) noexcept
{
    // The client reads the first word where it expects the handshake word, and then the reason.
    const std::uint32_t words[2] = {REFUSED_WORD, reason};
    // Sent without waiting, so a slow client cannot hold up the server. Only an interrupted call
    // is repeated; other failures are ignored, as the connection is given up anyway.
    while (::send(connection.Ref(), words, sizeof words, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
    }
}

namespace NamedPipeDetail {

// The caller's identifiers, its groups' then its user's, and the user's.
VorskSecurity::SecurityIDPtr CallerIdentifiers(const Platform::Credentials& caller,
                                               VorskSecurity::SecurityIDList& identities)
{
    using VorskSecurity::NetworkSecurity;
    const auto user = NetworkSecurity::GetUserToken(caller);
    const auto groups = NetworkSecurity::GetGroupsToken(caller);
    const VorskSecurity::SecurityIDPtr userSID = NetworkSecurity::GetUserSID(*user);
    identities.clear();
    NetworkSecurity::GetGroupsSIDs(*groups, identities);
    // The user comes after its groups; ReadIdentityBlock builds the declared list in the same
    // order.
    identities.push_back(userSID);
    return userSID;
}

} // namespace NamedPipeDetail

std::vector<VorskSecurity::NetworkID> ServerNamedPipe::CallerNetworkIDs(const Platform::Credentials& credentials)
{
    VorskSecurity::SecurityIDList identities;
    NamedPipeDetail::CallerIdentifiers(credentials, identities);
    std::vector<VorskSecurity::NetworkID> converted;
    VorskSecurity::NetworkID::ConvertSIDsToNetworkIDs(identities, converted, NTNetwork::GetLocalComputerName());
    return converted;
}

void ServerNamedPipe::Establish(std::uint32_t timeLimit)
{
    try {
        // One deadline for the handshake and the identity block.
        const std::uint64_t deadline = Deadline(timeLimit);
        Handshake(deadline);
        // The caller, as the kernel knows it.
        if (const int error = Platform::PeerCredentials(m_Pipe.Ref(), m_Caller))
            VORSK_THROW_PROCESS_INFORMATION_ERROR(error);
        VorskSecurity::SecurityIDList identities;
        const VorskSecurity::SecurityIDPtr userSID = NamedPipeDetail::CallerIdentifiers(m_Caller, identities);
        m_CallerName = userSID->GetName();
        m_CallerDomain = userSID->GetDomain();

        // Read even when the caller may not declare an identity: the block also carries the
        // client's text, and its bytes must be off the stream before the first packet header.
        ReadIdentityBlock(deadline, NamedPipeDetail::MayDeclare(m_Caller.uid));

        m_CallerIDs.clear();
        VorskSecurity::NetworkID::ConvertSIDsToNetworkIDs(identities, m_CallerIDs, NTNetwork::GetLocalComputerName());
    } catch (...) {
        // A client that fails here is dropped at once.
        m_State = BROKEN;
        // Closed here and not just marked broken, so a failed client does not keep its connection
        // until the object is used again.
        m_Pipe.Close();
        throw;
    }
}

void ServerNamedPipe::ReadIdentityBlock(std::uint64_t deadline, bool mayDeclare)
{
    std::uint32_t length = 0;
    ReadData(&length, sizeof length, deadline);
    // Refused before anything is allocated: the block holds a few
    // identities.
    if (length > MAX_IDENTITY_BLOCK) {
        m_State = BROKEN;
        NamedPipeDetail::ThrowSystem(EMSGSIZE);
    }
    // The whole block is taken off the socket before it is parsed, so the parsing cannot run on
    // into the packets behind it.
    std::string block(length, '\0');
    ReadData(block.data(), length, deadline);

    Vorsk::ByteStreamBuf buffer(std::string_view(block.data(), block.size()));
    Vorsk::BinaryStream stream(buffer);
    bool declares = false;
    stream >> m_CallerText >> declares;
    // Cleared before the early return, so nothing declared by an earlier client on this object
    // remains.
    m_Declared = false;
    m_DeclaredIDs.clear();
    m_DeclaredName.clear();
    m_DeclaredDomain.clear();
    m_DeclaredText.clear();
    if (!declares || !mayDeclare)
        return;
    VorskSecurity::NetworkID declaredUser;
    std::uint32_t count = 0;
    stream >> declaredUser >> count;
    std::vector<VorskSecurity::NetworkID> declared;
    // The count comes from the client, so no memory is set aside for it; the list grows with the
    // groups actually read.
    for (std::uint32_t i = 0; i < count; ++i) {
        VorskSecurity::NetworkID group;
        stream >> group;
        declared.push_back(std::move(group));
    }
    std::u16string text;
    stream >> text;
    declared.push_back(declaredUser);
    // The members are filled only after the whole declaration has been read. If a read throws
    // before that, m_Declared is still false and no half-read identity counts.
    m_DeclaredIDs = std::move(declared);
    m_DeclaredText = std::move(text);
    // A user without an identifier leaves the declared name and domain empty.
    if (const auto& identifier = declaredUser.GetSIDSP()) {
        m_DeclaredName = identifier->GetName();
        m_DeclaredDomain = identifier->GetDomain();
    }
    m_Declared = true;
}

// This and the three getters below follow the same flag, so identifiers, name, domain and text
// come from one source: either the declaration or the caller.
const std::vector<VorskSecurity::NetworkID>& ServerNamedPipe::GetClientNetworkIDs() const
{
    return m_Declared ? m_DeclaredIDs : m_CallerIDs;
}

const std::u16string& ServerNamedPipe::GetClientName() const
{
    return m_Declared ? m_DeclaredName : m_CallerName;
}

const std::u16string& ServerNamedPipe::GetClientDomain() const
{
    return m_Declared ? m_DeclaredDomain : m_CallerDomain;
}

const std::u16string& ServerNamedPipe::GetClientIP() const
{
    // Both are texts sent by the client; the server does not work out an address itself.
    return m_Declared ? m_DeclaredText : m_CallerText;
}

// ---- ClientNamedPipe ----------------------------------------------------------

const char ClientNamedPipe::DEFAULT_HOST_NAME[] = ".";

ClientNamedPipe::ClientNamedPipe(const std::string& name, const std::string& host,
                                 VorskThread::EventSemaphore* shutdownEvent)
    : NamedPipe(shutdownEvent), m_Name(name)
{
    if (!Platform::IsLocalMachine(Platform::WidenUtf8(host)))
        throw CannotOpenPipeException(VORSK_SYSTEM_ERROR_MESSAGE(EHOSTUNREACH));
    // A busy server is tried again every 100 ms for as long as it takes; only success, another
    // error or the shutdown event ends the loop.
    for (;;) {
        int connection = -1;
        Platform::PipeFolderRefusal refusal;
        const int error = Platform::ConnectPipe(name, connection, &refusal);
        if (error == 0) {
            m_Pipe = connection;
            return;
        }
        // Without a folder path there is nothing to explain, and the plain system error is
        // reported instead.
        if (error == EACCES && !refusal.folder.path.empty())
            throw CannotOpenPipeException(NamedPipeDetail::RefusalMessage(name, refusal));
        if (error != EAGAIN)
            throw CannotOpenPipeException(VORSK_SYSTEM_ERROR_MESSAGE(error));
        // Busy: every connection the server queues is taken.
        if (shutdownEvent != nullptr) {
            if (shutdownEvent->Wait(100) == VorskThread::SIGNALED)
                throw MustClosePipeException();
        } else {
            ::usleep(100000);
        }
    }
}

void ClientNamedPipe::ClientHandshake()
{
    const std::uint32_t word = HANDSHAKE_WORD;
    // A server that refuses the connection may close it before this word
    // arrives: its answer, received already, is read all the same.
    std::exception_ptr unsent;
    try {
        WriteData(&word, sizeof word);
    } catch (const BrokenPipeException&) {
        unsent = std::current_exception();
    }
    std::uint32_t other = 0;
    try {
        // This works after a failed write because ReadData does not look at the state, which
        // WriteData has already set to broken.
        ReadData(&other, sizeof other);
    } catch (const BrokenPipeException&) {
        // With neither direction working, the first failure is the one reported.
        if (unsent)
            std::rethrow_exception(unsent);
        throw;
    }
    if (other == REFUSED_WORD) {
        std::uint32_t reason = 0;
        // The reason may be missing: the value then stays 0 and the refusal is still reported.
        // Anything but ACCOUNT_SESSIONS_USED gets the message about the server's sessions.
        try {
            ReadData(&reason, sizeof reason);
        } catch (const BrokenPipeException&) {
        }
        m_State = BROKEN;
        throw PipeRefusedException(VORSK_MESSAGE(WindowsMessages::MODULE,
                                                 reason == ACCOUNT_SESSIONS_USED
                                                     ? WindowsMessages::PIPE_ACCOUNT_SESSIONS_USED
                                                     : WindowsMessages::PIPE_SERVER_SESSIONS_USED,
                                                 m_Name));
    }
    // The answer was no refusal, so the failed write counts after all.
    if (unsent)
        std::rethrow_exception(unsent);
    if (other != HANDSHAKE_WORD) {
        m_State = BROKEN;
        throw BrokenPipeException();
    }
}

void ClientNamedPipe::Initialize(bool impersonate, const std::u16string& clientText)
{
    try {
        ClientHandshake();
        Vorsk::ByteStreamBuf block;
        Vorsk::BinaryStream stream(block);
        // Order and types must match what ReadIdentityBlock takes out: text, flag, and then, only
        // if the flag is set, the user, the number of groups, the groups and a second text.
        stream << (clientText.empty() ? VorskNetwork::IP::GetMyIP().ToWString() : clientText) << impersonate;
        if (impersonate) {
            using VorskSecurity::NetworkSecurity;
            Vorsk::Handle token;
            // The thread's own token comes first, so a thread that is impersonating declares the
            // user it acts for; without one the process's token is used.
            try {
                NetworkSecurity::GetCurrentThreadHandle(token);
            } catch (const Vorsk::Exception&) {
                NetworkSecurity::GetCurrentProcessHandle(token);
            }
            const std::u16string& computer = NTNetwork::GetLocalComputerName();
            const auto userSID = NetworkSecurity::GetUserSID(*NetworkSecurity::GetUserToken(token));
            VorskSecurity::SecurityIDList groups;
            NetworkSecurity::GetGroupsSIDs(*NetworkSecurity::GetGroupsToken(token), groups);
            std::vector<VorskSecurity::NetworkID> groupIDs;
            VorskSecurity::NetworkID::ConvertSIDsToNetworkIDs(groups, groupIDs, computer);
            stream << VorskSecurity::NetworkID(userSID, computer) << static_cast<std::uint32_t>(groupIDs.size());
            for (const VorskSecurity::NetworkID& group : groupIDs)
                stream << group;
            // Sent as given, even when empty, unlike the first text, which falls back to this
            // machine's address.
            stream << clientText;
        }
        const std::string& bytes = block.Bytes();
        const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
        WriteData(&length, sizeof length);
        // 2500 bytes go out as 1024, 1024 and 452. Each piece is a separate WriteData with its own
        // time limit.
        for (std::uint32_t offset = 0; offset < length; offset += NamedPipeDetail::BLOCK_WRITE)
            WriteData(bytes.data() + offset, std::min(NamedPipeDetail::BLOCK_WRITE, length - offset));
    } catch (...) {
        // Any failure ends the pipe, even one in looking up the tokens: the server still waits for
        // the rest of the block, so no message could follow.
        m_State = BROKEN;
        throw;
    }
}

} // namespace VorskWindows
