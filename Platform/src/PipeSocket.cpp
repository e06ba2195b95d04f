#include <Platform/PipeSocket.h>

#include <Platform/RuntimeDirectory.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Platform {

namespace PipeSocketDetail {

constexpr std::size_t MAX_PATH = sizeof(sockaddr_un::sun_path) - 1;

std::string EncodeName(const std::string& name)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += HEX[c >> 4];
            encoded += HEX[c & 15];
        }
    }
    return encoded;
}

std::string Hash(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

std::string Directory(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

bool Address(const std::string& path, sockaddr_un& address)
{
    if (path.size() > MAX_PATH)
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The socket file of the pipe `base` (a plain name) in `directory`.
int SocketPathIn(const std::string& directory, const std::string& base, std::string& path)
{
    std::string file = EncodeName(base);
    // Room for "/", ".sock" and the lock file's ".lock".
    if (directory.size() + 1 + 5 + 5 + 17 > MAX_PATH)
        return ENAMETOOLONG;
    const std::size_t room = MAX_PATH - directory.size() - 1 - 5 - 5;
    if (file.size() > room) {
        if (room < 17)
            return ENAMETOOLONG;
        file = file.substr(0, room - 17) + "-" + Hash(file);
    }
    path = directory + "/" + file + ".sock";
    return 0;
}

bool HoldsSocket(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

constexpr char LOCK_SUFFIX[] = ".lock";
constexpr std::size_t LOCK_SUFFIX_SIZE = sizeof LOCK_SUFFIX - 1;
constexpr char SOCKET_SUFFIX[] = ".sock";

// Whether `descriptor` is still the file at `path`: a lock file is the
// name's only while nobody has removed it.
bool IsFileAt(int descriptor, const std::string& path)
{
    struct stat held;
    struct stat named;
    return ::fstat(descriptor, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Takes the exclusive lock of the lock file `path`, made when missing: 0
// with `descriptor` set, EADDRINUSE while a live listener holds it, or
// another errno value. A file removed between its opening and its lock (by
// a listener that closed, or a sweep) is opened anew; a lock held for a
// moment by a sweep that checks the file is waited for briefly.
int TakeLock(const std::string& path, int& descriptor)
{
    constexpr int ATTEMPTS = 50;
    for (int attempt = 1;; ++attempt) {
        const int lock = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0)
            return errno;
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(lock);
            if (error != EWOULDBLOCK)
                return error;
            if (attempt >= 5)
                return EADDRINUSE;
            ::usleep(2000);
            continue;
        }
        if (IsFileAt(lock, path)) {
            descriptor = lock;
            return 0;
        }
        ::close(lock);
        if (attempt >= ATTEMPTS)
            return EAGAIN;
    }
}

// Removes, in `directory`, the lock files that no listener holds (those of
// listeners that died without closing) and the socket files beside them;
// `own` is left alone. A lock file is removed only while this process
// holds its lock and it is still the file of its name, so that a live
// listener's lock, or one taken meanwhile, is never touched.
void SweepStaleLocks(const std::string& directory, const std::string& own)
{
    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr)
        return;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() > LOCK_SUFFIX_SIZE &&
            name.compare(name.size() - LOCK_SUFFIX_SIZE, LOCK_SUFFIX_SIZE, LOCK_SUFFIX) == 0)
            candidates.push_back(directory + "/" + name);
    }
    ::closedir(folder);
    for (const std::string& path : candidates) {
        if (path == own)
            continue;
        const int lock = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (lock < 0)
            continue;
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0 && IsFileAt(lock, path)) {
            const std::string socket = path.substr(0, path.size() - LOCK_SUFFIX_SIZE);
            if (socket.size() > sizeof SOCKET_SUFFIX - 1 &&
                socket.compare(socket.size() - (sizeof SOCKET_SUFFIX - 1), std::string::npos, SOCKET_SUFFIX) == 0 &&
                HoldsSocket(socket))
                ::unlink(socket.c_str());
            ::unlink(path.c_str());
        }
        ::close(lock);
    }
}

} // namespace PipeSocketDetail

int PipeSocketPath(const std::string& name, bool server, std::string& path)
{
    if (!name.empty() && name[0] == '/') {
        // A name that is an absolute path names its directory itself.
        const std::size_t slash = name.rfind('/');
        const std::string base = name.substr(slash + 1);
        if (base.empty())
            return EINVAL;
        return PipeSocketDetail::SocketPathIn(slash == 0 ? std::string("/") : name.substr(0, slash), base, path);
    }
    if (server) {
        std::string directory;
        if (const int error = RuntimeDirectory(directory))
            return error;
        return PipeSocketDetail::SocketPathIn(directory, name, path);
    }
    // A client takes the first directory that holds the socket; a server
    // that none holds is missing from the first.
    std::vector<std::string> directories;
    if (const int error = ClientRuntimeDirectories(directories))
        return error;
    std::string first;
    int firstError = 0;
    for (const std::string& directory : directories) {
        std::string candidate;
        const int error = PipeSocketDetail::SocketPathIn(directory, name, candidate);
        if (error == 0 && PipeSocketDetail::HoldsSocket(candidate)) {
            path = candidate;
            return 0;
        }
        if (&directory == &directories.front()) {
            first = candidate;
            firstError = error;
        }
    }
    if (firstError == 0)
        path = first;
    return firstError;
}

PipeListener::~PipeListener()
{
    Close();
}

int PipeListener::Open(const std::string& name, unsigned mode, int backlog)
{
    Close();
    std::string path;
    if (const int error = PipeSocketPath(name, true, path))
        return error;
    sockaddr_un address;
    if (!PipeSocketDetail::Address(path, address))
        return ENAMETOOLONG;
    const std::string lockPath = path + PipeSocketDetail::LOCK_SUFFIX;
    if (const int error = PipeSocketDetail::TakeLock(lockPath, m_Lock))
        return error;
    m_LockPath = lockPath;
    // Locks that dead listeners left beside this one go with their sockets.
    PipeSocketDetail::SweepStaleLocks(PipeSocketDetail::Directory(path), lockPath);
    // The name is ours: a socket file left behind goes.
    ::unlink(path.c_str());
    m_Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int error = 0;
    if (m_Socket < 0 || ::bind(m_Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        error = errno;
    else if (m_Path = path; ::chmod(path.c_str(), mode) != 0 || ::listen(m_Socket, backlog) != 0)
        error = errno;
    if (error != 0)
        Close();
    return error;
}

int PipeListener::Accept(int& connection)
{
    connection = ::accept4(m_Socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return connection >= 0 ? 0 : errno;
}

void PipeListener::Close() noexcept
{
    if (m_Socket >= 0) {
        ::close(m_Socket);
        m_Socket = -1;
    }
    if (!m_Path.empty()) {
        ::unlink(m_Path.c_str());
        m_Path.clear();
    }
    if (m_Lock >= 0) {
        // Removed while it is held, so that whoever opened it meanwhile
        // finds, once it holds it, that it is no longer the name's lock.
        if (!m_LockPath.empty())
            ::unlink(m_LockPath.c_str());
        ::close(m_Lock);
        m_Lock = -1;
    }
    m_LockPath.clear();
}

int ConnectPipe(const std::string& name, int& connection, PipeFolderRefusal* refusal)
{
    std::string path;
    if (const int error = PipeSocketPath(name, false, path)) {
        // A folder of KYTO_RUNTIME_DIR that fails its rule is refused
        // before anything goes to whoever listens there.
        if (error == EACCES && refusal != nullptr && (name.empty() || name[0] != '/'))
            RefusedConfiguredDirectory(refusal->folder);
        return error;
    }
    sockaddr_un address;
    if (!PipeSocketDetail::Address(path, address))
        return ENAMETOOLONG;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return errno;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(socket);
        return error;
    }
    // The server must own the directory its socket is in.
    struct stat directory;
    Credentials server;
    int error = 0;
    if (::stat(PipeSocketDetail::Directory(path).c_str(), &directory) != 0)
        error = errno;
    else if ((error = PeerCredentials(socket, server)) == 0 && server.uid != directory.st_uid) {
        error = EACCES;
        if (refusal != nullptr) {
            refusal->folder.path = PipeSocketDetail::Directory(path);
            refusal->folder.owner = directory.st_uid;
            refusal->folder.mode = directory.st_mode & 07777;
            refusal->serverNotOwner = true;
            refusal->server = server.uid;
        }
    }
    if (error != 0) {
        ::close(socket);
        return error;
    }
    connection = socket;
    return 0;
}

int PeerCredentials(int connection, Credentials& credentials)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return errno;
    std::vector<gid_t> groups(64);
    for (;;) {
        socklen_t bytes = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &bytes) == 0) {
            groups.resize(bytes / sizeof(gid_t));
            break;
        }
        if (errno != ERANGE || bytes <= groups.size() * sizeof(gid_t) || bytes > (1u << 20))
            return errno == ERANGE ? ENOMEM : errno;
        groups.resize(bytes / sizeof(gid_t));
    }
    credentials.uid = peer.uid;
    credentials.gid = peer.gid;
    credentials.groups.assign(groups.begin(), groups.end());
    return 0;
}

} // namespace Platform
