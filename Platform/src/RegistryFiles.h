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

// A name folded for case-insensitive comparison (ASCII and Latin-1).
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
    // only when the file changed since the last read (or `always`). 0, or
    // an errno value (EINVAL: the file does not parse).
    int Refresh(bool always = false);
    const RegistryHive& Hive() const { return m_Hive; }

    // With the mutex held: under the hive's file lock, reads the file anew,
    // lets `change` change a copy, and writes the copy when `change`
    // answers true (`changed`). 0 or an errno value; the result of
    // `change` is its own: a non-zero one writes nothing and is returned.
    template <class Change>
    int Update(unsigned fileMode, Change&& change);

private:
    int Write(RegistryHive&& hive, unsigned fileMode);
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
    if (const int read = Refresh(true); read != 0)
        return read;
    RegistryHive copy = m_Hive;
    bool changed = false;
    if (const int result = change(copy, changed); result != 0 || !changed)
        return result;
    return Write(std::move(copy), fileMode);
}

} // namespace Platform::RegistryDetail
