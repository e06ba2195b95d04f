// The FTP session and connection: listing and reply parsers as tables, a
// scripted server for the replies real servers seldom give, and pyftpdlib
// for logins, listings and downloads.

#include "HTTPTestServers.h"

#include <VorskNetworkProtocol/VorskFTPConnection.h>
#include <VorskNetworkProtocol/VorskFTPReplyReader.h>
#include <VorskNetworkProtocol/VorskFTPSession.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VorskNetwork::FTPTesting {

using Testing::ExpectCatalogueError;
using Vorsk::Testing::Utf8;
namespace Ids = ProtocolMessages;

// Turns each byte into one UTF-16 unit without decoding, so it is right for ASCII text only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// ---- Parsers ------------------------------------------------------------------

TEST(FTPListing, UnixAndDosLines)
{
    // One listing as the server would send it, the names expected from it, and the value
    // ParseListing should return.
    struct Case {
        const char* text;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        bool matched;
    };
    // The rows fix the parser's rules: spaces inside a name stay, special mode letters such as t
    // and s count as a Unix line, a symbolic link is dropped although the listing matches, and "."
    // and ".." are returned like other folders. A text with no line of either form gives false and
    // no names.
    const Case cases[] = {
        {"drwxr-xr-x 2 user group 4096 Jan 01 2020 docs\r\n", {"docs"}, {}, true},
        {"-rw-r--r-- 1 user group 10 Jan 01 2020 my-file.txt\r\n", {}, {"my-file.txt"}, true},
        {"-rw-r--r-- 1 user group 10 Jan 01 12:30 a b.pdf\n", {}, {"a b.pdf"}, true},
        {"drwxrwxrwt 2 root root 40 Jan 01 2020 tmp\n", {"tmp"}, {}, true},
        {"-rwsr-sr-x 1 root root 40 Jan 01 2020 setid\n", {}, {"setid"}, true},
        {"lrwxrwxrwx 1 user group 4 Jan 01 2020 link -> docs\n"
         "-rw-r--r-- 1 user group 10 Jan 01 2020 kept\n",
         {},
         {"kept"},
         true},
        {"drwxr-xr-x 2 u g 6 Jan 01 2020 .\ndrwxr-xr-x 2 u g 6 Jan 01 2020 ..\n", {".", ".."}, {}, true},
        {"01-31-20 10:15AM <DIR> docs\r\n01-31-20 10:15AM 1024 a.txt\r\n", {"docs"}, {"a.txt"}, true},
        {"01-31-20  10:15AM       <DIR>          two words\n", {"two words"}, {}, true},
        // A Unix match leaves the DOS lines out.
        {"01-31-20 10:15AM 1024 dos.txt\n-rw-r--r-- 1 u g 1 Jan 01 2020 unix.txt\n", {}, {"unix.txt"}, true},
        {"total 0\r\n\r\nnothing here\n", {}, {}, false},
        {"", {}, {}, false},
    };
    for (const Case& item : cases) {
        // New vectors for each row keep the names of one listing out of the next comparison.
        std::vector<std::string> folders;
        std::vector<std::string> files;
        EXPECT_EQ(FTPSession::ParseListing(item.text, folders, files), item.matched) << item.text;
        EXPECT_EQ(folders, item.folders) << item.text;
        EXPECT_EQ(files, item.files) << item.text;
    }
}

TEST(FTPReplies, FinalLinesAndPassiveAddresses)
{
    EXPECT_TRUE(FTPReplyReader::IsFinalLine("226 Transfer complete"));
    EXPECT_TRUE(FTPReplyReader::IsFinalLine("226 "));
    EXPECT_FALSE(FTPReplyReader::IsFinalLine("220-Welcome"));
    // A final line needs three digits and a space, so a bare code does not end a reply, while "226
    // " with nothing after it does.
    EXPECT_FALSE(FTPReplyReader::IsFinalLine("226"));
    EXPECT_FALSE(FTPReplyReader::IsFinalLine(" 226 x"));

    // Bytes in, replies out: the lines before the final one are skipped,
    // CR, LF and CR LF all end lines.
    FTPReplyReader reader;
    std::vector<std::string> replies;
    for (const char byte : std::string("220-a\r\n220-b\n\n220 ready\r\n331 \r226 done\n")) {
        // Add returns true at the byte that completes a final line. The input holds three: "220
        // ready", "331 " ended by a lone CR, and "226 done". The second has no text after its
        // space, so HasText is false and only the code is recorded. The "220-" lines and the empty
        // line give nothing.
        if (reader.Add(byte))
            replies.push_back(std::to_string(reader.Code()) + (reader.HasText() ? ":" + reader.Text() : ""));
    }
    EXPECT_EQ(replies, (std::vector<std::string>{"220:ready", "331", "226:done"}));
    // Feeds one byte more than the limit as lines of 79 letters and a line feed, none of them
    // final. The limit therefore has to cover the reply as a whole; a limit on the length of a
    // single line would not stop this input.
    FTPReplyReader endless;
    EXPECT_THROW(
        {
            for (std::size_t i = 0; i <= FTPReplyReader::MAX_REPLY_SIZE; ++i)
                endless.Add(i % 80 == 79 ? '\n' : 'x');
        },
        FTPUnexpectedServerReply);

    std::uint32_t address = 0;
    std::uint16_t port = 0;
    ASSERT_TRUE(FTPSession::ParsePassiveAddress("Entering Passive Mode (10,0,0,5,4,1)", address, port));
    // The first four numbers form the address with the first in the highest byte: 10,0,0,5 is
    // 0x0A000005. The last two form the port: 4 * 256 + 1 = 1025.
    EXPECT_EQ(address, 0x0A000005u);
    EXPECT_EQ(port, 1025);
    // The brackets are not required, and a number above 255 is reduced instead of refused: 300
    // becomes 44, so the port is 44 * 256 + 2 = 11266.
    ASSERT_TRUE(FTPSession::ParsePassiveAddress("=127,0,0,1,300,2", address, port));
    EXPECT_EQ(port, (300 % 256) * 256 + 2);
    EXPECT_FALSE(FTPSession::ParsePassiveAddress("Entering Passive Mode", address, port));
}

// ---- Scripted server --------------------------------------------------------------

// An FTP server on a thread: greets, then answers each command line with
// what `handler` gives. A reply may open the data connection to the last
// PORT address and send bytes over it before its closing text.
class ScriptedFTPServer {
public:
    // What the server does for one command. The order is fixed: text, then either the close or the
    // data transfer, then the closing text.
    struct Reply {
        // Not explicit, so that a handler can return a braced text alone for a plain reply without
        // a transfer.
        Reply(std::string text_, bool transfer_ = false, std::string data_ = {}, std::string after_ = {},
              bool close_ = false)
            : text(std::move(text_)), transfer(transfer_), data(std::move(data_)), after(std::move(after_)), close(close_)
        {
        }

        std::string text;         // sent first ("150 ...\r\n")
        bool transfer = false;    // then connect to the PORT address and send `data`
        std::string data;
        std::string after;        // sent after the transfer ("226 ...\r\n")
        bool close = false;       // close the control connection after `text`
    };
    using Handler = std::function<Reply(const std::string& command)>;

    ScriptedFTPServer(std::string greeting, Handler handler)
        : m_Greeting(std::move(greeting)), m_Handler(std::move(handler)), m_Thread([this] { Serve(); })
    {
    }
    // The flag must be set before the wake-up connection, or Serve would take that connection for
    // a client. Serve looks at the flag only between clients, so the join waits while a client
    // keeps its control connection open. The tests declare the session after the server, so that
    // it is destroyed first.
    ~ScriptedFTPServer()
    {
        m_Stop = true;
        // Wakes the accept.
        Testing::Descriptor wake = Testing::Connect(m_Listener.Port());
        m_Thread.join();
    }

    std::uint16_t Port() const { return m_Listener.Port(); }
    // Returns a copy made under the lock, because the server thread may be adding commands at the
    // same time.
    std::vector<std::string> Commands() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Commands;
    }

private:
    // Runs on the server thread and serves one client at a time. The outer loop accepts a control
    // connection and greets; the inner loop cuts the incoming bytes into command lines and answers
    // each one. Leaving the inner loop closes the connection and goes back to accepting.
    void Serve()
    {
        while (!m_Stop) {
            Testing::Descriptor control = m_Listener.Accept();
            if (m_Stop || !control.Valid())
                return;
            Testing::SendAll(control.Get(), m_Greeting);
            std::string received;
            std::uint16_t dataPort = 0;
            for (;;) {
                // One recv may bring half a command or several. Bytes stay in the buffer until
                // their CR LF has arrived, and complete lines are taken out before more is
                // received.
                const std::size_t end = received.find("\r\n");
                if (end == std::string::npos) {
                    char piece[4096];
                    const ssize_t count = ::recv(control.Get(), piece, sizeof piece, 0);
                    // Zero means that the client closed the connection and a negative count is an
                    // error; both end this client.
                    if (count <= 0)
                        break;
                    received.append(piece, static_cast<std::size_t>(count));
                    continue;
                }
                const std::string command = received.substr(0, end);
                received.erase(0, end + 2);
                {
                    // The command is recorded before its reply is sent, so a test that has seen
                    // the reply finds the command in the list. The block releases the lock before
                    // the handler runs.
                    std::lock_guard<std::mutex> hold(m_Lock);
                    m_Commands.push_back(command);
                }
                if (command.rfind("PORT ", 0) == 0) {
                    unsigned a, b, c, d, high, low;
                    // Skips the five characters of "PORT " and reads six numbers. The last two
                    // give the port, so 4,1 means 1025; the address numbers are parsed but not
                    // used. A malformed command leaves the earlier port in place.
                    if (std::sscanf(command.c_str() + 5, "%u,%u,%u,%u,%u,%u", &a, &b, &c, &d, &high, &low) == 6)
                        dataPort = static_cast<std::uint16_t>(high * 256 + low);
                }
                // The handler runs on this thread, so variables that a test captures by reference
                // are changed here and not on the test's own thread.
                const Reply reply = m_Handler(command);
                Testing::SendAll(control.Get(), reply.text);
                // Checked before the transfer, so a reply with close set sends neither data nor
                // closing text.
                if (reply.close)
                    break;
                if (reply.transfer) {
                    {
                        // The inner block ends the data connection before the closing text goes
                        // out. In FTP's stream mode the close is what marks the end of the file.
                        Testing::Descriptor data = Testing::Connect(dataPort);
                        Testing::SendAll(data.Get(), reply.data);
                    }
                    Testing::SendAll(control.Get(), reply.after);
                }
            }
        }
    }

    std::string m_Greeting;
    Handler m_Handler;
    Testing::LoopbackListener m_Listener;
    // Atomic because the destructor sets it on one thread while Serve reads it on another.
    std::atomic<bool> m_Stop{false};
    mutable std::mutex m_Lock;
    std::vector<std::string> m_Commands;
    // Declared last so that it is built last: the thread starts running Serve at once and uses the
    // listener, the lock and the handler, which must exist by then.
    std::thread m_Thread;
};

// The replies of a willing server; `special` answers first when it gives
// a text.
ScriptedFTPServer::Reply Willing(const std::string& command)
{
    // rfind with position 0 can match only at the start of the command, so it is a prefix test
    // that does not search the rest.
    if (command.rfind("USER ", 0) == 0)
        return {"331 Password please.\r\n"};
    if (command.rfind("PASS ", 0) == 0)
        return {"230 Logged in.\r\n"};
    if (command.rfind("PORT ", 0) == 0 || command == "TYPE I")
        return {"200 OK.\r\n"};
    if (command == "REIN")
        return {"220 Ready again.\r\n"};
    if (command == "QUIT")
        return {"221 Bye.\r\n"};
    if (command.rfind("MDTM ", 0) == 0)
        return {"213 20200131101530\r\n"};
    // 12 is the length of "hello, world", the content that RETR sends below.
    if (command.rfind("SIZE ", 0) == 0)
        return {"213 12\r\n"};
    if (command.rfind("RETR ", 0) == 0)
        return {"150 Opening.\r\n", true, "hello, world", "226 Transfer complete\r\n"};
    // Commands without an answer above, LIST among them, get this refusal. A test that needs them
    // supplies its own reply before calling this function.
    return {"502 Not here.\r\n"};
}

// The path is joined directly to the port, so it has to begin with a slash.
URI Address(std::uint16_t port, const std::string& path = "/file.txt")
{
    return URI(Wide("ftp://127.0.0.1:" + std::to_string(port) + path));
}

TEST(FTPScripted, AMultiLineGreetingAndReplyTexts)
{
    ScriptedFTPServer server("220-Welcome\r\n220-to the\r\n220 scripted server\r\n", [](const std::string& command) {
        // The reply ends right after its space, so it has a code but no text. This is the case in
        // which GetLastReplyText keeps the earlier value.
        if (command.rfind("SIZE ", 0) == 0)
            return ScriptedFTPServer::Reply{"213 \r\n"};
        return Willing(command);
    });
    FTPSession session;
    session.Connect(Address(server.Port()), u"", u"");
    EXPECT_TRUE(session.IsConnected());
    const auto commands = server.Commands();
    ASSERT_GE(commands.size(), 2u);
    // Empty user name and password in Connect turn into an anonymous login.
    EXPECT_EQ(commands[0], "USER anonymous");
    EXPECT_EQ(commands[1].rfind("PASS ", 0), 0u);
    // Binary mode right after the login, so that SIZE counts bytes.
    EXPECT_EQ(commands[2], "TYPE I");
    // "OK." is the answer to TYPE I, which makes that the last command of the login.
    EXPECT_EQ(session.GetLastReplyText(), "OK.");
    // A four-character final line leaves the text as it was.
    EXPECT_EQ(session.GetSize("/a"), 0u);
    EXPECT_EQ(session.GetLastReplyText(), "OK.");
    // The scripted MDTM answer 20200131101530 reads as 31 January 2020, 10:15:30. The month
    // argument counts from 0, so January is 0.
    EXPECT_EQ(session.GetLastModified("/a"), Vorsk::DateTime(2020, 0, 31, 10, 15, 30, true));

    Vorsk::ByteStreamBuf content;
    session.Download("/file.txt", content);
    EXPECT_EQ(content.Bytes(), "hello, world");
    EXPECT_EQ(session.GetLastReplyText(), "Transfer complete");
    const auto all = server.Commands();
    // PORT announces the control connection's own address.
    const auto port = std::find_if(all.begin(), all.end(), [](const std::string& c) { return c.rfind("PORT ", 0) == 0; });
    ASSERT_NE(port, all.end());
    // The rest of the command is the port, which differs from run to run, so only the address part
    // is compared.
    EXPECT_EQ(port->rfind("PORT 127,0,0,1,", 0), 0u) << *port;
    session.Disconnect();
    EXPECT_FALSE(session.IsConnected());
    EXPECT_EQ(server.Commands().back(), "QUIT");
}

TEST(FTPScripted, LoginRefusalsAndTheRenewedLogin)
{
    {
        ScriptedFTPServer server("220 Hi\r\n", [](const std::string& command) {
            // The refusal comes at USER, before a password is asked for, so this denial shows up
            // in Connect itself.
            if (command.rfind("USER ", 0) == 0)
                return ScriptedFTPServer::Reply{"530 Not you.\r\n"};
            return Willing(command);
        });
        FTPSession session;
        ExpectCatalogueError<FTPLoginDenied>([&] { session.Connect(Address(server.Port()), u"who", u"pw"); },
                                             Ids::FTP_LOGIN_DENIED);
    }
    {
        // The password is refused at the next command: the session logs in
        // again (REIN) and sends PORT again before the repeated RETR.
        int retrs = 0;
        ScriptedFTPServer server("220 Hi\r\n", [&retrs](const std::string& command) {
            // The counter goes up only for a RETR, because && stops at the first false side. The
            // first RETR is refused and the second falls through to the normal answer.
            if (command.rfind("RETR ", 0) == 0 && retrs++ == 0)
                return ScriptedFTPServer::Reply{"530 Log in first.\r\n"};
            return Willing(command);
        });
        FTPConnection connection(nullptr);
        connection.Connect(Address(server.Port()), u"user", u"secret");
        char piece[64];
        // Connect alone does not download; the RETR that gets refused is sent by this read. The
        // new login and the repeated download happen inside the same call, which still returns all
        // 12 bytes.
        EXPECT_EQ(connection.Read(piece, sizeof piece), 12u);
        std::vector<std::string> commands = server.Commands();
        // The port numbers in PORT change with each run, so the arguments are cut off before the
        // comparison.
        for (std::string& command : commands)
            if (command.rfind("PORT ", 0) == 0)
                command = "PORT";
        // Ten commands cover the part of interest: three for the refused download, four for REIN
        // and the new login, and three for the repeat. What Connect sent earlier is left out.
        const std::vector<std::string> tail(commands.end() - 10, commands.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"PORT", "TYPE I", "RETR /file.txt", "REIN", "USER user",
                                                   "PASS secret", "TYPE I", "PORT", "TYPE I", "RETR /file.txt"}))
            << ::testing::PrintToString(commands);
    }
}

TEST(FTPScripted, ASecond530IsALoginDenial)
{
    ScriptedFTPServer server("220 Hi\r\n", [](const std::string& command) {
        // Each RETR is refused here, also the one after the renewed login. The session must log in
        // again once and then give up, since repeating without a limit would never end.
        if (command.rfind("RETR ", 0) == 0)
            return ScriptedFTPServer::Reply{"530 Still not.\r\n"};
        return Willing(command);
    });
    FTPSession session;
    session.Connect(Address(server.Port()), u"user", u"secret");
    Vorsk::ByteStreamBuf content;
    ExpectCatalogueError<FTPLoginDenied>([&] { session.Download("/file.txt", content); }, Ids::FTP_LOGIN_DENIED);
}

TEST(FTPScripted, FailuresOfTheServer)
{
    ScriptedFTPServer server("220 Hi\r\n", [](const std::string& command) {
        // The special paths each stand for one failure: 550 is a path that cannot be fetched,
        // /silent announces a transfer but never opens the data connection, and /gone closes the
        // control connection in the middle of a multi-line reply.
        if (command == "RETR /folder")
            return ScriptedFTPServer::Reply{"550 Not a plain file.\r\n"};
        if (command == "RETR /silent")
            return ScriptedFTPServer::Reply{"150 Opening.\r\n"};
        if (command == "RETR /gone")
            return ScriptedFTPServer::Reply{"150-Opening\r\n", false, {}, {}, true};
        if (command.rfind("MDTM ", 0) == 0 || command.rfind("SIZE ", 0) == 0)
            return ScriptedFTPServer::Reply{"502 No.\r\n"};
        return Willing(command);
    });
    FTPSession session;
    // Limits the wait in the /silent case, where nothing else would end it.
    session.SetTimeOut(300);
    const URI address = Address(server.Port(), "/x");
    session.Connect(address, u"", u"");
    // No MDTM: the current time; no SIZE: 0.
    const auto before = Vorsk::DateTime::GetCurrentDateTime().UTCTime();
    // The time was taken before the call, so a session that falls back to the current time can
    // return only the same or a later one.
    EXPECT_GE(session.GetLastModified("/x").UTCTime(), before);
    EXPECT_EQ(session.GetSize("/x"), 0u);

    Vorsk::ByteStreamBuf content;
    try {
        session.Download("/folder", content);
        ADD_FAILURE() << "a folder was downloaded";
    } catch (const NetworkFileNotFoundException& error) {
        // The message names the address given to Connect, which ends in /x here, and not the path
        // passed to Download.
        EXPECT_NE(Utf8(error.What()).find(Utf8(address.GetUnescapedURI())), std::string::npos);
    }
    // A path with a line break is refused before anything is sent.
    const std::size_t sent = server.Commands().size();
    ExpectCatalogueError<NetworkInvalidURIException>(
        [&] { session.Download("/a\r\nDELE /b", content); }, Ids::INVALID_FTP_URI);
    EXPECT_EQ(server.Commands().size(), sent + 2); // PORT and TYPE I only
    // A data connection that never comes, then a close inside a reply.
    ExpectCatalogueError<NetworkTimeOutException>([&] { session.Download("/silent", content); },
                                                  Ids::DOWNLOAD_TIMEOUT);
    // This case comes last because the server drops the control connection in it, which leaves the
    // session nothing to send further commands on.
    ExpectCatalogueError<NetworkTimeOutException>([&] { session.Download("/gone", content); }, Ids::DOWNLOAD_TIMEOUT);
}

TEST(FTPScripted, TheNameProbeWhenNoLineMatches)
{
    // LIST answers with a line in neither known format, so the session has to ask for bare names
    // with NLST and find out by CWD which of them are folders. "CWD sub" is accepted, so sub is a
    // folder; "CWD file.txt" gets 550, so it is a file. "CWD .." is accepted to let the probe step
    // back up.
    ScriptedFTPServer server("220 Hi\r\n", [](const std::string& command) {
        if (command == "LIST /pub")
            return ScriptedFTPServer::Reply{"150 Here.\r\n", true, "odd listing\r\n", "226 Done.\r\n"};
        if (command == "NLST /pub")
            return ScriptedFTPServer::Reply{"150 Here.\r\n", true, "sub\r\nfile.txt\r\n", "226 Done.\r\n"};
        if (command == "CWD sub")
            return ScriptedFTPServer::Reply{"250 OK.\r\n"};
        if (command.rfind("CWD ", 0) == 0)
            return ScriptedFTPServer::Reply{command == "CWD .." ? "250 OK.\r\n" : "550 No.\r\n"};
        return Willing(command);
    });
    FTPSession session;
    session.Connect(Address(server.Port()), u"", u"");
    std::vector<std::string> folders;
    std::vector<std::string> files;
    session.List(folders, files, "/pub");
    EXPECT_EQ(folders, std::vector<std::string>{"sub"});
    EXPECT_EQ(files, std::vector<std::string>{"file.txt"});
}

TEST(FTPScripted, AForeignPeerOnTheDataPortIsTurnedAway)
{
    // The handler writes this and the descriptor below on the server thread. Both are declared
    // before the server, so they outlive the thread that uses them.
    std::uint16_t lastPort = 0;
    Testing::Descriptor foreign;
    ScriptedFTPServer server("220 Hi\r\n", [&](const std::string& command) {
        if (command.rfind("PORT ", 0) == 0) {
            unsigned a, b, c, d, high, low;
            std::sscanf(command.c_str() + 5, "%u,%u,%u,%u,%u,%u", &a, &b, &c, &d, &high, &low);
            // Remembered from PORT, because the port is needed later, when RETR arrives.
            lastPort = static_cast<std::uint16_t>(high * 256 + low);
        }
        // Another local address knocks before the server's own connection.
        if (command.rfind("RETR ", 0) == 0)
            foreign = Testing::ConnectFrom("127.0.0.2", "127.0.0.1", lastPort);
        return Willing(command);
    });
    FTPSession session;
    session.Connect(Address(server.Port()), u"", u"");
    Vorsk::ByteStreamBuf content;
    session.Download("/file.txt", content);
    // The foreign connection was made inside the handler, before the 150 reply and the server's
    // own data connection. The session must therefore drop the first peer and go on waiting for
    // the right one.
    EXPECT_EQ(content.Bytes(), "hello, world");
    char byte;
    // Zero means that the session closed the foreign connection, and -1 that it was reset or never
    // came about. Either way the peer received no byte.
    EXPECT_LE(::recv(foreign.Get(), &byte, 1, 0), 0);
}

// ---- pyftpdlib ----------------------------------------------------------------------

class PyFTPServer {
public:
    static constexpr const char* PYTHON = "/usr/bin/python3";
    static constexpr const char* USER = "reader";
    static constexpr const char* PASSWORD = "ftp secret";

    static bool Available()
    {
        // The check starts a Python process, so its result is kept for later calls. Error output
        // is discarded, and only the exact "1" printed after a successful import counts as
        // available.
        static const bool available =
            Vorsk::Testing::CommandOutput(std::string(PYTHON) + " -c 'import pyftpdlib; print(1)' 2>/dev/null") == "1\n";
        return available;
    }
    static PyFTPServer& Instance()
    {
        // Started at the first call and shared by the tests that follow, which is why each of them
        // works in a folder of its own below Root().
        static PyFTPServer server;
        return server;
    }

    std::uint16_t Port() const { return m_Port; }
    bool Started() const { return m_Started; }
    std::string Root() const { return m_Folder.File("root"); }
    std::string Log() const { return Vorsk::Testing::ReadFile(m_Folder.File("server.log")); }

private:
    PyFTPServer()
    {
        ::mkdir(Root().c_str(), 0755);
        // The server binds a port of its own choosing and says which.
        m_Process = std::make_unique<Testing::ChildProcess>(
            std::vector<std::string>{PYTHON, VORSK_FTP_TEST_SERVER, "0", Root(), USER, PASSWORD},
            m_Folder.File("server.log"));
        // Port 0 means that no listening port was found. The fixture turns that into a failure
        // that shows the server's log.
        m_Port = Testing::ListeningPort(m_Folder.File("server.log"), *m_Process);
        m_Started = m_Port != 0;
    }

    // Declared before the process, so it is destroyed after it: the server is gone before its
    // folder is.
    Vorsk::Testing::ScratchDirectory m_Folder;
    std::uint16_t m_Port = 0;
    std::unique_ptr<Testing::ChildProcess> m_Process;
    bool m_Started = false;
};

class FTPPyftpdlibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing package skips the test, but a package that is there and whose server does not
        // start is a failure.
        if (!PyFTPServer::Available())
            GTEST_SKIP() << "python3-pyftpdlib is not installed";
        ASSERT_TRUE(Server().Started()) << Server().Log();
    }
    static PyFTPServer& Server() { return PyFTPServer::Instance(); }
    // Returns the number as text, for comparison with a literal. The search goes on one character
    // after each hit, so overlapping hits count as well.
    static std::string Count(const std::string& text, const std::string& what)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return std::to_string(count);
    }
};

TEST_F(FTPPyftpdlibTest, LoginsAndAListedTree)
{
    // The process's umask can take bits away from the mode given to mkdir, so the sticky folder
    // gets its full mode from a separate chmod. Its listing then ends in t instead of x, which the
    // parser must still accept as a folder.
    const std::string root = Server().Root() + "/tree";
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/sticky").c_str(), 01777);
    ::chmod((root + "/sticky").c_str(), 01777);
    ::mkdir((root + "/sub-folder").c_str(), 0755);
    Vorsk::Testing::WriteFile(root + "/my-file.txt", "a");
    Vorsk::Testing::WriteFile(root + "/a b.pdf", "b");
    ASSERT_EQ(::symlink("my-file.txt", (root + "/link").c_str()), 0);

    // Runs the same checks for the anonymous login and for the named account; both must see the
    // same tree.
    for (const auto& [user, password] : {std::pair<std::u16string, std::u16string>{u"", u""},
                                         std::pair<std::u16string, std::u16string>{Wide(PyFTPServer::USER),
                                                                                    Wide(PyFTPServer::PASSWORD)}}) {
        FTPSession session;
        session.Connect(Address(Server().Port(), "/"), user, password);
        std::vector<std::string> folders;
        std::vector<std::string> files;
        session.List(folders, files, "/tree");
        // The order of a listing is up to the server, so both lists are sorted before they are
        // compared.
        std::sort(folders.begin(), folders.end());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(folders, (std::vector<std::string>{"sticky", "sub-folder"}));
        // pyftpdlib lists a link as the file it leads to.
        EXPECT_TRUE(std::find(files.begin(), files.end(), "my-file.txt") != files.end());
        // The files are looked up one by one and not compared as a whole list, because the link
        // adds an entry of its own.
        EXPECT_TRUE(std::find(files.begin(), files.end(), "a b.pdf") != files.end());
    }
    FTPSession session;
    ExpectCatalogueError<FTPLoginDenied>(
        [&] {
            session.Connect(Address(Server().Port(), "/"), Wide(PyFTPServer::USER), u"wrong");
            // A refused password shows at the next command: its 530 logs
            // in again, and the second 530 is the denial.
            Vorsk::ByteStreamBuf content;
            session.Download("/tree/my-file.txt", content);
        },
        Ids::FTP_LOGIN_DENIED);
}

TEST_F(FTPPyftpdlibTest, FilesDownloadByteForByteAtTheFirstRead)
{
    ::mkdir((Server().Root() + "/files").c_str(), 0755);
    // Covers an empty file, a size of 8 KiB, one byte more, and 20 MiB, so that both a small
    // remainder and a long transfer are tested.
    for (const std::size_t size : {std::size_t(0), std::size_t(8192), std::size_t(8193), std::size_t(20 << 20)}) {
        const std::string name = "/files/f" + std::to_string(size) + ".bin";
        const std::string content = Testing::PatternBytes(size, static_cast<std::uint32_t>(size));
        Vorsk::Testing::WriteFile(Server().Root() + name, content);
        struct stat status;
        // The file's modification time is read from the disk, to be compared below with the time
        // the server reports.
        ASSERT_EQ(::stat((Server().Root() + name).c_str(), &status), 0);

        std::unique_ptr<Connection> connection(CreateConnection(URI::SCHEME_FTP, nullptr, false));
        connection->Connect(Address(Server().Port(), name), u"", u"");
        EXPECT_TRUE(connection->IsConnected());
        // The size is still 0 here although the file exists, since this connection learns it from
        // the download. The check after the reading loop expects the real value.
        EXPECT_EQ(connection->GetSize(), 0u);
        EXPECT_EQ(connection->GetLastModified().UTCTime(), status.st_mtim.tv_sec) << size;
        EXPECT_EQ(connection->GetContentType(), "");
        // The log is shared by all tests on this server. Remembering its length here lets the
        // count below look at the reads of this file only.
        const std::string before = Server().Log();
        std::string received;
        // 7001 divides none of the non-empty sizes, so the last piece is a partly filled one: 8192
        // bytes, for example, leave at most 1191 for the read after a full buffer.
        std::vector<char> piece(7001);
        while (const std::uint32_t count = connection->Read(piece.data(), static_cast<std::uint32_t>(piece.size())))
            received.append(piece.data(), count);
        // Compared inside EXPECT_TRUE, so that a failure prints the two sizes and not megabytes of
        // content.
        EXPECT_TRUE(received == content) << size << " bytes, got " << received.size();
        EXPECT_EQ(connection->GetSize(), size);
        // Only the first read downloads; an empty file downloads again.
        if (size == 0) {
            // For an empty file the loop above already made one read that returned 0. This second
            // read sends RETR again, hence the expected count of 2 in the log.
            EXPECT_EQ(connection->Read(piece.data(), 1), 0u);
        }
        const std::string log = Server().Log().substr(before.size());
        EXPECT_EQ(Count(log, "<- RETR "), size == 0 ? "2" : "1") << log;

        FTPSession session;
        session.Connect(Address(Server().Port(), "/"), u"", u"");
        EXPECT_EQ(session.GetSize(name), size);
    }
}

TEST_F(FTPPyftpdlibTest, AFoldersDownloadIsRefused)
{
    ::mkdir((Server().Root() + "/folder").c_str(), 0755);
    std::unique_ptr<Connection> connection(CreateConnection(URI::SCHEME_FTP, nullptr, false));
    // Connecting to a folder succeeds, because the path is not fetched yet; the refusal appears at
    // the first read.
    connection->Connect(Address(Server().Port(), "/folder"), u"", u"");
    char piece[16];
    ExpectCatalogueError<NetworkFileNotFoundException>([&] { connection->Read(piece, sizeof piece); },
                                                       Ids::FILE_NOT_FOUND);
    // The scheme is checked at Connect: an FTP connection given an http address refuses it as an
    // invalid FTP address.
    ExpectCatalogueError<NetworkInvalidURIException>(
        [&] { connection->Connect(URI(std::u16string(u"http://127.0.0.1/")), u"", u""); }, Ids::INVALID_FTP_URI);
}

// ---- vsftpd ------------------------------------------------------------------------

// vsftpd on 127.0.0.1, active mode, UTC times: anonymous logins in Root(),
// and named logins of system accounts (PAM) but for the one listed in
// DENIED_USER, whose USER it refuses with 530. Failed logins are not
// delayed.
class Vsftpd {
public:
    static constexpr const char* PROGRAM = "/usr/sbin/vsftpd";
    static constexpr const char* DENIED_USER = "kyt-ftpdenied";

    // Besides the program, the system account "ftp" must exist, since vsftpd uses it by default
    // for anonymous logins.
    static bool Available() { return ::access(PROGRAM, X_OK) == 0 && ::getpwnam("ftp") != nullptr; }
    static Vsftpd& Instance()
    {
        static Vsftpd server;
        return server;
    }

    std::uint16_t Port() const { return m_Port; }
    bool Started() const { return m_Started; }
    std::string Root() const { return m_Folder.File("root"); }
    std::string Log() const { return Vorsk::Testing::ReadFile(m_Folder.File("vsftpd.log")); }

private:
    // The folders are opened to other accounts because the server reads them as a different user
    // than the one running the test. The "empty" folder is for secure_chroot_dir, which vsftpd
    // expects to be an empty directory.
    Vsftpd()
    {
        ::chmod(m_Folder.Path().c_str(), 0755);
        ::mkdir(Root().c_str(), 0755);
        ::mkdir(m_Folder.File("empty").c_str(), 0755);
        // With userlist_deny=YES the names in this file are the ones turned away, and vsftpd
        // refuses them before it asks for a password.
        Vorsk::Testing::WriteFile(m_Folder.File("user_list"), std::string(DENIED_USER) + "\n");
        // @PORT@ is filled in later for each port that is tried. pasv_enable=NO leaves active mode
        // as the one way to transfer data, and use_localtime=NO makes the server give times in
        // GMT, which the time comparison in the test relies on.
        const std::string config = std::string("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=@PORT@") +
                                      "\nbackground=NO\nanonymous_enable=YES\nno_anon_password=YES\nanon_root=" +
                                      Root() +
                                      "\nlocal_enable=YES\npam_service_name=vsftpd\nuserlist_enable=YES\nuserlist_deny=YES\n"
                                      "userlist_file=" + m_Folder.File("user_list") +
                                      "\ndelay_failed_login=0\nwrite_enable=NO\nport_enable=YES\npasv_enable=NO\n"
                                      "connect_from_port_20=NO\nseccomp_sandbox=NO\nuse_localtime=NO\n"
                                      "secure_chroot_dir=" + m_Folder.File("empty") +
                                      "\nxferlog_enable=YES\nvsftpd_log_file=" + m_Folder.File("vsftpd.log") +
                                      "\nlog_ftp_protocol=YES\n";
        // The configuration is written anew for each port tried, because vsftpd reads its port
        // from the file. A null result means that no attempt succeeded.
        m_Process = Testing::StartOnFreePort(
            [&](std::uint16_t port) {
                Vorsk::Testing::WriteFile(m_Folder.File("vsftpd.conf"), Testing::WithPort(config, port));
                return std::make_unique<Testing::ChildProcess>(
                    std::vector<std::string>{PROGRAM, m_Folder.File("vsftpd.conf")}, m_Folder.File("server.log"));
            },
            m_Port);
        m_Started = m_Process != nullptr;
    }

    // As with the Python server, the folder outlives the process because it is declared first.
    Vorsk::Testing::ScratchDirectory m_Folder;
    std::uint16_t m_Port = 0;
    std::unique_ptr<Testing::ChildProcess> m_Process;
    bool m_Started = false;
};

TEST(FTPVsftpd, ATreeAndItsFiles)
{
    if (!Vsftpd::Available())
        GTEST_SKIP() << "vsftpd is not installed";
    const Vsftpd& server = Vsftpd::Instance();
    ASSERT_TRUE(server.Started()) << server.Log();
    // Both vsftpd tests share this folder, and the list of folders below is compared exactly. The
    // test must therefore run before the one that creates "named" here.
    const std::string root = server.Root();
    ::mkdir((root + "/sticky").c_str(), 01777);
    ::chmod((root + "/sticky").c_str(), 01777);
    ::mkdir((root + "/sub-folder").c_str(), 0755);
    const std::string content = Testing::PatternBytes(8193, 5);
    Vorsk::Testing::WriteFile(root + "/my-file.txt", content);
    Vorsk::Testing::WriteFile(root + "/a b.pdf", "b");
    ASSERT_EQ(::symlink("my-file.txt", (root + "/link").c_str()), 0);
    struct stat status;
    ASSERT_EQ(::stat((root + "/my-file.txt").c_str(), &status), 0);

    FTPSession session;
    session.Connect(Address(server.Port(), "/"), u"", u"");
    std::vector<std::string> folders;
    std::vector<std::string> files;
    session.List(folders, files, "/");
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"sticky", "sub-folder"})) << server.Log();
    // The link is left out.
    EXPECT_EQ(files, (std::vector<std::string>{"a b.pdf", "my-file.txt"})) << server.Log();
    EXPECT_EQ(session.GetSize("/my-file.txt"), content.size());
    // stat gives seconds since the epoch in UTC, so this also checks that the server's GMT time is
    // not shifted by the local time zone.
    EXPECT_EQ(session.GetLastModified("/my-file.txt").UTCTime(), status.st_mtim.tv_sec);
    Vorsk::ByteStreamBuf received;
    session.Download("/my-file.txt", received);
    EXPECT_TRUE(received.Bytes() == content);
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] {
            Vorsk::ByteStreamBuf folder;
            session.Download("/sub-folder", folder);
        },
        Ids::FILE_NOT_FOUND);
    // A second connect on one connection (vsftpd has no REIN).
    FTPConnection connection(nullptr);
    // The file's name contains a real space, so %20 has to be decoded before the path is sent;
    // otherwise the server would find no such file.
    connection.Connect(Address(server.Port(), "/a%20b.pdf"), u"", u"");
    connection.Connect(Address(server.Port(), "/a%20b.pdf"), u"", u"");
    char byte = 0;
    EXPECT_EQ(connection.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'b');
}

// Named logins need real accounts: the test makes them (as root) and points
// the account's home at the server's folder, where vsftpd puts a named user.
TEST(FTPVsftpd, NamedLoginsAndRefusals)
{
    // Two separate reasons to skip: the server may be missing, or the test may lack the rights to
    // create accounts.
    if (!Vsftpd::Available())
        GTEST_SKIP() << "vsftpd is not installed";
    if (!Vorsk::Testing::SystemAccounts::Available())
        GTEST_SKIP() << "named logins need root and the account tools";
    const Vsftpd& server = Vsftpd::Instance();
    ASSERT_TRUE(server.Started()) << server.Log();
    const std::string root = server.Root() + "/named";
    ::mkdir(root.c_str(), 0755);
    Vorsk::Testing::WriteFile(root + "/their-file.txt", "named content");

    Vorsk::Testing::SystemAccounts accounts;
    accounts.AddUser("kyt-ftp");
    accounts.SetPassword("kyt-ftp", "Named-Pw-1");
    accounts.AddUser(Vsftpd::DENIED_USER);
    accounts.SetPassword(Vsftpd::DENIED_USER, "Named-Pw-2");
    Vorsk::Testing::CommandOutput("usermod -d " + root + " kyt-ftp");

    {
        // Named users are not confined: paths are the machine's.
        FTPSession session;
        session.Connect(Address(server.Port(), "/"), u"kyt-ftp", u"Named-Pw-1");
        std::vector<std::string> folders;
        std::vector<std::string> files;
        session.List(folders, files, root);
        EXPECT_EQ(files, (std::vector<std::string>{"their-file.txt"})) << server.Log();
        Vorsk::ByteStreamBuf received;
        session.Download(root + "/their-file.txt", received);
        EXPECT_EQ(received.Bytes(), "named content");
    }
    {
        FTPConnection connection(nullptr);
        // The root is an absolute path that begins with a slash, so it follows the port directly
        // and names the file by its full path on the machine.
        connection.Connect(Address(server.Port(), root + "/their-file.txt"), u"kyt-ftp", u"Named-Pw-1");
        char piece[32];
        // Arguments are evaluated before the string is built, so Read has filled the buffer by the
        // time its bytes are copied, and its return value gives the length.
        EXPECT_EQ(std::string(piece, connection.Read(piece, sizeof piece)), "named content");
    }
    // A wrong password shows at the next command; the renewed login's 530 is
    // the denial.
    FTPSession wrong;
    ExpectCatalogueError<FTPLoginDenied>(
        [&] {
            wrong.Connect(Address(server.Port(), "/"), u"kyt-ftp", u"not-it");
            Vorsk::ByteStreamBuf content;
            wrong.Download(root + "/their-file.txt", content);
        },
        Ids::FTP_LOGIN_DENIED);
    // A user the server turns away answers 530 to USER itself.
    FTPSession denied;
    ExpectCatalogueError<FTPLoginDenied>(
        [&] {
            // The password is the right one for this account, so the denial can come only from the
            // user list and not from a failed password check.
            denied.Connect(Address(server.Port(), "/"), Wide(Vsftpd::DENIED_USER), u"Named-Pw-2");
        },
        Ids::FTP_LOGIN_DENIED);
}

} // namespace VorskNetwork::FTPTesting
