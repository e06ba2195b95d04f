/*
 * Takes, changes and releases a whole-file fcntl lock that lets readers share an index folder and
 * keeps a writer alone. The constructor and Change both go through Take, which either gets the
 * lock, waits for readers or throws. Such locks belong to the process, so two IndexLock objects in
 * one process do not exclude each other, and closing either's descriptor drops the lock for both.
 */
#include "KieLock.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace Kie {

namespace {

// A length of 0 reaches to the end of the file however it grows, so an empty lock file can be
// locked too.
struct flock WholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

} // namespace

IndexBusy::IndexBusy(pid_t holder)
    : std::runtime_error("index is busy (being indexed by process " + std::to_string(holder) + ")"),
      m_Holder(holder)
{
}

IndexLock::IndexLock(const std::string& folder, Mode mode)
    : m_Path((std::filesystem::path(folder) / FILE_NAME).string()), m_Mode(mode)
{
    // A reader also asks for write access, because fcntl grants F_WRLCK only on a descriptor open
    // for writing and Change may need it later.
    m_Descriptor = ::open(m_Path.c_str(), O_RDWR | O_CLOEXEC | (mode == Mode::WRITE ? O_CREAT : 0), 0644);
    if (m_Descriptor < 0 && mode == Mode::READ && (errno == ENOENT || errno == EACCES || errno == EROFS)) {
        m_Descriptor = ::open(m_Path.c_str(), O_RDONLY | O_CLOEXEC);
        m_ReadOnly = true;
    }
    if (m_Descriptor < 0) {
        // The read-only attempt failed as well because there is no file; m_Descriptor stays -1,
        // and Change then does nothing.
        if (mode == Mode::READ && errno == ENOENT)
            return;
        throw std::system_error(errno, std::generic_category(), "cannot open " + m_Path);
    }
    try {
        // The destructor does not run for a constructor that throws, so the descriptor is closed
        // here.
        Take(mode);
    } catch (...) {
        ::close(m_Descriptor);
        throw;
    }
}

IndexLock::~IndexLock()
{
    if (m_Descriptor >= 0)
        ::close(m_Descriptor); // releases the lock
}

void IndexLock::Change(Mode mode)
{
    if (mode == m_Mode || m_Descriptor < 0)
        return;
    if (mode == Mode::WRITE && m_ReadOnly)
        throw std::runtime_error("the index was not closed cleanly and must be recovered by a kie that may write " +
                                 std::filesystem::path(m_Path).parent_path().string());
    if (mode == Mode::WRITE) {
        // A reader's lock is let go first: two readers that both waited to
        // write while holding theirs would wait for each other.
        struct flock unlock = WholeFile(F_UNLCK);
        ::fcntl(m_Descriptor, F_SETLK, &unlock);
    }
    Take(mode);
    m_Mode = mode;
}

void IndexLock::Take(Mode mode)
{
    struct flock lock = WholeFile(mode == Mode::WRITE ? F_WRLCK : F_RDLCK);
    for (;;) {
        if (::fcntl(m_Descriptor, F_SETLK, &lock) == 0)
            return;
        if (errno == EINTR)
            continue;
        // POSIX lets either of these two errors report a conflicting lock.
        if (errno != EACCES && errno != EAGAIN)
            throw std::system_error(errno, std::generic_category(), "cannot lock " + m_Path);
        // Asks as a writer, so that readers' locks count as conflicts too; the kernel overwrites
        // the structure with one blocking lock, or sets F_UNLCK when there is none.
        struct flock holder = WholeFile(F_WRLCK);
        if (::fcntl(m_Descriptor, F_GETLK, &holder) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot lock " + m_Path);
        if (holder.l_type == F_WRLCK)
            throw IndexBusy(holder.l_pid);
        if (holder.l_type == F_UNLCK)
            continue; // let go meanwhile
        // Readers only: wait for them. A writer that comes first is told
        // apart on the next round.
        struct flock wait = lock;
        if (::fcntl(m_Descriptor, F_SETLKW, &wait) == 0)
            return;
        // After an interruption or a reported deadlock the loop starts over and looks again at who
        // holds the lock.
        if (errno != EINTR && errno != EDEADLK)
            throw std::system_error(errno, std::generic_category(), "cannot lock " + m_Path);
    }
}

} // namespace Kie
