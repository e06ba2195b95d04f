#pragma once
// Protocol: the common base of the text-line clients (SMTP, POP3, NNTP).
//
// It owns one connected TCP socket, sends command lines, reads the replies
// of SMTP and NNTP ("250-first", "250 last": a three-digit code, a blank
// or a '-' that announces another line, and text), and moves the data
// blocks that end with the line "." both ways. Subclasses build command
// texts, choose the code that means success and map failures to their
// exceptions.
//
// The dialogue's state: IDLE (no reply pending), SENDING (a request is
// being sent), AWAITING (a reply or a data block is due), RECEIVING_DATA
// (inside a data block) and DROPPED (QuitCommand failed and let the
// connection go). A reply read in state IDLE is empty, without a receive.
//
// Replies: the first line must start with three digits and a blank or '-'
// (else NetworkException 25, "unexpected data"); a code below 100 (such as
// "099") is NetworkException 5 with the code as its parameter. Later lines
// keep the first line's code; their first four bytes are skipped, and a
// line shorter than that is NetworkException 25. The text is every line
// from its fifth byte, line end included. A server that closes inside a
// reply, or a reply past 64 KiB, is NetworkException 25 as well: the
// reader never waits for bytes that cannot come nor grows without bound.
//
// Commands: a command holding CR, LF or NUL would smuggle a second command
// to the server; SendCommand raises NetworkException 25 before any byte of
// it goes out.
//
// Data blocks received: the bytes as the server sent them, each stuffed dot
// (a line starting ".." gives "."), up to and including the terminator
// line "."; bytes after the terminator stay for the next reply. A
// connection closed inside a block ends the block without an error, in
// state RECEIVING_DATA, so that the caller can tell it from a whole one.
//
// Data blocks sent: every line end goes out as CR LF (bare LF and CR LF
// alike), a '.' is put before each line that starts with '.', and the
// terminator line follows.
//
// Socket failures raise the socket tree's exceptions and leave the state
// as it was. One object serves one thread at a time; only the reference
// count is shared between threads.

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace VorskNetwork {

class InternetConfig;
class TCPSocket;

class Protocol : public Vorsk::RefCounted {
public:
    enum State : std::int32_t { IDLE = 0, SENDING = 1, AWAITING = 2, RECEIVING_DATA = 3, DROPPED = 4 };

    struct Reply {
        std::uint32_t code = 0;
        std::string text;
    };

    // Replies longer than this are refused (NetworkException 25).
    static constexpr std::size_t MAX_REPLY_SIZE = 64 * 1024;
    // Receive and send time-outs of the socket, in milliseconds.
    static constexpr std::int32_t SOCKET_TIMEOUT = 10000;

    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    // Sends "QUIT" and reads the reply; any failure lets the socket go and
    // leaves the state DROPPED. Never throws.
    void QuitCommand() noexcept;

    State GetState() const { return m_State; }

protected:
    // Resolves `server` (a failure raises NetworkHostNotFoundException),
    // connects to its `port` with SOCKET_TIMEOUT for each send and receive,
    // and sets no-delay when asked. `settings` null: the process-wide ones.
    // The greeting is not read: each subclass sets AWAITING and reads it.
    Protocol(const std::u16string& server, std::uint16_t port, const std::u16string& userName,
             const std::u16string& password, const InternetConfig* settings, bool noDelay);
    // Over a socket that is already connected (a test's peer, or a socket
    // that wraps the connection in TLS).
    Protocol(const Vorsk::SmartPtr<TCPSocket>& socket, const std::u16string& userName,
             const std::u16string& password, const InternetConfig* settings);
    // Sends nothing: call QuitCommand first for a polite end.
    ~Protocol() override;

    // Sends the command and its line end, then reads the reply through
    // ReceiveCommand.
    Reply SendCommand(const std::string& command);
    // Sends the text as it stands; no reply is read.
    void SendData(const std::string& text);
    // Sends the buffer's remaining content as a data block (see above), then
    // waits for the reply (AWAITING), which ReceiveCommand reads.
    void SendData(Vorsk::BinaryStreamBuf& source);

    // Reads one whole numeric reply.
    virtual Reply ReceiveCommand();
    // Reads one line, without its CR LF; the bounds and errors of replies.
    std::string ReceiveLine();

    // Delivers the next at most `size` bytes of a data block; 0 when the
    // block has ended (state IDLE) or the connection closed inside it.
    std::uint32_t ReceiveData(char* buffer, std::uint32_t size);
    // Copies the data block into `target` in pieces of up to 4096 bytes
    // until it ends, or until `stop` (may be null) reads true before a
    // piece: the rest of the block then stays unread and the connection
    // cannot serve further commands.
    void ReceiveData(Vorsk::BinaryStreamBuf& target, const std::atomic<bool>* stop);

    // Reads a whole data block (state AWAITING first) into `block`, for
    // listings held in memory. False when the block passed `limit` bytes
    // (the rest stays unread) or the connection closed inside it.
    bool ReceiveBlock(std::string& block, std::size_t limit);
    // After a stop-aware ReceiveData: raises NetworkException 25 when the
    // block ended because the connection closed, not because it was whole
    // or `stop` cut it short.
    void CheckBlockEnded(const std::atomic<bool>* stop) const;

    void SetState(State state) { m_State = state; }
    const std::u16string& GetUserName() const { return m_UserName; }
    const std::u16string& GetPassword() const { return m_Password; }
    const InternetConfig* GetSettings() const { return m_Settings; }
    // A user name or password as the login commands send it: Windows-1252.
    static std::string LoginText(const std::u16string& text);

private:
    // Appends the next received bytes (at most `size`) to the line buffer;
    // false when the server has closed the connection.
    bool ReceiveMore(std::uint32_t size);
    void Send(const std::string& bytes);

    // Where the data block reader stands: the terminator and stuffed dots
    // are found at line starts, whatever the receives' splits.
    enum class BlockPosition { LINE_START, DOT, DOT_CR, INSIDE, CR };

    State m_State = IDLE;
    std::string m_Line;
    Vorsk::SmartPtr<TCPSocket> m_Socket;
    // Block bytes decoded and not yet delivered.
    std::string m_Block;
    BlockPosition m_BlockPosition = BlockPosition::LINE_START;
    std::u16string m_UserName;
    std::u16string m_Password;
    const InternetConfig* m_Settings;
};

} // namespace VorskNetwork
