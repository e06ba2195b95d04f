#include "VorskPausedChild.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Vorsk::Testing {

PausedChild::PausedChild()
{
    EXPECT_EQ(::pipe2(m_Go, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(m_Exec, O_CLOEXEC), 0);
    m_Pid = ::fork();
    if (m_Pid == 0) {
        char byte;
        while (::read(m_Go[0], &byte, 1) < 0) {
        }
        // As a forking program should: the copies go before the exec ends
        // the pipe (the locks are given back when close returns).
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != m_Exec[1])
                ::close(fd);
        ::execl("/bin/true", "true", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(m_Go[0]);
    ::close(m_Exec[1]);
}

PausedChild::~PausedChild()
{
    if (m_Go[1] >= 0)
        Exec();
    int status = 0;
    if (m_Pid > 0)
        ::waitpid(m_Pid, &status, 0);
    ::close(m_Exec[0]);
}

void PausedChild::Exec()
{
    EXPECT_EQ(::write(m_Go[1], "x", 1), 1);
    ::close(m_Go[1]);
    m_Go[1] = -1;
    char byte;
    while (::read(m_Exec[0], &byte, 1) != 0) {
    }
}

} // namespace Vorsk::Testing
