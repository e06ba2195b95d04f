#pragma once
// Who may use an index folder at a time: any number of readers (query,
// stats) or one writer (index, engine add, delete, commit, shrink), never
// both. The lock is a POSIX record lock on "kie.lock" in the folder, so the
// kernel releases it when its process ends however it ends, and names the
// process that holds it.
//
// A writer refused because another process writes raises IndexBusy with
// that process's id; a writer that meets only readers waits for them (a
// query is short). A reader refused because a process writes raises
// IndexBusy at once: the index cannot be searched while it is written.

#include <stdexcept>
#include <string>

#include <sys/types.h>

namespace Kie {

class IndexBusy : public std::runtime_error {
public:
    explicit IndexBusy(pid_t holder);
    pid_t Holder() const { return m_Holder; }

private:
    pid_t m_Holder;
};

class IndexLock {
public:
    static constexpr const char* FILE_NAME = "kie.lock";

    enum class Mode { READ, WRITE };

    // Locks the folder's lock file (creating it for a writer). A reader of a
    // folder without one (an index made before the lock file existed, or a
    // folder the reader may not write) reads unlocked.
    IndexLock(const std::string& folder, Mode mode);
    ~IndexLock();

    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;

    Mode Held() const { return m_Mode; }
    // A reader becomes the writer (waiting for other readers), or the
    // writer a reader again. Raises IndexBusy when another writer holds it.
    void Change(Mode mode);

private:
    void Take(Mode mode);

    std::string m_Path;
    int m_Descriptor = -1;
    Mode m_Mode;
    // Opened for reading only: this user may not write the folder.
    bool m_ReadOnly = false;
};

} // namespace Kie
