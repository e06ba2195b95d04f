#pragma once
// Pipes between the server's processes: Unix domain stream sockets named
// after the pipe.
//
// A pipe name maps to the socket file "<runtime directory>/<name>.sock":
// the name lower-cased, bytes outside [a-z0-9._-] percent-encoded, and cut
// with a hash of the whole name when the path would not fit a socket
// address. Servers bind in their own runtime directory (RuntimeDirectory);
// clients of a plain name look in the directories of
// ClientRuntimeDirectories, the installed service's first, and take the
// first that holds the socket. A name that is an absolute path ("/dir/name")
// names the directory itself: "/dir/<name>.sock". A process reaches the
// pipes of a program it started that way, in the directory it gave the
// program (ProgramRuntimeDirectory), never by a plain name: see
// RuntimeDirectory.h for the rule.
//
// A listener holds an exclusive lock on "<socket file>.lock" for its life:
// a name that a live server holds is never bound again (EADDRINUSE), and a
// socket file left by a dead one is replaced. Closing removes both files;
// a listener that opens also removes, in its folder, the lock files no one
// holds (left by listeners killed before they closed) with their sockets,
// so that neither piles up across runs. A client accepts a server
// only when the server's uid owns the directory of the socket. Who is at
// the other end is the kernel's answer (SO_PEERCRED, SO_PEERGROUPS), never
// what the peer says. Every descriptor is non-blocking and close-on-exec.

#include <Platform/PlatformExport.h>
#include <Platform/Credentials.h>
#include <Platform/RuntimeDirectory.h>

#include <string>

namespace Platform {

// The socket file of a pipe name. A server's is in its runtime directory;
// a client's in the first of ClientRuntimeDirectories that holds a socket
// of that name, else in the first of them (where a missing server is
// reported). 0 or an errno value of the runtime directory.
PLATFORM_EXPORT int PipeSocketPath(const std::string& name, bool server, std::string& path);

class PLATFORM_EXPORT PipeListener {
public:
    PipeListener() = default;
    ~PipeListener();
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // Binds and listens on the pipe `name` with the socket file's `mode`,
    // queueing at most `backlog` connections. 0, EADDRINUSE when a live
    // server holds the name, or another errno value.
    int Open(const std::string& name, unsigned mode, int backlog = 4096);
    // Takes one waiting connection: 0 with `connection` set (non-blocking),
    // EAGAIN when none waits, or another errno value.
    int Accept(int& connection);
    // Stops listening and removes the socket file and the lock file.
    void Close() noexcept;

    int Descriptor() const noexcept { return m_Socket; }
    const std::string& Path() const noexcept { return m_Path; }

private:
    int m_Socket = -1;
    int m_Lock = -1;
    std::string m_Path;
    std::string m_LockPath;
};

// Why a client refused the folder of a pipe's socket: the folder, whose
// it is and its mode, and, when the server was reached but does not own
// the folder, the server's uid.
struct PLATFORM_EXPORT PipeFolderRefusal {
    RuntimeFolderStatus folder;
    bool serverNotOwner = false;
    std::uint32_t server = 0;
};

// Connects to the pipe `name` (non-blocking), at the client's socket file
// of PipeSocketPath. 0 with `connection` set;
// EAGAIN when the server's queue is full (busy); ENOENT or ECONNREFUSED
// when no server listens; EACCES when the folder of KYTO_RUNTIME_DIR fails
// its rule (nothing is connected) or the server is not the owner of the
// socket's directory (the connection is closed at once), with `refusal`
// (when given) set; another errno value.
PLATFORM_EXPORT int ConnectPipe(const std::string& name, int& connection, PipeFolderRefusal* refusal = nullptr);

// The credentials of the process at the other end of a connection, from
// the kernel (effective ids as of the connection). 0 or an errno value.
PLATFORM_EXPORT int PeerCredentials(int connection, Credentials& credentials);

} // namespace Platform
