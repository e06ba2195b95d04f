#pragma once
// Servers for the HTTP tests, all on the loopback interface:
// - ScriptedHTTPServer: a thread that answers each request with the bytes a
//   test chooses, and records what it was sent;
// - Lighttpd and Squid: the Debian web server and proxy, started once per
//   test program from a generated configuration and stopped when it ends
//   (Available() is false, and the tests skip, when one is not installed);
// - PacketSocket: a TCPSocket over a packet socket pair, so that each
//   Receive gets exactly one piece the test sent.

#include "LoopbackPeers.h"

#include <VorskNetworkProtocol/VorskTCPSocket.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <VorskBase/VorskMessages.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace VorskNetwork::Testing {

// `call` raises `Error` (or a class under it) with the catalogue message
// `id` of module "VorskNetwork".
template <class Error, class Call>
void ExpectCatalogueError(Call call, std::int32_t id)
{
    try {
        call();
        ADD_FAILURE() << "no exception, expected message " << id;
    } catch (const Error& error) {
        const Vorsk::MessageInfo* info = error.GetMessageInfo().Get();
        ASSERT_NE(info, nullptr) << Vorsk::Testing::Utf8(error.What());
        EXPECT_STREQ(info->GetModule(), "VorskNetwork");
        EXPECT_EQ(info->GetMessageId(), id) << Vorsk::Testing::Utf8(error.What());
    }
}

// ---- Scripted server -----------------------------------------------------------

class ScriptedHTTPServer {
public:
    struct Reply {
        Reply(std::string bytes_ = {}, bool close_ = true, bool silent_ = false, std::function<std::string()> then_ = {})
            : bytes(std::move(bytes_)), close(close_), silent(silent_), then(std::move(then_))
        {
        }

        std::string bytes;
        // Close the connection after the bytes (else read the next request
        // on it).
        bool close = true;
        // Send nothing and keep the connection open until the client goes.
        bool silent = false;
        // Called on the server's thread after the bytes are sent (unless
        // the client has gone); what it gives is sent too.
        std::function<std::string()> then;
        // Called on the server's thread once the bytes and what `then`
        // gave have been sent (or the client left before).
        std::function<void()> sent;
        // Sent after the rest one byte at a time, `pace` apart (a slow
        // server), until the client goes or the server stops.
        std::string trickle;
        std::chrono::milliseconds pace{0};
    };
    struct Request {
        std::string text;
        // Which accepted connection (0, 1, ...) carried it.
        int connection = 0;
    };
    // `handler` gets each request's header text and its number (0, 1, ...).
    using Handler = std::function<Reply(const std::string& request, int index)>;

    explicit ScriptedHTTPServer(Handler handler) : m_Handler(std::move(handler))
    {
        int pipeEnds[2];
        EXPECT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        m_StopRead = Descriptor(pipeEnds[0]);
        m_StopWrite = Descriptor(pipeEnds[1]);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~ScriptedHTTPServer()
    {
        const char stop = 1;
        EXPECT_EQ(::write(m_StopWrite.Get(), &stop, 1), 1);
        m_Thread.join();
    }
    ScriptedHTTPServer(const ScriptedHTTPServer&) = delete;
    ScriptedHTTPServer& operator=(const ScriptedHTTPServer&) = delete;

    std::uint16_t Port() const { return m_Listener.Port(); }
    std::vector<Request> Requests() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Requests;
    }
    int Connections() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Connections;
    }

private:
    // Waits until `handle` is readable; false when asked to stop.
    bool WaitReadable(int handle) const
    {
        pollfd fds[2] = {{handle, POLLIN, 0}, {m_StopRead.Get(), POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
        }
        return (fds[1].revents & POLLIN) == 0;
    }
    // Waits `pace`, or until the client closed or the server is asked to
    // stop: then false.
    bool Pause(int handle, std::chrono::milliseconds pace) const
    {
        pollfd fds[2] = {{handle, POLLIN, 0}, {m_StopRead.Get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(pace.count()));
        if (ready <= 0)
            return true;
        char byte;
        return (fds[1].revents & POLLIN) == 0 && ::recv(handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    void Serve()
    {
        int index = 0;
        for (;;) {
            if (!WaitReadable(m_Listener.Handle()))
                return;
            Descriptor connection = m_Listener.Accept();
            int number = 0;
            {
                std::lock_guard<std::mutex> hold(m_Lock);
                number = m_Connections++;
            }
            std::string received;
            for (;;) {
                std::size_t end;
                while ((end = received.find("\r\n\r\n")) == std::string::npos) {
                    if (!WaitReadable(connection.Get()))
                        return;
                    char piece[4096];
                    const ssize_t count = ::recv(connection.Get(), piece, sizeof piece, 0);
                    if (count <= 0)
                        break;
                    received.append(piece, static_cast<std::size_t>(count));
                }
                if (end == std::string::npos)
                    break;
                const std::string request = received.substr(0, end + 4);
                received.erase(0, end + 4);
                {
                    std::lock_guard<std::mutex> hold(m_Lock);
                    m_Requests.push_back({request, number});
                }
                const Reply reply = m_Handler(request, index++);
                if (reply.silent) {
                    // Until the client gives up and closes.
                    char piece[4096];
                    while (WaitReadable(connection.Get()) && ::recv(connection.Get(), piece, sizeof piece, 0) > 0) {
                    }
                    break;
                }
                // The client may reset the connection at any point (it
                // aborted, or has what it wanted): the reply ends there.
                bool present = SendUnlessGone(connection.Get(), reply.bytes);
                if (present && reply.then)
                    present = SendUnlessGone(connection.Get(), reply.then());
                if (reply.sent)
                    reply.sent();
                if (!present)
                    break;
                for (const char byte : reply.trickle) {
                    if (!Pause(connection.Get(), reply.pace) ||
                        ::send(connection.Get(), &byte, 1, MSG_NOSIGNAL) != 1)
                        break;
                }
                if (reply.close)
                    break;
            }
        }
    }

    Handler m_Handler;
    LoopbackListener m_Listener;
    Descriptor m_StopRead;
    Descriptor m_StopWrite;
    mutable std::mutex m_Lock;
    std::vector<Request> m_Requests;
    int m_Connections = 0;
    std::thread m_Thread;
};

// ---- Packet socket --------------------------------------------------------------

// A TCPSocket whose peer is the other end of a SOCK_SEQPACKET pair: each
// Receive returns exactly one piece that Feed sent (pieces must fit the
// receive size), and Close makes the next Receive return 0.
class PacketSocket : public TCPSocket {
public:
    PacketSocket() : TCPSocket(5000, 5000)
    {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        SetHandle(ends[0]);
        m_Peer = Descriptor(ends[1]);
    }
    void Connect() override {}

    void Feed(const std::string& piece) { ASSERT_EQ(::send(m_Peer.Get(), piece.data(), piece.size(), 0), static_cast<ssize_t>(piece.size())); }
    void Close() { ::shutdown(m_Peer.Get(), SHUT_WR); }
    // What the client sent, as far as it has arrived.
    std::string Sent()
    {
        std::string text;
        char piece[65536];
        ssize_t count;
        while ((count = ::recv(m_Peer.Get(), piece, sizeof piece, MSG_DONTWAIT)) > 0)
            text.append(piece, static_cast<std::size_t>(count));
        return text;
    }

private:
    Descriptor m_Peer;
};

// ---- Child processes and ports ---------------------------------------------------

// A program run in the background, killed (with its process group) when
// the object ends, and when the test program dies.
class ChildProcess {
public:
    // `environment` holds "NAME=value" texts added to the program's.
    ChildProcess(const std::vector<std::string>& arguments, const std::string& logFile,
                 const std::vector<std::string>& environment = {})
    {
        m_Pid = ::fork();
        if (m_Pid == 0) {
            for (const std::string& variable : environment)
                ::putenv(const_cast<char*>(variable.c_str()));
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // Asks the program to stop (SIGTERM), and kills what is left of its
    // process group after a few seconds.
    ~ChildProcess()
    {
        if (m_Pid <= 0)
            return;
        ::kill(m_Pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(m_Pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_Pid, SIGKILL);
                ::waitpid(m_Pid, nullptr, 0);
                break;
            }
            // A process's end has no event here but its exit status.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(-m_Pid, SIGKILL);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool Running() const { return m_Pid > 0 && ::waitpid(m_Pid, nullptr, WNOHANG) == 0; }
    pid_t Pid() const { return m_Pid; }

private:
    pid_t m_Pid = -1;
};

// A port of 127.0.0.1 that nothing listens on at the time of the call.
// Another program may take it the moment after: a server that must own it
// is started through StartOnFreePort, and a port that must stay closed is
// a LoopbackListener(false) held for as long as it is used (bound without
// listening, it refuses connections and no other socket can bind it).
inline std::uint16_t FreeLoopbackPort()
{
    const LoopbackListener listener(false);
    return listener.Port();
}

// Whether the socket listening on TCP `port` is held by `pid` or one of its
// descendants (/proc/net/tcp names the listener's inode, each process's
// descriptors name their sockets' inodes).
inline bool ListenerIsOf(std::uint16_t port, pid_t pid)
{
    std::vector<std::string> inodes;
    {
        std::istringstream table(Vorsk::Testing::ReadFile("/proc/net/tcp"));
        std::string line;
        std::getline(table, line);
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ":%04X", port);
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, suffix) == 0)
                inodes.push_back(inode);
        }
    }
    const auto descends = [pid](pid_t process) {
        for (int depth = 0; process > 1 && depth < 64; ++depth) {
            if (process == pid)
                return true;
            std::uint64_t start = 0;
            if (!Vorsk::Testing::ParentAndStartOf(process, process, start))
                return false;
        }
        return false;
    };
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || !descends(std::stoi(name)))
            continue;
        for (const std::string& held : Vorsk::Testing::SocketInodesOf(std::stoi(name)))
            if (std::find(inodes.begin(), inodes.end(), held) != inodes.end())
                return true;
    }
    return false;
}

// Waits (up to `seconds`) until the process, or a child of it, accepts
// connections on the port. A listener of another program on the port is
// not taken for it: the wait goes on, and ends false when the process
// ends (as a server that could not bind the port does).
inline bool WaitForPort(std::uint16_t port, const ChildProcess& process, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline && process.Running()) {
        Descriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const sockaddr_in address = LoopbackAddress("127.0.0.1", port);
        if (::connect(client.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ListenerIsOf(port, process.Pid()))
            return true;
        // The server is starting up: there is no event to wait on.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Starts a server whose port is written in its settings: `start` writes
// them for the port given and starts the process. A port found free may be
// taken by another program before the server binds it; the server then
// ends, and is started again on another port (three times at most). The
// process once it listens on `port`, or null.
inline std::unique_ptr<ChildProcess> StartOnFreePort(
    const std::function<std::unique_ptr<ChildProcess>(std::uint16_t port)>& start, std::uint16_t& port)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        port = FreeLoopbackPort();
        std::unique_ptr<ChildProcess> process = start(port);
        if (WaitForPort(port, *process))
            return process;
    }
    port = 0;
    return nullptr;
}

// `text` with each "@PORT@" replaced by `port`: settings written before
// the port is known.
inline std::string WithPort(std::string text, std::uint16_t port)
{
    for (std::size_t at = text.find("@PORT@"); at != std::string::npos; at = text.find("@PORT@", at))
        text.replace(at, 6, std::to_string(port));
    return text;
}

// The port of a server that chooses its own and writes "listening PORT"
// in `logFile`, once it is written (0 when the server ends first or writes
// none within `seconds`).
inline std::uint16_t ListeningPort(const std::string& logFile, const ChildProcess& process, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline && process.Running()) {
        std::istringstream lines(Vorsk::Testing::ReadFile(logFile));
        for (std::string line; std::getline(lines, line);) {
            unsigned port = 0;
            char end = 0;
            if (!lines.eof() && std::sscanf(line.c_str(), "listening %u%c", &port, &end) == 1 && port != 0 &&
                port < 65536)
                return static_cast<std::uint16_t>(port);
        }
        // The line has no event of its own to wait on.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Reproducible bytes of every value.
inline std::string PatternBytes(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < size; i += 4) {
        const std::uint32_t value = random();
        for (std::size_t j = 0; j < 4 && i + j < size; ++j)
            bytes[i + j] = static_cast<char>(value >> (8 * j));
    }
    return bytes;
}

// ---- lighttpd --------------------------------------------------------------------

// lighttpd on 127.0.0.1 with a document root of its own:
// - files that tests add with AddFile;
// - "/cgi/*.cgi" CGI scripts, whose streamed output of unknown length goes
//   out chunked;
// - "/private/" behind Basic authentication (users of AddUser);
// - "/viaproxyauth/", which Squid serves only with its own credentials;
// - "/r301/", "/r302/", "/r303/", "/r307/X" redirect to "/X" with that
//   status; "/loop/X" redirects (302) to "/loop/X" plus one more "x".
// TLSInstance serves the same over TLS (lighttpd-mod-openssl) with a
// certificate and key the test made.
class Lighttpd {
public:
    static constexpr const char* PROGRAM = "/usr/sbin/lighttpd";
    static constexpr const char* TLS_MODULE = "/usr/lib/lighttpd/mod_openssl.so";

    static bool Available() { return ::access(PROGRAM, X_OK) == 0; }
    static bool TLSAvailable() { return Available() && ::access(TLS_MODULE, R_OK) == 0; }
    static Lighttpd& Instance()
    {
        static Lighttpd server;
        return server;
    }
    // The first call's certificate and key (PEM files) hold for the
    // program's life.
    static Lighttpd& TLSInstance(const std::string& certificateFile, const std::string& keyFile)
    {
        static Lighttpd server(certificateFile, keyFile);
        return server;
    }

    std::uint16_t Port() const { return m_Port; }
    bool Started() const { return m_Started; }
    std::string Root() const { return m_Folder.File("www"); }
    // Writes the file under the document root ("private/x.txt" included).
    void AddFile(const std::string& path, const std::string& content) const
    {
        Vorsk::Testing::WriteFile(Root() + "/" + path, content);
    }
    void AddUser(const std::string& user, const std::string& password) const
    {
        std::string users = Vorsk::Testing::ReadFile(m_Folder.File("users"));
        users += user + ":" + password + "\n";
        Vorsk::Testing::WriteFile(m_Folder.File("users"), users);
    }
    std::string Log() const { return Vorsk::Testing::ReadFile(m_Folder.File("server.log")); }

private:
    Lighttpd(const std::string& certificateFile = {}, const std::string& keyFile = {})
    {
        ::mkdir(Root().c_str(), 0755);
        ::mkdir((Root() + "/private").c_str(), 0755);
        ::mkdir((Root() + "/cgi").c_str(), 0755);
        ::mkdir((Root() + "/viaproxyauth").c_str(), 0755);
        Vorsk::Testing::WriteFile(m_Folder.File("users"), "");
        const std::string folder = m_Folder.Path();
        std::string config = "server.document-root = \"" + Root() + "\"\n"
                             "server.port = @PORT@\n"
                             "server.bind = \"127.0.0.1\"\n"
                             "server.errorlog = \"" + folder + "/server.log\"\n"
                             "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_cgi\", \"mod_redirect\")\n"
                             "server.stream-response-body = 1\n"
                             "mimetype.assign = (\".txt\" => \"text/plain; charset=utf-8\", \".bin\" => \"application/octet-stream\",\n"
                             "                   \".html\" => \"text/html; charset=utf-8\")\n"
                             "cgi.assign = (\".cgi\" => \"\")\n"
                             "auth.backend = \"plain\"\n"
                             "auth.backend.plain.userfile = \"" + folder + "/users\"\n"
                             "auth.require = (\"/private/\" => (\"method\" => \"basic\", \"realm\" => \"Kyto\", \"require\" => \"valid-user\"))\n";
        for (const char* code : {"301", "302", "303", "307"})
            config += std::string("$HTTP[\"url\"] =~ \"^/r") + code + "/\" { url.redirect = (\"^/r" + code +
                      "/(.*)$\" => \"/$1\") url.redirect-code = " + code + " }\n";
        config += "$HTTP[\"url\"] =~ \"^/loop/\" { url.redirect = (\"^/loop/(.*)$\" => \"/loop/$1x\") url.redirect-code = 302 }\n";
        if (!certificateFile.empty())
            config += "server.modules += (\"mod_openssl\")\n"
                      "ssl.engine = \"enable\"\n"
                      "ssl.pemfile = \"" + certificateFile + "\"\n"
                      "ssl.privkey = \"" + keyFile + "\"\n";
        m_Process = StartOnFreePort(
            [&](std::uint16_t port) {
                Vorsk::Testing::WriteFile(m_Folder.File("lighttpd.conf"), WithPort(config, port));
                return std::make_unique<ChildProcess>(
                    std::vector<std::string>{PROGRAM, "-D", "-f", m_Folder.File("lighttpd.conf")},
                    m_Folder.File("server.log"));
            },
            m_Port);
        m_Started = m_Process != nullptr;
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::uint16_t m_Port = 0;
    std::unique_ptr<ChildProcess> m_Process;
    bool m_Started = false;
};

// ---- squid -----------------------------------------------------------------------

// squid on 127.0.0.1, for loopback clients, with nothing cached. Requests
// for paths under "/viaproxyauth/" need the proxy's credentials: user
// USER with PASSWORD through Basic (basic_ncsa_auth over a password file
// made by "openssl passwd -apr1"), or any NTLM exchange (ntlm_fake_auth).
// The proxy runs as the "proxy" account, so its folder is readable by all.
class Squid {
public:
    enum class Authentication { BASIC, NTLM };
    static constexpr const char* PROGRAM = "/usr/sbin/squid";
    static constexpr const char* USER = "crawler";
    static constexpr const char* PASSWORD = "proxy secret";

    static bool Available() { return ::access(PROGRAM, X_OK) == 0 && ::access(HELPER_FOLDER, X_OK) == 0; }
    static Squid& Instance(Authentication authentication)
    {
        if (authentication == Authentication::BASIC) {
            static Squid basic(authentication);
            return basic;
        }
        static Squid ntlm(authentication);
        return ntlm;
    }

    std::uint16_t Port() const { return m_Port; }
    bool Started() const { return m_Started; }
    std::string Log() const { return Vorsk::Testing::ReadFile(m_Folder.File("cache.log")); }

private:
    static constexpr const char* HELPER_FOLDER = "/usr/lib/squid";

    explicit Squid(Authentication authentication)
    {
        const std::string folder = m_Folder.Path();
        ::chmod(folder.c_str(), 0755);
        const std::string hash = Vorsk::Testing::CommandOutput(std::string("openssl passwd -apr1 '") + PASSWORD + "'");
        Vorsk::Testing::WriteFile(m_Folder.File("passwd"), std::string(USER) + ":" + hash);
        Vorsk::Testing::WriteFile(m_Folder.File("cache.log"), "");
        ::chmod(m_Folder.File("cache.log").c_str(), 0666);
        std::string config = "http_port 127.0.0.1:@PORT@\n"
                             "pid_filename none\n"
                             "pinger_enable off\n"
                             "cache deny all\n"
                             "cache_mem 8 MB\n"
                             "access_log none\n"
                             "cache_log " + folder + "/cache.log\n"
                             "coredump_dir " + folder + "\n"
                             "shutdown_lifetime 0 seconds\n";
        if (authentication == Authentication::BASIC)
            config += std::string("auth_param basic program ") + HELPER_FOLDER + "/basic_ncsa_auth " + folder + "/passwd\n"
                      "auth_param basic realm Kyto proxy\n";
        else
            config += std::string("auth_param ntlm program ") + HELPER_FOLDER + "/ntlm_fake_auth\n"
                      "auth_param ntlm children 2\n";
        config += "acl authpath urlpath_regex ^/viaproxyauth/\n"
                  "acl authed proxy_auth REQUIRED\n"
                  "http_access deny authpath !authed\n"
                  "http_access allow localhost\n"
                  "http_access deny all\n";
        // A service name of its own: squid names its shared memory segments
        // after it, and two squids of one name (two tests at once) refuse
        // each other's segments.
        const std::string service = "kytotest" + std::to_string(::getpid()) +
                                    (authentication == Authentication::BASIC ? "b" : "n");
        m_Process = StartOnFreePort(
            [&](std::uint16_t port) {
                Vorsk::Testing::WriteFile(m_Folder.File("squid.conf"), WithPort(config, port));
                return std::make_unique<ChildProcess>(
                    std::vector<std::string>{PROGRAM, "-N", "-n", service, "-f", m_Folder.File("squid.conf")},
                    m_Folder.File("cache.log"));
            },
            m_Port);
        m_Started = m_Process != nullptr;
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::uint16_t m_Port = 0;
    std::unique_ptr<ChildProcess> m_Process;
    bool m_Started = false;
};

// ---- NTLM verifier ---------------------------------------------------------------

// An OpenSSL configuration that activates the legacy provider beside the
// default one, for python's MD4.
inline std::string LegacyOpenSSLConfiguration()
{
    return "openssl_conf = openssl_init\n[openssl_init]\nproviders = provider_sect\n"
           "[provider_sect]\ndefault = default_sect\nlegacy = legacy_sect\n"
           "[default_sect]\nactivate = 1\n[legacy_sect]\nactivate = 1\n";
}

// The HTTP server of NTLMVerifier.py (python3-ntlm-auth checking every
// authenticate token), with the accounts ACCOUNT and OTHER_ACCOUNT.
class NTLMVerifierServer {
public:
    static constexpr const char* PYTHON = "/usr/bin/python3";
    static constexpr const char* DOMAIN = "KYTO";
    static constexpr const char* USER = "crawler";
    static constexpr const char* PASSWORD = "ntlm secret";

    static bool Available()
    {
        static const bool available =
            ::access(PYTHON, X_OK) == 0 &&
            Vorsk::Testing::CommandOutput(std::string(PYTHON) + " -c 'import ntlm_auth; print(1)' 2>/dev/null") == "1\n";
        return available;
    }
    static NTLMVerifierServer& Instance()
    {
        static NTLMVerifierServer server;
        return server;
    }

    std::uint16_t Port() const { return m_Port; }
    bool Started() const { return m_Started; }
    // "<connection> <method> <kind> <status>" per request so far.
    std::string Log() const { return Vorsk::Testing::ReadFile(m_Folder.File("requests.log")); }
    void ClearLog() const { Vorsk::Testing::WriteFile(m_Folder.File("requests.log"), ""); }
    std::string Output() const { return Vorsk::Testing::ReadFile(m_Folder.File("server.log")); }

private:
    NTLMVerifierServer()
    {
        Vorsk::Testing::WriteFile(m_Folder.File("openssl.cnf"), LegacyOpenSSLConfiguration());
        Vorsk::Testing::WriteFile(m_Folder.File("accounts"),
                                  std::string(DOMAIN) + "\\" + USER + ":" + PASSWORD + "\n");
        Vorsk::Testing::WriteFile(m_Folder.File("requests.log"), "");
        // The verifier binds a port of its own choosing and says which.
        m_Process = std::make_unique<ChildProcess>(
            std::vector<std::string>{PYTHON, VORSK_NTLM_VERIFIER, "serve", "0", m_Folder.File("accounts"),
                                     m_Folder.File("requests.log")},
            m_Folder.File("server.log"), std::vector<std::string>{"OPENSSL_CONF=" + m_Folder.File("openssl.cnf")});
        m_Port = ListeningPort(m_Folder.File("server.log"), *m_Process);
        m_Started = m_Port != 0;
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::uint16_t m_Port = 0;
    std::unique_ptr<ChildProcess> m_Process;
    bool m_Started = false;
};

} // namespace VorskNetwork::Testing
