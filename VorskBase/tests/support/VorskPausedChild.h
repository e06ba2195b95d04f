#pragma once
// A child process that holds copies of every descriptor its parent had at
// the fork until the parent lets it go: what a program started by the
// process (forked, not yet exec'd) holds, file locks included, for tests of
// files closed and opened again meanwhile.

#include <sys/types.h>

namespace Vorsk::Testing {

// Forks at construction. The child waits for a byte, then closes its
// copies of the parent's descriptors and execs /bin/true; the parent learns
// of the exec by the end of a pipe whose writing end closes there. The
// destructor lets the child exec if it has not yet, and waits for it.
class PausedChild {
public:
    PausedChild();
    ~PausedChild();
    PausedChild(const PausedChild&) = delete;
    PausedChild& operator=(const PausedChild&) = delete;

    bool Forked() const { return m_Pid > 0; }

    // Lets the child exec and waits until it has.
    void Exec();

private:
    int m_Go[2] = {-1, -1};
    int m_Exec[2] = {-1, -1};
    pid_t m_Pid = -1;
};

} // namespace Vorsk::Testing
