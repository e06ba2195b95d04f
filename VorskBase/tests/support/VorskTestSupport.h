#pragma once
// Helpers shared by the tests of every library.

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace Vorsk::Testing {

// Bytes from a list of values, for expected encodings: Bytes({0x03, 0x00}).
std::string Bytes(std::initializer_list<int> values);

// The bytes as "03 00 61", for readable failure messages.
std::string Hex(const std::string& bytes);

// A UTF-16 text as UTF-8, for readable failure messages.
std::string Utf8(const std::u16string& text);

// Whether the memory pool counts this program's allocations (sanitizer
// builds replace the global operators new and delete with their own).
bool PoolCountsAllocations();

// Runs `check` in a child process, on a new file system of `bytes` bytes
// (memory-backed, mounted where only the child sees it) whose folder it
// gets: for tests of a full disk or of low free space. UNAVAILABLE when
// such a file system cannot be made here (no privilege to mount): the
// caller skips. A check that throws has failed.
enum class VolumeResult { PASSED, FAILED, UNAVAILABLE };
VolumeResult RunOnSmallVolume(std::uint64_t bytes, const std::function<bool(const std::string& folder)>& check);

// A fresh private folder under TMPDIR (or /tmp) for a test's files,
// removed with everything in it at the end; permissions a test took away
// inside it are given back first, so that the removal succeeds.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();

    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return m_Path; }
    // Path() + "/" + name.
    std::string File(const std::string& name) const { return m_Path + "/" + name; }
    // Writes `content` to the file `name`; returns its path.
    std::string Create(const std::string& name, const std::string& content) const;

private:
    std::string m_Path;
};

// Real users and groups for tests that run as root, made with the system's
// tools (useradd, groupadd, usermod, chpasswd) and removed, with their
// groups, when the object ends. Every test program takes one lock file for
// the object's life, since CTest runs tests in parallel. Names should start
// with "kyt-" so leftovers of a killed run are recognisable.
class SystemAccounts {
public:
    // Root, the tools present, and no account-file seam in force.
    static bool Available();

    SystemAccounts();
    ~SystemAccounts();
    SystemAccounts(const SystemAccounts&) = delete;
    SystemAccounts& operator=(const SystemAccounts&) = delete;

    // A group; replaces a leftover of the same name.
    void AddGroup(const std::string& name);
    // A user with its own group of the same name (`primaryGroup` empty) or
    // the given primary group, and the supplementary groups listed.
    void AddUser(const std::string& name, const std::string& primaryGroup = {},
                 const std::vector<std::string>& groups = {});
    void SetPassword(const std::string& user, const std::string& password);
    // The ids the system gave (getent).
    static std::uint32_t Uid(const std::string& user);
    static std::uint32_t Gid(const std::string& group);

private:
    void Run(const std::string& command);

    int m_Lock = -1;
    std::vector<std::string> m_Users;
    std::vector<std::string> m_Groups;
};

// Runs a shell command; its standard output.
std::string CommandOutput(const std::string& command);

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces the file's content with `content`.
void WriteFile(const std::string& path, const std::string& content);

// The HTML pages (regular files named *.html or *.htm, in any letter case)
// under `root`, in the order a walk of the folders finds them; folders that
// cannot be read are skipped. For tests over the machine's documentation.
std::vector<std::string> HtmlPagesUnder(const std::string& root);

// Writes `value` with the binary encoding and returns the bytes.
template <class T>
std::string Encode(const T& value)
{
    ByteStreamBuf buffer;
    BinaryStream stream(buffer);
    stream << value;
    return buffer.Bytes();
}

// Reads a T back from `bytes`.
template <class T>
T Decode(const std::string& bytes)
{
    ByteStreamBuf buffer(bytes);
    BinaryStream stream(buffer);
    T value{};
    stream >> value;
    return value;
}

} // namespace Vorsk::Testing
