/*
 * Does the system-facing work behind the shared helpers: files, /proc, shell commands, a small
 * file system mounted in a child process, and real accounts. The accounts rest on flock files
 * taken in a fixed order: the common lock first, then the name locks, and the tools lock just
 * around a single command. Names are noted before the tool that creates them runs, so the
 * destructor can undo them in reverse; it gives up the locks only after that.
 */
#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <VorskMem/VorskMemoryPool.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>

namespace Vorsk::Testing {

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string Hex(const std::string& bytes)
{
    std::string text;
    // Unsigned, because a signed 0xE9 would widen to FFFFFFE9 and be cut to FFF by the four-byte
    // buffer.
    for (unsigned char c : bytes) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", c);
        if (!text.empty())
            text.push_back(' ');
        text += byte;
    }
    return text;
}

bool PoolCountsAllocations()
{
    std::uint32_t before = 0, after = 0, peak = 0;
    VorskMem::VorskGetMemoryAllocated(before, peak);
    // A direct call of the operator, which the compiler may not elide.
    void* block = ::operator new(1 << 20);
    static_cast<volatile char*>(block)[0] = 1;
    VorskMem::VorskGetMemoryAllocated(after, peak);
    ::operator delete(block);
    // At least 1048576 more bytes must be counted; anything else counted meanwhile does no harm.
    return after >= before + (1u << 20);
}

std::string Utf8(const std::u16string& text)
{
    return Platform::NarrowToUtf8(text);
}

VolumeResult RunOnSmallVolume(std::uint64_t bytes, const std::function<bool(const std::string& folder)>& check)
{
    constexpr int UNAVAILABLE_EXIT = 77;
    // Text still buffered here would be copied by the fork and written twice, since the child
    // flushes its streams too.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return VolumeResult::UNAVAILABLE;
    if (child == 0) {
        char folder[] = "/tmp/vorsk-volume-XXXXXX";
        // A new mount namespace starts with the propagation of the old one, so "/" is made private
        // throughout before the tmpfs is mounted; otherwise the mount could show up outside the
        // child.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mkdtemp(folder) == nullptr)
            ::_exit(UNAVAILABLE_EXIT);
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", folder, "tmpfs", 0, options.c_str()) != 0) {
            ::rmdir(folder);
            ::_exit(UNAVAILABLE_EXIT);
        }
        bool passed = false;
        try {
            passed = check(folder);
        } catch (...) {
            passed = false;
        }
        std::fflush(nullptr);
        // Detached even while in use (a check may leave its current
        // directory or files open there), so that the folder goes too.
        ::umount2(folder, MNT_DETACH);
        ::rmdir(folder);
        ::_exit(passed ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    // A child ended by a signal, such as a crash inside `check`, counts as failed.
    if (!WIFEXITED(status))
        return VolumeResult::FAILED;
    if (WEXITSTATUS(status) == UNAVAILABLE_EXIT)
        return VolumeResult::UNAVAILABLE;
    return WEXITSTATUS(status) == 0 ? VolumeResult::PASSED : VolumeResult::FAILED;
}

bool RunsAtNormalPriority()
{
    // A successful call leaves errno alone, so an old error would otherwise make the answer false.
    errno = 0;
    return ::getpriority(PRIO_PROCESS, 0) == 0 && errno == 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

bool ParentAndStartOf(int pid, int& parent, std::uint64_t& start)
{
    // "pid (comm) state ppid ...": the name may hold blanks and ")".
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // In "7 (a b) S 1 ..." the last ")" is at 6, so the fields start at 8, with the state.
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos || end + 2 >= stat.size())
        return false;
    std::vector<std::string> fields;
    std::size_t at = end + 2;
    while (at < stat.size() && fields.size() < 20) {
        const std::size_t space = stat.find(' ', at);
        fields.push_back(stat.substr(at, space == std::string::npos ? std::string::npos : space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    // Fields from the state on: 0 state, 1 parent, ..., 19 start time.
    if (fields.size() < 20)
        return false;
    parent = std::stoi(fields[1]);
    start = std::stoull(fields[19]);
    return true;
}

std::vector<std::string> SocketInodesOf(int pid)
{
    std::vector<std::string> inodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code linkError;
        const std::string link = std::filesystem::read_symlink(entry.path(), linkError).string();
        // "socket:[4711]" has 13 characters: 8 are skipped and 13 - 9 = 4 kept, giving "4711". A
        // descriptor closed since the listing has no readable link and is passed over.
        if (!linkError && link.rfind("socket:[", 0) == 0 && link.back() == ']')
            inodes.push_back(link.substr(8, link.size() - 9));
    }
    return inodes;
}

std::vector<std::string> HtmlPagesUnder(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> pages;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // A failure here does not end the walk: `continue` still runs the increment, which sets
        // `error` anew. Only a failed increment stops it, keeping the pages found so far.
        if (!it->is_regular_file(error))
            continue;
        std::string extension = it->path().extension().string();
        for (char& c : extension)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (extension == ".html" || extension == ".htm")
            pages.push_back(it->path().string());
    }
    return pages;
}

std::string CommandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    ::pclose(pipe);
    return output;
}

bool SystemAccounts::Available()
{
    return ::geteuid() == 0 && ::access("/usr/sbin/useradd", X_OK) == 0 && std::getenv("KYTO_ACCOUNT_FILES") == nullptr;
}

namespace {

constexpr char ACCOUNTS_LOCK[] = "/tmp/kyto-test-accounts.lock";
// One lock file per name: "/tmp/kyto-test-accounts.NAME.lock".
constexpr char NAME_LOCK_PREFIX[] = "/tmp/kyto-test-accounts.";
// An account called "tools" would have this very path as its name lock, and Tool would then wait
// on its own object; the "kyt-" names keep clear of it.
constexpr char TOOLS_LOCK[] = "/tmp/kyto-test-accounts.tools.lock";

// Waits until the lock is granted, starting again when a signal interrupts. Closing the descriptor
// releases it, and O_CLOEXEC keeps the commands started meanwhile from holding it on. Gives -1
// when the file cannot be opened.
int LockFile(const std::string& path, int operation)
{
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor >= 0)
        while (::flock(descriptor, operation) != 0 && errno == EINTR) {
        }
    return descriptor;
}

} // namespace

// The exclusive hold waits for every object made with names, as each of those holds the same file
// shared.
SystemAccounts::SystemAccounts() : m_Lock(LockFile(ACCOUNTS_LOCK, LOCK_EX)) {}

SystemAccounts::SystemAccounts(std::vector<std::string> names)
    : m_Lock(LockFile(ACCOUNTS_LOCK, LOCK_SH)), m_Named(true)
{
    std::sort(names.begin(), names.end());
    // Duplicates must go: a second descriptor on the same lock file would wait forever for the
    // first one, held by this object. The sorted order also serves the binary search in MayAdd.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    m_Declared = names;
    for (const std::string& name : names)
        m_NameLocks.push_back(LockFile(NAME_LOCK_PREFIX + name + ".lock", LOCK_EX));
}

SystemAccounts::~SystemAccounts()
{
    // Users go before groups, because groupdel refuses a group that is still some user's primary
    // group. Failures are ignored: userdel may already have removed the user's own group.
    for (auto user = m_Users.rbegin(); user != m_Users.rend(); ++user)
        Tool("userdel " + *user + " >/dev/null 2>&1");
    for (auto group = m_Groups.rbegin(); group != m_Groups.rend(); ++group)
        Tool("groupdel " + *group + " >/dev/null 2>&1");
    for (auto lock = m_NameLocks.rbegin(); lock != m_NameLocks.rend(); ++lock)
        if (*lock >= 0)
            ::close(*lock);
    if (m_Lock >= 0)
        ::close(m_Lock);
}

std::string SystemAccounts::Tool(const std::string& command)
{
    // Held for one command only; code that runs under this lock must not call Tool again, or it
    // would wait on itself.
    const int lock = LockFile(TOOLS_LOCK, LOCK_EX);
    const std::string output = CommandOutput(command);
    if (lock >= 0)
        ::close(lock);
    return output;
}

bool SystemAccounts::MayAdd(const std::string& name) const
{
    if (!m_Named)
        return true;
    if (std::binary_search(m_Declared.begin(), m_Declared.end(), name))
        return true;
    ADD_FAILURE() << name << " is not among the names this test's accounts object locked";
    return false;
}

void SystemAccounts::Run(const std::string& command)
{
    // CommandOutput returns text alone, so the shell appends the status as a last line. For a
    // pipeline, as in SetPassword, it is the status of the last command.
    const std::string output = Tool(command + " 2>&1; echo \"exit status $?\"");
    if (output.find("exit status 0\n") == std::string::npos)
        ADD_FAILURE() << "failed: " << command << "\n" << output;
}

void SystemAccounts::AddGroup(const std::string& name)
{
    if (!MayAdd(name))
        return;
    // A leftover group that is a leftover user's primary group cannot be
    // removed while the user stands: such users of a killed run go first.
    // Such a user holds this locked name's group, so it is no other
    // running test's.
    const std::string group = CommandOutput("getent group " + name);
    if (!group.empty()) {
        const std::string gid = std::to_string(Gid(name));
        std::istringstream users(CommandOutput("getent passwd"));
        for (std::string line; std::getline(users, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, ':');)
                fields.push_back(field);
            // In "kyt-a:x:1001:1002:..." field 3 is the primary group's id, 1002. The prefix check
            // keeps accounts not made by tests from being removed.
            if (fields.size() > 3 && fields[0].rfind("kyt-", 0) == 0 && fields[3] == gid)
                Tool("userdel " + fields[0] + " >/dev/null 2>&1");
        }
    }
    Tool("groupdel " + name + " >/dev/null 2>&1");
    m_Groups.push_back(name);
    Run("groupadd " + name);
}

void SystemAccounts::AddUser(const std::string& name, const std::string& primaryGroup,
                             const std::vector<std::string>& groups)
{
    if (!MayAdd(name))
        return;
    Tool("userdel " + name + " >/dev/null 2>&1");
    if (primaryGroup.empty()) {
        // The -U option below creates a group of the user's name and fails if one exists. The
        // leftover user goes first, as its primary group could not be removed before it.
        Tool("groupdel " + name + " >/dev/null 2>&1");
        m_Groups.push_back(name);
    }
    m_Users.push_back(name);
    // With primary group "kyt-g" and groups "kyt-x" and "kyt-y", user "kyt-a" gives "useradd -M -N
    // -g kyt-g -G kyt-x,kyt-y kyt-a". Those groups must already exist.
    std::string command = "useradd -M " + (primaryGroup.empty() ? std::string("-U") : "-N -g " + primaryGroup);
    if (!groups.empty()) {
        command += " -G ";
        for (std::size_t i = 0; i < groups.size(); ++i)
            command += (i != 0 ? "," : "") + groups[i];
    }
    Run(command + " " + name);
}

void SystemAccounts::SetPassword(const std::string& user, const std::string& password)
{
    // Neither text may contain a single quote, which would end the shell's quoting.
    Run("echo '" + user + ":" + password + "' | chpasswd");
}

namespace {

std::uint32_t GetentId(const std::string& database, const std::string& name)
{
    const std::string line = CommandOutput("getent " + database + " " + name);
    std::size_t start = 0;
    // Steps past two colons: in "kyt-a:x:1001:..." `start` becomes 6, then 8, and strtoul reads
    // 1001 up to the next colon. For a name getent does not know the line is empty, npos + 1 wraps
    // to 0, and the result is 0.
    for (int i = 0; i < 2 && start != std::string::npos; ++i)
        start = line.find(':', start) + 1;
    return static_cast<std::uint32_t>(std::strtoul(line.c_str() + start, nullptr, 10));
}

} // namespace

std::uint32_t SystemAccounts::Uid(const std::string& user)
{
    return GetentId("passwd", user);
}

std::uint32_t SystemAccounts::Gid(const std::string& group)
{
    return GetentId("group", group);
}

} // namespace Vorsk::Testing
