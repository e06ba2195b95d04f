/*
 * Keeps registry hives, which are trees of keys holding typed values, in memory and in text files
 * that several processes can share. Parsing builds the tree from a hive's text, and formatting
 * walks the tree to produce text that parses back. Each hive path has one cached object per
 * process, which remembers the identity of the file it last read and reloads when a shared
 * counter, a time limit or a changed file calls for it. Writers are expected to take the hive's
 * lock file first, then put the new text in a temporary file and rename it over the old one. The
 * store functions choose the hive paths and offer an uncached read and a change made under the
 * hive's mutex.
 */
#include <Platform/Registry.h>

#include "FileWrites.h"
#include "RegistryFiles.h"

#include <Platform/MachineRoot.h>
#include <Platform/Utf8.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <utility>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace RegistryDetail {

// Folding goes unit by unit, so the result has the length of the input and a surrogate pair stays
// two units.
std::u16string Folded(std::u16string_view text)
{
    std::u16string folded(text);
    for (char16_t& c : folded)
        c = FoldUnit(c);
    return folded;
}

// The path without empty components.
std::u16string CleanPath(std::u16string_view path)
{
    std::u16string clean;
    std::size_t start = 0;
    // `<=` lets the last component through: its end is path.size(), and the step past it ends the
    // loop. For `\A\\B\` the empty stretches before A, between the two backslashes and after B
    // have end == start and are skipped, which leaves `A\B`.
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start) {
            if (!clean.empty())
                clean.push_back(u'\\');
            clean.append(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return clean;
}

// Appends a code point as UTF-8, escaping '\\' and '"'.
inline void AppendQuotedPoint(std::string& out, char32_t c)
{
    // The lead byte carries the top bits and each following byte six more. U+20AC takes the
    // three-byte branch: 0xE0 | 2 is E2, then 80 | 02 is 82, then 80 | 2C is AC. Only the one-byte
    // branch can meet a character that needs a backslash.
    if (c < 0x80) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Appends `count` UTF-16 units read by `unit` as a quoted UTF-8 text; a lone
// surrogate becomes U+FFFD (names and texts that hold one never get here).
template <class Unit>
void AppendQuotedUnits(std::string& out, std::size_t count, Unit&& unit)
{
    out.push_back('"');
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = unit(i);
        // A high surrogate joins with the low one after it, and the extra ++i steps over that
        // second unit. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendQuotedPoint(out, c);
    }
    out.push_back('"');
}

void AppendQuoted(std::string& out, std::u16string_view text)
{
    AppendQuotedUnits(out, text.size(), [&](std::size_t i) { return char32_t(text[i]); });
}

// Units are stored low byte first, whatever the byte order of the machine. The caller makes sure
// that 2 * index + 1 is inside the data.
inline char16_t UnitAt(const std::vector<std::uint8_t>& data, std::size_t index)
{
    return static_cast<char16_t>(data[2 * index] | data[2 * index + 1] << 8);
}

// Whether a REG_SZ value can be written as a quoted text that reads back
// to the same bytes: whole UTF-16 units, exactly one null unit at the end,
// no control character and no lone surrogate.
bool IsWellFormedText(const RegistryValue& value)
{
    const std::vector<std::uint8_t>& data = value.data;
    if (value.type != REG_SZ || data.size() < 2 || data.size() % 2 != 0)
        return false;
    const std::size_t units = data.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t c = UnitAt(data, i);
        // The first null decides: at the last unit the text is whole, and anywhere earlier the
        // bytes after it would be lost in a quoted text.
        if (c == 0)
            return i == units - 1;
        // The hive format is read line by line, so a newline inside a quoted text would break its
        // line in two. Such values are written as hex instead.
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= units)
                return false;
            const char16_t next = UnitAt(data, i + 1);
            if (next < 0xDC00 || next > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    // Reached when the units ran out without a null, so a quoted text, which gains one when read,
    // would come back two bytes longer.
    return false;
}

inline void AppendHex(std::string& out, const std::vector<std::uint8_t>& bytes)
{
    static const char DIGITS[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        out.push_back(DIGITS[bytes[i] >> 4]);
        out.push_back(DIGITS[bytes[i] & 0xF]);
    }
}

// Picks the most readable form that still reads back to the same type and bytes. A text that is
// not well formed, or a REG_DWORD whose data is not four bytes long, falls through to the last
// branch, which writes the type number and the raw bytes.
void AppendValue(std::string& out, const RegistryValue& value)
{
    std::uint32_t number = 0;
    if (IsWellFormedText(value)) {
        AppendQuotedUnits(out, value.data.size() / 2 - 1, [&](std::size_t i) { return char32_t(UnitAt(value.data, i)); });
    } else if (value.type == REG_DWORD && value.AsNumber(number)) {
        static const char DIGITS[] = "0123456789abcdef";
        out += "dword:";
        // Goes from the top four bits to the lowest, so there are eight digits with leading zeros:
        // 26 becomes `dword:0000001a`.
        for (int shift = 28; shift >= 0; shift -= 4)
            out.push_back(DIGITS[number >> shift & 0xF]);
    } else if (value.type == REG_BINARY) {
        out += "hex:";
        AppendHex(out, value.data);
    } else {
        // The longest result, `hex(ffffffff):`, takes 14 characters and a null, so it fits.
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
        out += buffer;
        AppendHex(out, value.data);
    }
}

// Reads a quoted text at `at` (on its opening quote); moves past it.
bool ReadQuoted(std::string_view line, std::size_t& at, std::u16string& text)
{
    if (at >= line.size() || line[at] != '"')
        return false;
    const std::size_t begin = ++at;
    // Most texts hold no escape: widen them straight from the line.
    const std::size_t stop = line.find_first_of("\"\\", begin);
    // The first special character is the closing quote, so nothing before it needs unescaping.
    if (stop != std::string_view::npos && line[stop] == '"') {
        text = WidenUtf8(line.substr(begin, stop - begin));
        at = stop + 1;
        return true;
    }
    // Starts with what lies before the first backslash, and the loop goes on from that backslash.
    // Without one the whole rest of the line is taken, the loop has nothing to do and the missing
    // closing quote makes the read fail.
    std::string raw(line.substr(begin, (stop == std::string_view::npos ? line.size() : stop) - begin));
    for (at = begin + raw.size(); at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            ++at;
            text = WidenUtf8(raw);
            return true;
        }
        // A backslash is dropped and the character after it kept as it is, so an escaped quote
        // does not end the text. Both are ASCII, so neither can be part of a longer UTF-8
        // sequence, and working on bytes is enough.
        if (c == '\\') {
            if (++at >= line.size())
                return false;
            c = line[at];
        }
        raw.push_back(c);
    }
    return false;
}

inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads pairs of hex digits separated by commas, with blanks allowed around each pair. The blanks
// matter for lists continued over several lines, whose indentation ends up in the middle of the
// joined text. An empty list is valid and gives no bytes. On failure `bytes` holds what was read
// so far.
bool ReadHexBytes(std::string_view text, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        if (at + 2 > text.size())
            return false;
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
        at += 2;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        if (at < text.size()) {
            if (text[at] != ',')
                return false;
            ++at;
        }
    }
    return true;
}

// Reads back the forms that AppendValue writes, choosing by the prefix. After a failure `value`
// may already have a new type or some of the bytes, so the caller must drop it.
bool ReadValueData(std::string_view data, RegistryValue& value)
{
    if (!data.empty() && data[0] == '"') {
        std::size_t at = 0;
        std::u16string text;
        // Anything after the closing quote makes the line invalid.
        if (!ReadQuoted(data, at, text) || at != data.size())
            return false;
        value = RegistryValue::Text(text);
        return true;
    }
    if (data.starts_with("dword:")) {
        const std::string digits(data.substr(6));
        if (digits.empty() || digits.size() > 8)
            return false;
        char* end = nullptr;
        const unsigned long number = std::strtoul(digits.c_str(), &end, 16);
        // strtoul by itself would accept leading blanks or a sign, so the first character must be
        // a hex digit. The check of `end` refuses anything left after the number.
        if (*end != '\0' || HexDigit(digits[0]) < 0)
            return false;
        value = RegistryValue::Number(static_cast<std::uint32_t>(number));
        return true;
    }
    if (data.starts_with("hex:")) {
        value.type = REG_BINARY;
        return ReadHexBytes(data.substr(4), value.data);
    }
    if (data.starts_with("hex(")) {
        const std::size_t close = data.find("):");
        // The type digits start at offset 4, so a `close` of 4 means empty parentheses. For
        // `hex(7):61,00` close is 5, the digits are `7` and the bytes start at offset 7.
        if (close == std::string_view::npos || close <= 4)
            return false;
        const std::string digits(data.substr(4, close - 4));
        char* end = nullptr;
        const unsigned long type = std::strtoul(digits.c_str(), &end, 16);
        if (*end != '\0' || HexDigit(digits[0]) < 0 || type > 0xFFFFFFFFul)
            return false;
        value.type = static_cast<std::uint32_t>(type);
        return ReadHexBytes(data.substr(close + 2), value.data);
    }
    return false;
}

// Gives `/a` for `/a/b`, `/` for `/a` and `.` for a bare `a`, so the result can be opened as a
// folder in each case.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The rule for a file or folder whose content others cannot change: root or the effective user
// owns it, and neither group nor others may write to it. Callers apply it to the folder as well as
// the file, since whoever can write to the folder can replace the file in it.
bool TrustedStat(const struct stat& status)
{
    return (status.st_uid == 0 || status.st_uid == geteuid()) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Makes missing parents first. FolderOf shortens the path at each level until it meets a folder
// that exists, or `/` or `.`, which ends the recursion. The mode applies to the folders made here,
// less the umask; existing ones keep theirs.
int MakeFolders(const std::string& folder, mode_t mode)
{
    if (folder.empty() || folder == "/" || folder == ".")
        return 0;
    struct stat status;
    if (stat(folder.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    const int parent = MakeFolders(FolderOf(folder), mode);
    if (parent != 0)
        return parent;
    // Another process may make the same folder between the stat and this call, so EEXIST is no
    // failure.
    if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// Closes a descriptor on every way out, unless released.
struct RegistryDescriptor {
    int fd = -1;
    ~RegistryDescriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    // Leaves -1 behind, so the destructor does not close a descriptor that now belongs to the
    // caller.
    int Release() { return std::exchange(fd, -1); }
};

// Reads and parses the hive file at `path` (a symbolic link is refused);
// on success `fd` is left open on the file read and `status` describes it.
int LoadHiveFile(const std::string& path, RegistryHive& hive, RegistryDescriptor& file, struct stat& status)
{
    file.fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file.fd < 0)
        return errno;
    // Asks the open descriptor, not the path, so `status` describes the very file that is read
    // below even if the name is given to another file meanwhile.
    if (fstat(file.fd, &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return EINVAL;
    std::string text;
    // The size is just a hint to save reallocations; the loop reads until the end of the file.
    text.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return hive.Parse(text) ? 0 : EINVAL;
}

// The coarse monotonic clock, in nanoseconds: read without a system call.
std::int64_t CoarseNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The change time is compared too, which catches an edit that kept the size and set the
// modification time back. It also moves on a mere change of mode, which costs one needless reload.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

HiveFile::~HiveFile()
{
    Forget();
}

// Drops the tie to the file last read but leaves m_Hive as it is. Write relies on this: it calls
// Forget after writing and keeps the hive it has just written. Every call also gives out a new
// generation.
void HiveFile::Forget()
{
    if (m_Descriptor >= 0)
        close(m_Descriptor);
    m_Descriptor = -1;
    m_Loaded = false;
    Renew();
}

void HiveFile::Renew()
{
    // One sequence for every hive of the process, so that a generation
    // also tells which hive it belongs to.
    static std::atomic<std::uint64_t> generations{0};
    // Numbers start at 1, so 0 is not given to any hive. Relaxed order is enough, since all that
    // matters is that no number is handed out twice.
    m_Generation = generations.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Notes the counter value read before the file was looked at and the time of the check, the two
// things RefreshRecent compares.
void HiveFile::Checked(std::uint64_t count)
{
    m_SeenCount = count;
    m_CheckedAt = CoarseNow();
}

// Brings m_Hive in line with the file and returns 0 or an errno value. A missing file counts as an
// empty hive, loaded but without a descriptor. On a failed load m_Loaded is cleared, so the next
// RefreshRecent tries again.
int HiveFile::Refresh()
{
    // The counter is read before the file: a write that lands between the
    // two moves the counter past the value kept, and the next read looks
    // again.
    if (!m_Counter.Attached())
        m_Counter.Attach(m_Path + ".lock");
    const std::uint64_t count = m_Counter.Attached() ? m_Counter.Load() : 0;
    struct stat now;
    if (lstat(m_Path.c_str(), &now) != 0) {
        if (errno != ENOENT)
            return errno;
        Forget();
        m_Hive = RegistryHive();
        m_Loaded = true;
        Checked(count);
        return 0;
    }
    // m_Descriptor keeps the last file open, so its inode number cannot be reused by a new file
    // and a match really means the same file. A hive remembered as missing has no descriptor and
    // so no identity to compare.
    if (m_Loaded && m_Descriptor >= 0 && SameFile(now, m_Identity)) {
        Checked(count);
        return 0;
    }
    // Parsed into a local hive, so a failed read or parse does not leave m_Hive half filled.
    RegistryHive hive;
    RegistryDescriptor file;
    struct stat status;
    const int loaded = LoadHiveFile(m_Path, hive, file, status);
    // The file can vanish between the lstat and the open; this is treated as if it had been
    // missing from the start.
    if (loaded == ENOENT) {
        Forget();
        m_Hive = RegistryHive();
        m_Loaded = true;
        Checked(count);
        return 0;
    }
    if (loaded != 0) {
        Forget();
        return loaded;
    }
    // Forget must come before the new descriptor is stored, or it would close that one.
    Forget();
    m_Descriptor = file.Release();
    m_Identity = status;
    m_Hive = std::move(hive);
    m_Loaded = true;
    Checked(count);
    return 0;
}

// The cheap path for reads: while the counter stands still and the last check is recent, no look
// at the file is needed. The time limit covers changes that do not move the counter, such as a
// file put in place by other means; they show up at the first read after RECHECK_INTERVAL_NS.
// Without an attached counter each call goes to Refresh.
int HiveFile::RefreshRecent()
{
    if (m_Loaded && m_Counter.Attached() && m_Counter.Load() == m_SeenCount &&
        CoarseNow() - m_CheckedAt < RECHECK_INTERVAL_NS)
        return 0;
    return Refresh();
}

// Waits until it holds the exclusive lock, then hands the descriptor to the caller, who ends the
// lock with UnlockFile. The lock is on a separate file because Write replaces the hive by a
// rename: a lock on the hive itself would stay with the old file, and the next writer would lock
// the new one at once.
int HiveFile::LockFile(unsigned fileMode, int& lockDescriptor)
{
    // Folders may be read by others if the hive may: a fileMode of 0644 gives 0755, and 0600 gives
    // 0700.
    const int made = MakeFolders(FolderOf(m_Path), (fileMode & 0044) != 0 ? 0755 : 0700);
    if (made != 0)
        return made;
    RegistryDescriptor lock;
    lock.fd = open((m_Path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, fileMode & 0666);
    if (lock.fd < 0)
        return errno;
    while (flock(lock.fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return errno;
    }
    // A temporary file of this hive that exists while we hold the lock was
    // left by a writer that died before renaming it.
    const std::string folder = FolderOf(m_Path);
    // Must match the name pattern that Write gives to its temporary files.
    const std::string prefix = BaseNameOf(m_Path) + ".tmp-";
    if (DIR* directory = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
                unlinkat(dirfd(directory), entry->d_name, 0);
        }
        closedir(directory);
    }
    lockDescriptor = lock.Release();
    return 0;
}

void UnlockFile(int lockDescriptor)
{
    if (lockDescriptor >= 0)
        close(lockDescriptor);  // releases the flock
}

// Writes m_Hive to disk so that a reader finds either the old file or the new one whole. The
// caller should hold the lock from LockFile, because another process that takes it deletes the
// temporary files it finds.
int HiveFile::Write(unsigned fileMode)
{
    // Made in the hive's own folder, since rename cannot move a file to another file system.
    std::string temporary = m_Path + ".tmp-XXXXXX";
    RegistryDescriptor file;
    file.fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (file.fd < 0)
        return errno;
    // mkostemp makes the file with mode 0600, so the wanted mode is set here, before the file gets
    // its final name.
    int result = fchmod(file.fd, fileMode & 07777) == 0 ? 0 : errno;
    if (result == 0)
        result = FileWrites::WriteAll(file.fd, m_Hive.Format());
    // The data must reach the disk before the rename does, or a crash could leave the hive's name
    // on an incomplete file.
    if (result == 0 && fsync(file.fd) != 0)
        result = errno;
    if (result == 0 && rename(temporary.c_str(), m_Path.c_str()) != 0)
        result = errno;
    if (result != 0) {
        unlink(temporary.c_str());
        return result;
    }
    RegistryDescriptor folder;
    folder.fd = open(FolderOf(m_Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Makes the rename itself last through a crash. Its result is ignored, because the new hive is
    // already in place.
    if (folder.fd >= 0)
        fsync(folder.fd);
    // The file written is the hive now: keep it as the one last read, as
    // the file is after the rename (which changed its ctime).
    Forget();
    struct stat status;
    // The write has succeeded even if this fails. m_Loaded is then still false after Forget, so
    // the next refresh reads the file again.
    if (fstat(file.fd, &status) != 0)
        return 0;
    m_Descriptor = file.Release();
    m_Identity = status;
    m_Loaded = true;
    return 0;
}

// Gives the process's one HiveFile for this path, made at first use. The path is compared as text,
// so two spellings of the same file get two objects. The mutex here guards just the map; the hive
// has its own, which the caller takes. Entries are not removed, so the reference stays valid.
HiveFile& HiveFileAt(const std::string& path)
{
    // Never destroyed: handles and other libraries' static destructors may
    // still reach a hive while the process ends.
    static std::mutex* const mutex = new std::mutex;
    static auto* const files = new std::map<std::string, std::unique_ptr<HiveFile>>;
    std::lock_guard<std::mutex> lock(*mutex);
    std::unique_ptr<HiveFile>& file = (*files)[path];
    if (file == nullptr)
        file = std::make_unique<HiveFile>(path);
    return *file;
}

} // namespace RegistryDetail

RegistryValue RegistryValue::Text(std::u16string_view text, std::uint32_t type)
{
    RegistryValue value;
    value.type = type;
    // One unit more than the text; resize fills it with zeros, which makes the closing null. The
    // text `ab` becomes 61 00 62 00 00 00.
    value.data.resize((text.size() + 1) * 2);
    std::uint8_t* out = value.data.data();
    for (char16_t c : text) {
        *out++ = static_cast<std::uint8_t>(c);
        *out++ = static_cast<std::uint8_t>(c >> 8);
    }
    return value;
}

RegistryValue RegistryValue::Number(std::uint32_t number)
{
    RegistryValue value;
    value.type = REG_DWORD;
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        value.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    return value;
}

// Less strict than IsWellFormedText: it stops at the first null, does without one if it is missing
// and ignores an odd last byte. For a type that is not text it answers false and leaves `text`
// alone.
bool RegistryValue::AsText(std::u16string& text) const
{
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    text.clear();
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return true;
}

// Data of another length than four bytes is refused and `number` left as it was, which lets
// AppendValue fall back to the hex form.
bool RegistryValue::AsNumber(std::uint32_t& number) const
{
    if (type != REG_DWORD || data.size() != 4)
        return false;
    number = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
             std::uint32_t(data[3]) << 24;
    return true;
}

namespace RegistryDetail {

// Calls `visit` with each non-empty component of a key path.
template <class Visit>
bool ForEachComponent(std::u16string_view path, Visit&& visit)
{
    // An answer of false from `visit` stops the walk and is passed on. A path without components
    // returns true without any call, which is why an empty path means the root key for the
    // functions below.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start && !visit(path.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace RegistryDetail

// Orders names by their folded units, so names that differ only by folding count as the same one.
// If one name is the start of the other, the shorter comes first.
bool RegistryHive::FoldedLess::operator()(std::u16string_view a, std::u16string_view b) const noexcept
{
    const std::size_t length = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        if (a[i] == b[i])
            continue;
        const char16_t x = RegistryDetail::FoldUnit(a[i]);
        const char16_t y = RegistryDetail::FoldUnit(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Children are held by unique_ptr, so each subtree is copied in full. `index` can be copied as it
// stands, because it holds positions in `values` and not pointers.
RegistryHive::Key::Key(const Key& other) : values(other.values), index(other.index)
{
    for (const auto& [name, child] : other.children)
        children.emplace(name, std::make_unique<Key>(*child));
}

RegistryHive::Key& RegistryHive::Key::operator=(const Key& other)
{
    if (this != &other) {
        // The copy is finished before anything here is replaced. This keeps the key intact if
        // copying throws, and it also works when `other` lies below this key and would be
        // destroyed by the assignment.
        Key copy(other);
        *this = std::move(copy);
    }
    return *this;
}

const RegistryValue* RegistryHive::Key::Find(std::u16string_view name) const
{
    const auto found = index.find(name);
    return found == index.end() ? nullptr : &values[found->second].value;
}

// An existing value keeps its position and the spelling of its name; only its data changes. A new
// one goes to the end, and `index` records that position.
void RegistryHive::Key::Set(std::u16string_view name, RegistryValue value)
{
    const auto found = index.find(name);
    if (found != index.end()) {
        values[found->second].value = std::move(value);
        return;
    }
    index.emplace(std::u16string(name), values.size());
    values.push_back({std::u16string(name), std::move(value)});
}

const RegistryHive::Key* RegistryHive::Find(std::u16string_view path) const
{
    const Key* key = &m_Root;
    const bool found = RegistryDetail::ForEachComponent(path, [&](std::u16string_view component) {
        const auto child = key->children.find(component);
        if (child == key->children.end())
            return false;
        key = child->second.get();
        return true;
    });
    return found ? key : nullptr;
}

RegistryHive::Key* RegistryHive::Find(std::u16string_view path)
{
    return const_cast<Key*>(std::as_const(*this).Find(path));
}

// Walks down like Find but adds each missing key on the way. A key that exists keeps the spelling
// it was made with.
RegistryHive::Key& RegistryHive::Make(std::u16string_view path)
{
    Key* key = &m_Root;
    RegistryDetail::ForEachComponent(path, [&](std::u16string_view component) {
        auto child = key->children.find(component);
        if (child == key->children.end())
            child = key->children.emplace(std::u16string(component), std::make_unique<Key>()).first;
        key = child->second.get();
        return true;
    });
    return *key;
}

bool RegistryHive::KeyExists(std::u16string_view path) const
{
    return Find(path) != nullptr;
}

void RegistryHive::CreateKey(std::u16string_view path)
{
    Make(path);
}

// Removes the key with everything below it. The walk remembers the parent and the last component,
// because the entry to erase is in the parent's map.
bool RegistryHive::DeleteKey(std::u16string_view path)
{
    std::u16string_view last;
    Key* parent = nullptr;
    Key* key = &m_Root;
    const bool found = RegistryDetail::ForEachComponent(path, [&](std::u16string_view component) {
        const auto child = key->children.find(component);
        if (child == key->children.end())
            return false;
        parent = key;
        last = component;
        key = child->second.get();
        return true;
    });
    if (!found)
        return false;
    // The path had no components, so it names the root, which has no parent to be erased from. It
    // is emptied instead, and the answer tells whether it held anything.
    if (parent == nullptr) {
        const bool had = !m_Root.values.empty() || !m_Root.children.empty();
        m_Root = Key();
        return had;
    }
    parent->children.erase(parent->children.find(last));
    return true;
}

std::vector<std::u16string> RegistryHive::SubKeys(std::u16string_view path) const
{
    std::vector<std::u16string> names;
    if (const Key* key = Find(path)) {
        names.reserve(key->children.size());
        for (const auto& [name, child] : key->children)
            names.push_back(name);
    }
    return names;
}

bool RegistryHive::GetValue(std::u16string_view path, std::u16string_view name, RegistryValue& value) const
{
    const Key* key = Find(path);
    const RegistryValue* found = key != nullptr ? key->Find(name) : nullptr;
    if (found == nullptr)
        return false;
    value = *found;
    return true;
}

// The KeyRef saves walking the path again for each value. It points into the tree, so it must not
// be used after that key is deleted or the hive replaced.
RegistryHive::KeyRef RegistryHive::FindKey(std::u16string_view path) const
{
    return KeyRef(Find(path));
}

// The pointer leads into the key's list of values, so it is good only until that key next changes.
// A KeyRef of a key that was not found gives null.
const RegistryValue* RegistryHive::FindValue(KeyRef key, std::u16string_view name) const
{
    return key.m_Key != nullptr ? key.m_Key->Find(name) : nullptr;
}

const RegistryValue* RegistryHive::FindValue(std::u16string_view path, std::u16string_view name) const
{
    const Key* key = Find(path);
    return key != nullptr ? key->Find(name) : nullptr;
}

void RegistryHive::SetValue(std::u16string_view path, std::u16string_view name, const RegistryValue& value)
{
    Make(path).Set(name, value);
}

bool RegistryHive::DeleteValue(std::u16string_view path, std::u16string_view name)
{
    Key* found = Find(path);
    if (found == nullptr)
        return false;
    Key& key = *found;
    const auto entry = key.index.find(name);
    if (entry == key.index.end())
        return false;
    const std::size_t position = entry->second;
    key.index.erase(entry);
    key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(position));
    // Values after the erased one moved down by one, so their positions must follow. With a, b and
    // c at 0, 1 and 2, deleting b leaves c at 1.
    for (auto& [valueName, at] : key.index)
        if (at > position)
            --at;
    return true;
}

std::vector<std::u16string> RegistryHive::ValueNames(std::u16string_view path) const
{
    std::vector<std::u16string> names;
    if (const Key* key = Find(path))
        for (const Entry& entry : key->values)
            names.push_back(entry.name);
    return names;
}

// Counts values in the order they were added. Deleting one shifts those after it, so an index does
// not stay tied to a value.
bool RegistryHive::ValueAt(std::u16string_view path, std::size_t index, std::u16string& name,
                           RegistryValue& value) const
{
    const Key* key = Find(path);
    if (key == nullptr || index >= key->values.size())
        return false;
    name = key->values[index].name;
    value = key->values[index].value;
    return true;
}

// Writes a key, then its children, each under its full path. `path` is one buffer shared by the
// whole recursion: a child's name is appended for its call and cut off again afterwards.
void RegistryHive::FormatKey(const Key& key, std::u16string& path, std::string& out)
{
    // Keys below the root get a header even without values, so empty keys survive a round trip.
    // The root gets one only if it has values; it is written as `[]`, which Parse turns into an
    // empty path and so the root again.
    if (!path.empty() || !key.values.empty()) {
        out += "\n[";
        out += NarrowToUtf8(path);
        out += "]\n";
    }
    for (const Entry& entry : key.values) {
        if (entry.name.empty())
            out.push_back('@');
        else
            RegistryDetail::AppendQuoted(out, entry.name);
        out.push_back('=');
        RegistryDetail::AppendValue(out, entry.value);
        out.push_back('\n');
    }
    for (const auto& [name, child] : key.children) {
        const std::size_t length = path.size();
        if (!path.empty())
            path.push_back(u'\\');
        path += name;
        FormatKey(*child, path, out);
        path.resize(length);
    }
}

std::string RegistryHive::Format() const
{
    std::string out = "; Kyto registry hive\n";
    std::u16string path;
    FormatKey(m_Root, path, out);
    return out;
}

// Replaces the whole hive with the one in `text`. On failure the hive is left empty and
// `errorLine` gets the number of the last line read, counted from 1. A key that appears twice is
// merged, and of two values with the same name the later one wins.
bool RegistryHive::Parse(std::string_view text, std::size_t* errorLine)
{
    m_Root = Key();
    // Stays valid while other keys are added, since each key has its own allocation.
    Key* current = nullptr;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    std::string joined;
    auto fail = [&] {
        m_Root = Key();
        if (errorLine != nullptr)
            *errorLine = lineNumber;
        return false;
    };
    auto nextLine = [&] {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        return line;
    };
    while (start < text.size()) {
        std::string_view line = nextLine();
        // A hex list may go on over lines ending with '\'.
        if (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string_view::npos &&
            start < text.size()) {
            // `line` will point into `joined`, so that string is declared outside the loop.
            // `hex:01,\` followed by `  02` becomes `hex:01,  02`, and ReadHexBytes skips the
            // blanks.
            joined.assign(line);
            while (!joined.empty() && joined.back() == '\\' && start < text.size()) {
                joined.pop_back();
                joined += nextLine();
            }
            line = joined;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == ';')
            continue;
        line.remove_prefix(first);
        if (line[0] == '[') {
            if (line.back() != ']')
                return fail();
            current = &Make(WidenUtf8(line.substr(1, line.size() - 2)));
            continue;
        }
        // A value needs a key header before it, even one for the root.
        if (current == nullptr)
            return fail();
        std::u16string name;
        std::size_t at = 0;
        if (line[0] == '@') {
            at = 1;
        } else if (!RegistryDetail::ReadQuoted(line, at, name)) {
            return fail();
        }
        if (at >= line.size() || line[at] != '=')
            return fail();
        RegistryValue value;
        if (!RegistryDetail::ReadValueData(line.substr(at + 1), value))
            return fail();
        current->Set(name, std::move(value));
    }
    return true;
}

namespace RegistryDetail {

// Guards g_MachineFolder, which any thread may set or read through RegistryStore.
std::mutex g_MachineFolderLock;
std::string g_MachineFolder;

} // namespace RegistryDetail

void RegistryStore::SetMachineHiveFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(RegistryDetail::g_MachineFolderLock);
    RegistryDetail::g_MachineFolder = folder;
}

// A folder set by the program comes first, then KYTO_REGISTRY_DIR, then the default below the
// machine root. Setting an empty folder brings back the last two.
std::string RegistryStore::MachineHiveFolder()
{
    {
        std::lock_guard<std::mutex> hold(RegistryDetail::g_MachineFolderLock);
        if (!RegistryDetail::g_MachineFolder.empty())
            return RegistryDetail::g_MachineFolder;
    }
    const char* folder = std::getenv("KYTO_REGISTRY_DIR");
    return folder != nullptr && *folder != '\0' ? std::string(folder) : InMachineRoot("/etc/kyto/registry");
}

std::string RegistryStore::MachineHivePath()
{
    return MachineHiveFolder() + "/HKEY_LOCAL_MACHINE.reg";
}

std::string RegistryStore::ConfigHivePath()
{
    // The configuration hive sits beside the machine hive, so it follows whatever folder was
    // chosen there.
    std::string path = MachineHivePath();
    return path.substr(0, path.rfind('/')) + "/HKEY_CURRENT_CONFIG.reg";
}

std::string RegistryStore::UserHivePath()
{
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, since its meaning would depend on the current folder.
    // Next come HOME and the home folder in the password database; with none of them the path
    // starts at `/.config`.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            if (const passwd* entry = getpwuid(geteuid()))
                home = entry->pw_dir;
        }
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return base + "/kyto/registry/HKEY_CURRENT_USER.reg";
}

// Reads the file afresh, without the cached HiveFile. A missing file gives an empty hive and 0,
// with `trusted` false; any other failure leaves `hive` as it was.
int RegistryStore::Read(const std::string& hivePath, RegistryHive& hive, bool* trusted)
{
    if (trusted != nullptr)
        *trusted = false;
    RegistryHive parsed;
    RegistryDetail::RegistryDescriptor file;
    struct stat status;
    const int loaded = RegistryDetail::LoadHiveFile(hivePath, parsed, file, status);
    if (loaded == ENOENT) {
        hive = RegistryHive();
        return 0;
    }
    if (loaded != 0)
        return loaded;
    hive = std::move(parsed);
    // The file is judged by the status of the descriptor it was read from, and its folder by path.
    if (trusted != nullptr) {
        struct stat folder;
        *trusted = RegistryDetail::TrustedStat(status) &&
                   stat(RegistryDetail::FolderOf(hivePath).c_str(), &folder) == 0 &&
                   RegistryDetail::TrustedStat(folder);
    }
    return 0;
}

// Runs `change` on the hive under its mutex, which keeps other threads of this process out. The
// mutex is not recursive, so `change` must not call Update for the same path. Each call copies the
// whole hive.
int RegistryStore::Update(const std::string& hivePath, const std::function<bool(RegistryHive&)>& change,
                          unsigned fileMode)
{
    RegistryDetail::HiveFile& file = RegistryDetail::HiveFileAt(hivePath);
    std::lock_guard<std::mutex> lock(file.Mutex());
    return file.Update(fileMode, [&](RegistryHive& hive, bool& changed) {
        // `change` may touch the hive and still answer false: it works on
        // a copy.
        RegistryHive copy = hive;
        if (change(copy)) {
            changed = true;
            hive = std::move(copy);
        }
        return 0;
    });
}

// Unlike Read, this looks at the path without opening it. A symbolic link or a missing file
// answers false.
bool RegistryStore::IsTrustedPath(const std::string& path)
{
    struct stat status;
    struct stat folder;
    return lstat(path.c_str(), &status) == 0 && !S_ISLNK(status.st_mode) && RegistryDetail::TrustedStat(status) &&
           stat(RegistryDetail::FolderOf(path).c_str(), &folder) == 0 && RegistryDetail::TrustedStat(folder);
}

} // namespace Platform
