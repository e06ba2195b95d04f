#pragma once
// FTPSession: the library's FTP client. It keeps one control connection,
// logs in (anonymously without a user name), and offers whole-file
// download, a folder listing split into folders and files, and the size
// and last-modification time of a file.
//
// Every command goes through Transmit: one line out, the reply read up to
// its final line ("ddd text"; the lines before it, such as "220-..." of a
// greeting, are skipped). A command that holds a carriage return or line
// feed (after trailing white space is trimmed) is refused with
// NetworkInvalidURIException (message 6) and nothing is sent. A reply
// longer than 64 KiB raises FTPUnexpectedServerReply; a connection that
// closes or stays silent for 60 s while a reply is awaited,
// NetworkTimeOutException (message 24).
//
// Data connections are opened per transfer in active mode: the session
// listens on its control connection's own local address (the interface
// that reaches the server), announces it with PORT, and accepts only the
// control connection's peer, within 60 s (NetworkTimeOutException). A
// command answered 530 logs in again ("REIN", USER, PASS) and is repeated
// once, with a new PORT before it when it transfers data; a second 530
// raises FTPLoginDenied. Replies and paths are 8-bit text; the user name
// and password go out in Windows-1252. MDTM times are UTC.
//
// One caller at a time.

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskCore/VorskDateTime.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskNetwork {

class IP;
class TCPSocket;
class TCPActiveSocket;
class TCPPassiveSocket;

class FTPSession {
public:
    // The time-out of every receive, send and accept, in milliseconds.
    static constexpr std::int32_t TIME_OUT = 60000;
    static constexpr std::size_t MAX_LISTING_SIZE = 64 * 1024 * 1024;

    FTPSession();
    // As Disconnect, dropping its network and FTP errors.
    virtual ~FTPSession();
    FTPSession(const FTPSession&) = delete;
    FTPSession& operator=(const FTPSession&) = delete;

    // Logs in to the server of `uri` (scheme ftp, else
    // NetworkInvalidURIException, message 6) with `userName` and `password`
    // ("anonymous" and an address-like password when empty; credentials in
    // the address are not used). A session that is connected already
    // ends its old control connection first. A refused USER raises
    // FTPLoginDenied (message 2); a refused PASS shows at the next command.
    void Connect(const URI& uri, const std::u16string& userName, const std::u16string& password);
    // Sends QUIT (its reply is not examined) and drops both connections.
    void Disconnect();
    bool IsConnected() const;

    // Writes the file's bytes to `output`. A 550 to RETR raises
    // NetworkFileNotFoundException (message 1, the session's address).
    void Download(const std::string& path, Vorsk::BinaryStreamBuf& output);
    void Download(const std::string& path, Vorsk::BinaryStream& output);
    // Appends the folder's entries (an empty path is "/") to the lists:
    // from a Unix or DOS LIST, else from NLST with a CWD probe per name.
    void List(std::vector<std::string>& folders, std::vector<std::string>& files, const std::string& path);
    // SIZE's answer; 0 when the server gives none.
    std::uint32_t GetSize(const std::string& path);
    // MDTM's answer (UTC); the current time when the server gives none.
    Vorsk::DateTime GetLastModified(const std::string& path);

    // Changes the time-out of the next connections and accepts
    // (milliseconds, at least 100); a test waits less for a silent server.
    void SetTimeOut(std::int32_t milliseconds);

    // The text of the last final reply line after its code and blank.
    const std::string& GetLastReplyText() const { return m_LastReplyText; }

    // ---- Parsers, for the session and its tests (replies: VorskFTPReplyReader.h) ----
    // Appends the names of a LIST text: the Unix lines ("drwxr-xr-x 2 u g
    // 4096 Jan 01 2020 name"; the name is the rest of the line, "d" marks
    // a folder, links are skipped), or when none matched the DOS lines
    // ("01-31-20 10:15AM <DIR> name"). False when no line matched.
    static bool ParseListing(const std::string& text, std::vector<std::string>& folders,
                             std::vector<std::string>& files);
    // The address and port of a 227 reply's text ("... (10,0,0,5,4,1)"
    // gives 10.0.0.5 and 1025); false without one.
    static bool ParsePassiveAddress(const std::string& text, std::uint32_t& address, std::uint16_t& port);

private:
    // Logs in: connects and reads the greeting, or sends REIN on the
    // connection there is.
    void Login();
    std::uint16_t Transmit(const std::string& command);
    // Reads one reply up to its final line; returns its code.
    std::uint16_t ReadReply();
    void PrepareControlConnection();
    // The PORT form; false when the server answered 530.
    bool PreparePassiveDataConnection();
    // The PASV form (not used by the transfers).
    void PrepareActiveDataConnection();
    // Sends `command` after a new PORT; a 530 logs in again and repeats
    // both once. Returns the command's code.
    std::uint16_t StartTransfer(const std::string& command);
    // Accepts the data connection (its failures as NetworkTimeOutException).
    void AcceptData();
    // Reads the data connection to its end; past `limit` bytes raises
    // FTPUnexpectedServerReply.
    void GetData(Vorsk::BinaryStreamBuf& output, std::uint64_t limit) const;
    // Sends a SIZE or MDTM; true with the reply text when it was 213.
    bool QueryFile(const std::string& command);
    // Reads the reply that ends a transfer: it must be 226.
    void EndTransfer();
    [[noreturn]] void ThrowTimeOut() const;

    URI m_URI;
    std::u16string m_UserName;
    std::u16string m_Password;
    Vorsk::SmartPtr<TCPActiveSocket> m_Control;
    Vorsk::SmartPtr<TCPSocket> m_Data;
    std::string m_LastReplyText;
    std::int32_t m_TimeOut = TIME_OUT;
};

} // namespace VorskNetwork
