#pragma once
// The hive files as the registry calls and the store share them: one state
// per hive path in the process, with the process's lock of the hive and the
// hive as last read.

#include <Platform/Registry.h>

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
    const RegistryHive& Hive() const { return m_Hive; }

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

    std::string m_Path;
    std::mutex m_Mutex;
    RegistryHive m_Hive;
    int m_Descriptor = -1;  // the file last read, or -1 (none yet, or no file)
    struct stat m_Identity {};
    bool m_Loaded = false;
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
    if (result == 0 && changed)
        result = Write(fileMode);
    if (result != 0 && changed)
        Forget();
    return result;
}

} // namespace Platform::RegistryDetail
