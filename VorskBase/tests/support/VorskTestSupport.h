#pragma once
// Helpers shared by the tests of every library.

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessages.h>

#include "VorskScratchDirectory.h"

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

// Little-endian bytes written out by hand, for expected stream forms:
// LittleEndianBytes().U32(2).Str(u"ab").Get().
class LittleEndianBytes {
public:
    LittleEndianBytes& U8(std::uint8_t value)
    {
        m_Bytes.push_back(static_cast<char>(value));
        return *this;
    }
    LittleEndianBytes& U16(std::uint16_t value) { return U8(value & 0xFF).U8(value >> 8); }
    LittleEndianBytes& U32(std::uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
    LittleEndianBytes& F64(double value)
    {
        std::uint64_t bits;
        static_assert(sizeof bits == sizeof value);
        __builtin_memcpy(&bits, &value, sizeof bits);
        return U32(static_cast<std::uint32_t>(bits)).U32(static_cast<std::uint32_t>(bits >> 32));
    }
    // A wide string: 16-bit count below 0xFFFF, else 0xFFFF and a 32-bit
    // count; then the UTF-16 units.
    LittleEndianBytes& Str(const std::u16string& text)
    {
        Length(text.size());
        for (char16_t unit : text)
            U16(unit);
        return *this;
    }
    // A narrow string, counted the same way.
    LittleEndianBytes& Narrow(const std::string& text)
    {
        Length(text.size());
        return Raw(text);
    }
    LittleEndianBytes& Raw(const std::string& bytes)
    {
        m_Bytes += bytes;
        return *this;
    }
    const std::string& Get() const { return m_Bytes; }

private:
    void Length(std::size_t length)
    {
        if (length < 0xFFFF)
            U16(static_cast<std::uint16_t>(length));
        else
            U16(0xFFFF).U32(static_cast<std::uint32_t>(length));
    }

    std::string m_Bytes;
};

// Sets the message catalogues' language for a test, restoring the one in
// use when the test ends.
class LanguageScope {
public:
    explicit LanguageScope(std::int32_t language) : m_Saved(VorskMessages::CurrentLanguage())
    {
        VorskMessages::CurrentLanguage(language);
    }
    ~LanguageScope() { VorskMessages::CurrentLanguage(m_Saved); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    std::int32_t m_Saved;
};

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

// Real users and groups for tests that run as root, made with the system's
// tools (useradd, groupadd, usermod, chpasswd) and removed, with their
// groups, when the object ends. Names should start with "kyt-" so leftovers
// of a killed run are recognisable.
//
// CTest runs test programs in parallel, and other copies of the suite may
// run beside this one, so the object takes locks (files under /tmp) for its
// life. An object made with the names it will add (users, and the groups
// it adds or that AddUser makes of a user's name) locks those names alone,
// in one sorted order so that no two objects wait on each other: tests of
// other names go on meanwhile. An object made without names locks every
// account for its life, which tests that read the whole account list need.
// The system's tools run one at a time in every case: they lock the
// account files themselves and would fail if run at once.
class SystemAccounts {
public:
    // Root, the tools present, and no account-file seam in force.
    static bool Available();

    // Every account locked.
    SystemAccounts();
    // These names locked; adding another is a test failure.
    explicit SystemAccounts(std::vector<std::string> names);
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
    // Runs a command of the system's account tools, one at a time.
    static std::string Tool(const std::string& command);
    // Whether this object may add `name`.
    bool MayAdd(const std::string& name) const;

    int m_Lock = -1;
    bool m_Named = false;
    std::vector<int> m_NameLocks;
    std::vector<std::string> m_Declared;
    std::vector<std::string> m_Users;
    std::vector<std::string> m_Groups;
};

// Runs a shell command; its standard output.
std::string CommandOutput(const std::string& command);

// Whether the tests run at the normal scheduling priority (nice 0). Tests
// that check exact priorities skip under `nice`, where the levels below
// normal are already taken.
bool RunsAtNormalPriority();

// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces the file's content with `content`.
void WriteFile(const std::string& path, const std::string& content);
// The parent and the start time (clock ticks after boot) of a process,
// from its stat line; false once it has gone.
bool ParentAndStartOf(int pid, int& parent, std::uint64_t& start);
// The inodes of the sockets a process holds, as /proc/net/tcp and
// /proc/net/unix name them (empty when the process is gone).
std::vector<std::string> SocketInodesOf(int pid);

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
