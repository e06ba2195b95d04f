#pragma once
// The hive files as the registry calls and the store share them: one state
// per hive path in the process, with the process's lock of the hive and the
// hive as last read.

#include <Platform/Registry.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <sys/stat.h>

namespace Platform::RegistryDetail {

// One unit folded for case-insensitive comparison: the ASCII and Latin-1
// small letters become capitals.
inline char16_t FoldUnit(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    return c;
}

// A name folded so.
std::u16string Folded(std::u16string_view text);
// A key path without empty components.
std::u16string CleanPath(std::u16string_view path);

// The count of writes this library made to one hive, shared by every
// process through the first eight bytes of the hive's lock file, which a
// reader maps: reading it costs no system call. A writer bumps it, with the
// hive's flock held, once its new file is in place. The lock file is never
// truncated by this library; a reader maps it only once it holds the
// counter.
class ChangeCounter {
public:
    ChangeCounter() = default;
    ~ChangeCounter();
    ChangeCounter(const ChangeCounter&) = delete;
    ChangeCounter& operator=(const ChangeCounter&) = delete;

    // Maps the counter of the lock file at `lockPath` when it holds one;
    // false when it does not (yet).
    bool Attach(const std::string& lockPath);
    bool Attached() const { return m_Counter != nullptr; }
    // With Attached().
    std::uint64_t Load() const;
    // The writer's side, with the flock held on `lockDescriptor` (opened
    // for writing): the counter bumped, made first when the file is
    // shorter. The new count, or 0 when it could not be bumped (a reader
    // then sees the write at its next check of the file).
    static std::uint64_t Bump(int lockDescriptor);

private:
    const std::uint64_t* m_Counter = nullptr;
};

// A hive file as this process last saw it. The state keeps the file it
// read open: its inode cannot be reused while it is held, so a different
// inode at the path always means another writer replaced the file.
class HiveFile {
public:
    explicit HiveFile(std::string path) : m_Path(std::move(path)) {}
    ~HiveFile();
    HiveFile(const HiveFile&) = delete;
    HiveFile& operator=(const HiveFile&) = delete;

    // Serialises this process's readers and writers of the hive.
    std::mutex& Mutex() { return m_Mutex; }
    // With the mutex held: the hive as the file holds it now, read anew
    // only when the file changed since the last read. 0, or
    // an errno value (EINVAL: the file does not parse).
    int Refresh();
    // With the mutex held: as Refresh, but the hive in memory is taken as
    // it stands when no writer of this library changed the file since the
    // last check (the change counter says so) and that check is younger
    // than RECHECK_INTERVAL: no system call then.
    int RefreshRecent();
    const RegistryHive& Hive() const { return m_Hive; }
    // Names the hive in memory: a number no other hive of the process ever
    // had, changed whenever the hive in memory changes. With the mutex held.
    std::uint64_t Generation() const { return m_Generation; }

    // How long a check of the file vouches for the hive, for edits made
    // by other programs than this library.
    static constexpr std::int64_t RECHECK_INTERVAL_NS = 10'000'000;

    // With the mutex held: under the hive's file lock, reads the file anew
    // when it changed, runs `change` (hive, bool& changed) on the hive and
    // writes it when `change` answers 0 with `changed` set. `change` sets
    // `changed` before it touches the hive; a failure after that (a
    // non-zero answer, an exception, a failed write) drops the hive in
    // memory, to be read anew. 0 or an errno value (`change`'s own answer
    // when non-zero).
    template <class Change>
    int Update(unsigned fileMode, Change&& change);

private:
    // Writes the hive in memory over the file.
    int Write(unsigned fileMode);
    int LockFile(unsigned fileMode, int& lockDescriptor);
    void Forget();
    // The hive in memory was replaced or changed.
    void Renew();
    // The file was checked now, and the change counter read `count`
    // before that.
    void Checked(std::uint64_t count);

    std::string m_Path;
    std::mutex m_Mutex;
    RegistryHive m_Hive;
    int m_Descriptor = -1;  // the file last read, or -1 (none yet, or no file)
    struct stat m_Identity {};
    bool m_Loaded = false;
    std::uint64_t m_Generation = 0;
    ChangeCounter m_Counter;
    std::uint64_t m_SeenCount = 0;  // the counter as the last check found it
    std::int64_t m_CheckedAt = 0;   // when, on the coarse monotonic clock (ns)
};

// The process's state of the hive at `path`; it lives as long as the
// process.
HiveFile& HiveFileAt(const std::string& path);

// Releases a flock and its descriptor.
void UnlockFile(int lockDescriptor);

template <class Change>
int HiveFile::Update(unsigned fileMode, Change&& change)
{
    int lock = -1;
    if (const int locked = LockFile(fileMode, lock); locked != 0)
        return locked;
    struct Unlock {
        int descriptor;
        ~Unlock() { UnlockFile(descriptor); }
    } unlock{lock};
    if (const int read = Refresh(); read != 0)
        return read;
    bool changed = false;
    int result = 0;
    try {
        result = change(m_Hive, changed);
    } catch (...) {
        if (changed)
            Forget();
        throw;
    }
    if (!changed)
        return result;
    Renew();
    if (result == 0)
        result = Write(fileMode);
    if (result != 0) {
        Forget();
        return result;
    }
    if (const std::uint64_t count = ChangeCounter::Bump(lock); count != 0 && m_Loaded)
        Checked(count);
    return 0;
}

} // namespace Platform::RegistryDetail
