// A child forked by the process holds copies of its parent's descriptors
// until it execs: a file the parent opens again meanwhile finds its own
// old lock held, unless the fork is inside a ForkScope, which makes the
// open wait for the exec.

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskForkScope.h>
#include <VorskFile/VorskMemoryMapFile.h>

#include "FileTestSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace VorskFile;
using VorskFile::Testing::ScratchDirectory;

// A child that waits for a byte on `go`, then closes its copies of the
// parent's descriptors and execs /bin/true; the parent learns of the exec
// by the end of `exec`, whose writing end closes there.
class PausedChild {
public:
    PausedChild()
    {
        EXPECT_EQ(::pipe2(m_Go, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(m_Exec, O_CLOEXEC), 0);
        m_Pid = ::fork();
        if (m_Pid == 0) {
            char byte;
            while (::read(m_Go[0], &byte, 1) < 0) {
            }
            // As a forking program should: the copies go before the exec
            // ends the pipe (the locks are given back when close returns).
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != m_Exec[1])
                    ::close(fd);
            ::execl("/bin/true", "true", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(m_Go[0]);
        ::close(m_Exec[1]);
    }
    PausedChild(const PausedChild&) = delete;
    PausedChild& operator=(const PausedChild&) = delete;
    ~PausedChild()
    {
        if (m_Go[1] >= 0)
            Exec();
        int status = 0;
        ::waitpid(m_Pid, &status, 0);
        ::close(m_Exec[0]);
    }

    bool Forked() const { return m_Pid > 0; }

    // Lets the child exec and waits until it has.
    void Exec()
    {
        EXPECT_EQ(::write(m_Go[1], "x", 1), 1);
        ::close(m_Go[1]);
        m_Go[1] = -1;
        char byte;
        while (::read(m_Exec[0], &byte, 1) != 0) {
        }
    }

private:
    int m_Go[2] = {-1, -1};
    int m_Exec[2] = {-1, -1};
    pid_t m_Pid = -1;
};

// Without a scope the open fails while the child has not exec'd, and
// succeeds once it has: the fault the scope is for.
TEST(ForkScope, WithoutItAReopenFailsUntilTheChildExecs)
{
    ScratchDirectory scratch;
    MemoryMapFile file(scratch.File("tree.db"));
    file.Open(MemoryMapFile::MODE_READ_WRITE);
    PausedChild child;
    ASSERT_TRUE(child.Forked());
    EXPECT_THROW(file.Open(MemoryMapFile::MODE_READ_WRITE), FileCannotOpenException);
    child.Exec();
    EXPECT_NO_THROW(file.Open(MemoryMapFile::MODE_READ_WRITE));
}

// Inside a scope the reopen of another thread waits for the exec and
// succeeds; readers too.
TEST(ForkScope, AReopenWaitsForTheExec)
{
    for (const MemoryMapFile::OpenMode mode : {MemoryMapFile::MODE_READ_WRITE, MemoryMapFile::MODE_READ}) {
        ScratchDirectory scratch;
        MemoryMapFile file(scratch.File("tree.db"));
        file.Open(MemoryMapFile::MODE_READ_WRITE);
        std::optional<ForkScope> forking(std::in_place);
        auto child = std::make_unique<PausedChild>();
        ASSERT_TRUE(child->Forked());
        std::atomic<bool> started{false};
        std::atomic<bool> opened{false};
        std::thread reopen([&] {
            started = true;
            try {
                file.Open(mode);
                opened = true;
            } catch (const FileCannotOpenException&) {
            }
        });
        while (!started)
            std::this_thread::yield();
        child->Exec();
        forking.reset();
        reopen.join();
        EXPECT_TRUE(opened) << mode;
        child.reset();
    }
}

} // namespace
