#pragma once
// POP3Protocol: reads a mailbox on a POP3 server, logged in with USER and
// PASS (user name and password in Windows-1252) when it is made.
//
// Replies are single status lines: "+..." gives code OK (111) and the text
// after "+OK ", "-..." gives code ERR (222) and the text after "-ERR ";
// any other first byte is NetworkException 25. A negative reply to LIST,
// RETR, TOP or DELE is no error: the operation returns false (the list or
// target untouched). Messages and headers are delivered as the server sent
// them (CR LF line ends), stuffed dots removed, ending with the terminator
// line "."; a connection closed inside one is NetworkException 25.
//
// Deletions take effect only when the dialogue ends with QuitCommand;
// releasing the client without it leaves the messages in the mailbox.

#include <VorskNetworkProtocol/VorskProtocol.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace VorskNetwork {

class POP3Protocol : public Protocol {
public:
    static constexpr std::uint32_t OK = 111;
    static constexpr std::uint32_t ERR = 222;
    // A listing larger than this is refused (Pop3InvalidListOfMessage).
    static constexpr std::size_t MAX_LIST_SIZE = 64 * 1024 * 1024;

    // Connects, reads the greeting (whatever it says) and logs in; an empty
    // user name or a refused login raises Pop3LoginFailed.
    POP3Protocol(const std::u16string& server, std::uint16_t port, const std::u16string& userName,
                 const std::u16string& password, const InternetConfig* settings = nullptr);
    // The same over a socket that is already connected.
    POP3Protocol(const Vorsk::SmartPtr<TCPSocket>& socket, const std::u16string& userName,
                 const std::u16string& password);

    // Appends (number, size) per message, in the server's order; a line
    // that is not two numbers raises Pop3InvalidListOfMessage.
    void GetMessageList(std::vector<std::pair<std::uint32_t, std::uint32_t>>& list);
    // The whole message; `stop` (may be null) read true before a piece
    // leaves the rest unread, and the client is not reused.
    bool GetMail(std::uint32_t number, Vorsk::BinaryStreamBuf& target, const std::atomic<bool>* stop = nullptr);
    // The header alone (TOP number 0).
    bool GetMailHeader(std::uint32_t number, Vorsk::BinaryStreamBuf& target);
    bool DeleteMessage(std::uint32_t number);

protected:
    ~POP3Protocol() override;
    Reply ReceiveCommand() override;

private:
    void Start();
    bool Login();
};

} // namespace VorskNetwork
