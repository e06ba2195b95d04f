/*
 * Reads a ZIP archive from a seekable buffer and writes its files to a stream or below a
 * directory. Attaching a buffer parses the end record, then the central directory, then each local
 * header, and fills a map from name to entry; the lookups and extraction work from that map.
 * Extraction checks the size limit first, then copies or inflates the entry's bytes through a sink
 * that enforces the declared size and CRC-32. When the goal is a file, that sink feeds a second
 * one, which writes to a descriptor. The running total of extracted bytes is shared by the
 * extractions from one archive and starts again at zero when a buffer is attached.
 */
#include <VorskCompression/VorskZipExtractor.h>

#include <VorskCompression/VorskZLib.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>
#include <VorskFile/VorskPath.h>
#include <VorskFile/VorskSubBinaryStreamBuf.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCore/VorskDateTime.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VorskCompression {

VORSK_DEFINE_EXCEPTION(CompressionSizeLimitException)

struct ZipExtractor::Entry : Vorsk::RefCounted {
    std::uint32_t m_LocalHeaderOffset = 0;
    // Both sizes come from the central record, not from the local header. The compressed size is
    // checked against the end of the archive while attaching; the uncompressed one is only a claim
    // until EntrySink::Finish has compared it with the bytes produced.
    std::uint32_t m_CompressedSize = 0;
    std::uint32_t m_UncompressedSize = 0;
    std::uint16_t m_Method = 0;
    std::uint16_t m_Flags = 0;
    std::uint16_t m_Time = 0; // MS-DOS format
    std::uint16_t m_Date = 0; // MS-DOS format
    std::uint32_t m_CRC = 0;
    // The position of the entry's first data byte in the archive.
    std::uint32_t m_DataOffset = 0;
};

namespace {

constexpr std::uint8_t END_RECORD_SIGNATURE[4] = {0x50, 0x4B, 0x05, 0x06};
constexpr std::uint8_t CENTRAL_RECORD_SIGNATURE[4] = {0x50, 0x4B, 0x01, 0x02};
constexpr std::uint8_t LOCAL_HEADER_SIGNATURE[4] = {0x50, 0x4B, 0x03, 0x04};

constexpr std::uint32_t END_RECORD_SIZE = 22;
constexpr std::uint32_t CENTRAL_RECORD_SIZE = 46;
constexpr std::uint32_t LOCAL_HEADER_SIZE = 30;
// The end record, the longest comment and two bytes more.
constexpr std::uint32_t END_RECORD_SEARCH_SIZE = 65559;

constexpr std::uint16_t FLAG_ENCRYPTED = 0x0001;
// When this bit is clear the name bytes are read as IBM850.
constexpr std::uint16_t FLAG_UTF8_NAME = 0x0800;

constexpr std::uint16_t METHOD_STORED = 0;
constexpr std::uint16_t METHOD_DEFLATED = 8;

// Little-endian whatever the host's byte order: the bytes 50 4B give 0x4B50. The pointer needs no
// alignment.
std::uint16_t LoadU16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t LoadU32(const std::uint8_t* bytes)
{
    // Each byte is widened to unsigned before the shift; as a plain int, a last byte of 0x80 or
    // more would be shifted into the sign bit.
    return std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16) |
           (std::uint32_t(bytes[3]) << 24);
}

[[noreturn]] void Corrupted()
{
    throw CompressionCorruptedStreamException();
}

// Reads `count` bytes at `offset` of the archive; false when the archive
// does not hold them all.
bool ReadAt(Vorsk::BinaryStreamBuf& archive, std::uint64_t offset, void* destination, std::uint32_t count)
{
    // The sum is formed in 64 bits, so an offset near 4 GiB cannot wrap round and pass. Once the
    // test has passed, the offset is within the 32-bit size and the narrowing below loses nothing.
    if (offset + count > archive.Size())
        return false;
    try {
        archive.SeekG(static_cast<std::uint32_t>(offset));
        if (count != 0)
            archive.Read(destination, count);
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        // Only the end of the data becomes false; other read failures travel on to the caller as
        // exceptions.
        return false;
    }
    return true;
}

// For operations that the stream interface demands but a write-only sink has no use for. Being
// noreturn, it lets the overrides that call it do without a return value.
[[noreturn]] void NotOffered(const char* operation)
{
    throw std::logic_error(std::string(operation) + " : Not implemented!");
}

// Takes an entry's bytes on their way to the caller's buffer: stops them at
// the declared size, keeps their CRC-32 and adds them to the extractor's
// total (also when the entry fails later).
class EntrySink final : public Vorsk::BinaryStreamBuf {
public:
    // Target and total are kept as references, so both must outlive the sink.
    EntrySink(Vorsk::BinaryStreamBuf& target, std::uint32_t declaredSize, std::uint64_t& total)
        : m_Target(target), m_DeclaredSize(declaredSize), m_Total(total)
    {
    }

    // Data that ended short of the declared size, or whose CRC-32 differs,
    // is corrupt.
    void Finish(std::uint32_t crc) const
    {
        if (m_Written != m_DeclaredSize || m_CRC != crc)
            Corrupted();
    }

protected:
    std::uint32_t vPut(const void* source, std::uint32_t count) override
    {
        // m_Written never passes m_DeclaredSize, so the subtraction cannot wrap. With 10 bytes
        // declared and 8 written, a block of 5 sends 2 bytes on and then throws.
        const std::uint32_t allowed = std::min(count, m_DeclaredSize - m_Written);
        if (allowed != 0) {
            m_CRC = static_cast<std::uint32_t>(crc32(m_CRC, static_cast<const Bytef*>(source), allowed));
            m_Written += allowed;
            // Counted before the target is written, so bytes whose write fails still use up the
            // limit.
            m_Total += allowed;
            m_Target.Write(source, allowed);
        }
        // More data than the entry declares: a bomb or a lie, either way
        // not the entry.
        if (allowed < count)
            Corrupted();
        return count;
    }
    std::uint32_t vTellP() const override { return m_Written; }
    std::uint32_t vSeekP(std::uint32_t, Origin, Direction) override { NotOffered("ZipExtractor::EntrySink::SeekP"); }
    std::uint32_t vGet(void*, std::uint32_t) override { NotOffered("ZipExtractor::EntrySink::Get"); }
    std::uint32_t vTellG() const override { NotOffered("ZipExtractor::EntrySink::TellG"); }
    std::uint32_t vSeekG(std::uint32_t, Origin, Direction) override { NotOffered("ZipExtractor::EntrySink::SeekG"); }
    void vFlush() override {}
    void vClear() override { NotOffered("ZipExtractor::EntrySink::Clear"); }
    void vClearMemory() override { NotOffered("ZipExtractor::EntrySink::ClearMemory"); }
    void vClearEnd() override { NotOffered("ZipExtractor::EntrySink::ClearEnd"); }
    std::uint32_t vSize() const override { return m_Written; }
    bool vEndOfFile() const override { return true; }

private:
    Vorsk::BinaryStreamBuf& m_Target;
    std::uint32_t m_DeclaredSize;
    std::uint64_t& m_Total;
    std::uint32_t m_Written = 0;
    // Zero is the CRC-32 of no data, so an entry without bytes passes Finish only when its
    // declared size and CRC are both 0.
    std::uint32_t m_CRC = 0;
};

// ---- Files below a directory --------------------------------------------------------------
// The files are reached with openat and friends from a descriptor of the
// target directory, one component at a time and without following links,
// so that nothing already in the target can send a write elsewhere.

class Descriptor {
public:
    // Sole owner of a file descriptor; any negative value means that it holds none, and the
    // destructor then closes nothing.
    explicit Descriptor(int descriptor = -1) : m_Descriptor(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : m_Descriptor(std::exchange(other.m_Descriptor, -1)) {}
    ~Descriptor()
    {
        if (m_Descriptor >= 0)
            ::close(m_Descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        // The swap hands the old descriptor to the other object, whose destructor closes it. In a
        // loop that assigns from a local, the previous directory is therefore closed at the end of
        // each round.
        std::swap(m_Descriptor, other.m_Descriptor);
        return *this;
    }

    int Get() const { return m_Descriptor; }
    // Closes now; the result of close (0 or an errno value).
    int Close()
    {
        // Call this only while a descriptor is held. The errno value is taken at once, before
        // another call can change it.
        const int result = ::close(m_Descriptor) == 0 ? 0 : errno;
        // Forgotten even when close failed, so that the destructor does not close a number that
        // may by then belong to another file.
        m_Descriptor = -1;
        return result;
    }

private:
    int m_Descriptor;
};

Vorsk::SmartPtr<Vorsk::MessageInfo> FileMessage(std::int32_t id, const std::string& path, int error)
{
    auto info = Vorsk::MakeMessage(VorskFile::FileMessages::MODULE, id, __FILE__, __LINE__, path);
    info->SetLastError(static_cast<std::uint32_t>(error));
    return info;
}

[[noreturn]] void ThrowCannotCreate(const std::string& path, int error)
{
    throw VorskFile::FileCannotCreateException(FileMessage(VorskFile::FileMessages::CANNOT_CREATE, path, error));
}

[[noreturn]] void ThrowWriteError(const std::string& path, int error)
{
    const auto info = FileMessage(VorskFile::FileMessages::CANNOT_WRITE, path, error);
    // A full disk and an exhausted quota get an exception type of their own, so callers can tell
    // them from other write failures.
    if (error == ENOSPC || error == EDQUOT)
        throw VorskFile::FileNotEnoughFreeSpace(info);
    throw VorskFile::WriteErrorException(info);
}

// Errors that say the name cannot be placed safely where it points (a link,
// a file where a folder goes or the reverse, a name the file system cannot
// hold), as opposed to failures of the system.
bool IsRefusal(int error)
{
    return error == ELOOP || error == EMLINK || error == ENOTDIR || error == EISDIR || error == EEXIST ||
           error == ENAMETOOLONG || error == ENXIO || error == EINVAL || error == EILSEQ;
}

// The target directory, created with its missing parents. The caller's own
// path is taken as it stands, links included.
Descriptor OpenTargetDirectory(const std::string& path)
{
    Descriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() >= 0)
        return directory;
    // Only a missing path is worth creating; a file in its place or a lack of rights is reported
    // as it is.
    if (errno != ENOENT)
        ThrowCannotCreate(path, errno);
    // The search starts at 1 to step over a leading slash. For "/a/b" the prefixes are "/a" and
    // then, when no slash is left, the whole path.
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // An existing prefix is accepted without asking what it is; if it is not a directory, a
        // later mkdir or the open after the loop fails.
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            ThrowCannotCreate(prefix, errno);
        if (slash == std::string::npos)
            break;
    }
    directory = Descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0)
        ThrowCannotCreate(path, errno);
    return directory;
}

// Writes to an open file.
class DescriptorSink final : public Vorsk::BinaryStreamBuf {
public:
    // The descriptor is borrowed and stays open when the sink goes; the path serves only for error
    // messages.
    DescriptorSink(int descriptor, const std::string& path) : m_Descriptor(descriptor), m_Path(path) {}

protected:
    std::uint32_t vPut(const void* source, std::uint32_t count) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(source);
        std::uint32_t done = 0;
        // write may take fewer bytes than offered: if 60 of 100 are taken, the next round offers
        // the remaining 40.
        while (done < count) {
            const ssize_t written = ::write(m_Descriptor, bytes + done, count - done);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                ThrowWriteError(m_Path, errno);
            }
            // A result of zero brings no progress and would keep the loop turning for ever, so it
            // is reported as a full disk.
            if (written == 0)
                ThrowWriteError(m_Path, ENOSPC);
            done += static_cast<std::uint32_t>(written);
        }
        m_Written += count;
        return count;
    }
    std::uint32_t vTellP() const override { return m_Written; }
    std::uint32_t vSeekP(std::uint32_t, Origin, Direction) override { NotOffered("ZipExtractor::DescriptorSink::SeekP"); }
    std::uint32_t vGet(void*, std::uint32_t) override { NotOffered("ZipExtractor::DescriptorSink::Get"); }
    std::uint32_t vTellG() const override { NotOffered("ZipExtractor::DescriptorSink::TellG"); }
    std::uint32_t vSeekG(std::uint32_t, Origin, Direction) override
    {
        NotOffered("ZipExtractor::DescriptorSink::SeekG");
    }
    void vFlush() override {}
    void vClear() override { NotOffered("ZipExtractor::DescriptorSink::Clear"); }
    void vClearMemory() override { NotOffered("ZipExtractor::DescriptorSink::ClearMemory"); }
    void vClearEnd() override { NotOffered("ZipExtractor::DescriptorSink::ClearEnd"); }
    std::uint32_t vSize() const override { return m_Written; }
    bool vEndOfFile() const override { return true; }

private:
    int m_Descriptor;
    std::string m_Path;
    std::uint32_t m_Written = 0;
};

std::string ToUtf8(const std::u16string& text)
{
    std::string utf8;
    VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_UTF8, text, utf8);
    return utf8;
}

// The folders and file name of an entry below a directory, as UTF-8; false
// for a name that could land outside the directory or names no file.
bool SafeComponents(const std::u16string& name, std::vector<std::string>& components)
{
    // The components are later passed on as C strings, which would end at an embedded null and so
    // name a different file.
    if (name.empty() || name.find(u'\0') != std::u16string::npos)
        return false;
    if (name[0] == u'/' || name[0] == u'\\')
        return false;
    // Refuses names that begin with a drive letter, such as "C:x.txt", even without a separator
    // after the colon.
    if (name.size() >= 2 && name[1] == u':' &&
        ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z')))
        return false;
    components.clear();
    std::size_t start = 0;
    for (;;) {
        // Both slashes separate, whatever the platform: "a/./b\c.txt" gives a, b and c.txt.
        const std::size_t end = name.find_first_of(u"/\\", start);
        const std::u16string component = name.substr(start, end == std::u16string::npos ? end : end - start);
        // Refused wherever it stands, even in "a/../b", which would stay inside the directory.
        // Components gathered so far remain in the vector, so it is to be used only after a true
        // result.
        if (component == u"..")
            return false;
        if (!component.empty() && component != u".")
            components.push_back(ToUtf8(component));
        if (end == std::u16string::npos) {
            // A name ending with a separator names a folder.
            return !component.empty() && !components.empty();
        }
        start = end + 1;
    }
}

} // namespace

// ---- Attaching ----------------------------------------------------------------------------

ZipExtractor::ZipExtractor() = default;

ZipExtractor::ZipExtractor(Vorsk::BinaryStreamBuf& archive)
{
    SetZipBuffer(archive);
}

// Defaulted here because Entry is a complete type in this place, which releasing the map's
// pointers needs.
ZipExtractor::~ZipExtractor() = default;

// The archive is not owned and must outlive its use here, since extraction reads from it again. If
// parsing throws, the extractor is left detached with an empty map, so lookups find nothing and
// m_Archive is not used.
void ZipExtractor::SetZipBuffer(Vorsk::BinaryStreamBuf& archive)
{
    m_Entries.clear();
    m_TotalOriginalSize = 0;
    m_ExtractedSize = 0;
    m_Archive = &archive;
    try {
        ReadArchiveInfo();
    } catch (...) {
        m_Entries.clear();
        m_TotalOriginalSize = 0;
        m_Archive = nullptr;
        throw;
    }
}

void ZipExtractor::ReadArchiveInfo()
{
    m_EndRecordPosition = GetEndOfDirCentralHeaderPosition();
    std::uint8_t record[END_RECORD_SIZE];
    if (!ReadAt(*m_Archive, m_EndRecordPosition, record, END_RECORD_SIZE))
        Corrupted();
    m_EntryCount = LoadU16(record + 10);
    m_CentralDirectoryOffset = LoadU32(record + 16);
    std::vector<Vorsk::SmartPtr<Entry>> records;
    // The list receives each record, including folders and repeated names that the map leaves out,
    // so the layout checks below cover them too.
    ReadCentralDirectory(m_CentralDirectoryOffset, m_EntryCount, records);

    const std::uint64_t size = m_Archive->Size();
    // The bytes of each record's entry, its local header to its data's end.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;
    extents.reserve(records.size());
    for (const Vorsk::SmartPtr<Entry>& entry : records) {
        std::uint8_t header[LOCAL_HEADER_SIZE];
        if (!ReadAt(*m_Archive, entry->m_LocalHeaderOffset, header, LOCAL_HEADER_SIZE) ||
            std::memcmp(header, LOCAL_HEADER_SIGNATURE, 4) != 0)
            Corrupted();
        // The local header's own lengths place the data.
        const std::uint64_t data =
            std::uint64_t(entry->m_LocalHeaderOffset) + LOCAL_HEADER_SIZE + LoadU16(header + 26) + LoadU16(header + 28);
        // Computed in 64 bits. Because the data's end is at most the 32-bit archive size, the
        // narrowing below and the end computed in Extract cannot overflow.
        if (data + entry->m_CompressedSize > size)
            Corrupted();
        entry->m_DataOffset = static_cast<std::uint32_t>(data);
        extents.emplace_back(entry->m_LocalHeaderOffset, data + entry->m_CompressedSize);
    }
    // Every record has an entry of its own: records that share a local
    // header, or whose entries overlap, would inflate the same bytes again
    // and again (a few kilobytes that stand for gigabytes), which no writer
    // of archives does.
    std::sort(extents.begin(), extents.end());
    // After sorting, comparing neighbours is enough. An entry at 0 with a 30-byte header, a 5-byte
    // name and 10 bytes of data ends at 45, so the next may start at 45 but not at 44.
    for (std::size_t i = 1; i < extents.size(); ++i) {
        if (extents[i].first < extents[i - 1].second || extents[i].first == extents[i - 1].first)
            Corrupted();
    }
}

std::uint32_t ZipExtractor::GetEndOfDirCentralHeaderPosition() const
{
    const std::uint32_t size = m_Archive->Size();
    // Also keeps the subtraction that starts the search below from wrapping.
    if (size < END_RECORD_SIZE)
        Corrupted();
    const std::uint32_t window = std::min(size, END_RECORD_SEARCH_SIZE);
    std::vector<std::uint8_t> tail(window);
    if (!ReadAt(*m_Archive, size - window, tail.data(), window))
        Corrupted();
    // The last record that fits whole; a comment may hold the signature too.
    for (std::uint32_t at = window - END_RECORD_SIZE + 1; at-- > 0;) {
        if (std::memcmp(tail.data() + at, END_RECORD_SIGNATURE, 4) == 0)
            return size - window + at;
    }
    Corrupted();
}

void ZipExtractor::ReadCentralDirectory(std::uint32_t offset, std::uint16_t count,
                                       std::vector<Vorsk::SmartPtr<Entry>>& records)
{
    std::uint64_t position = offset;
    std::string name;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t record[CENTRAL_RECORD_SIZE];
        if (!ReadAt(*m_Archive, position, record, CENTRAL_RECORD_SIZE) ||
            std::memcmp(record, CENTRAL_RECORD_SIGNATURE, 4) != 0)
            Corrupted();
        Vorsk::SmartPtr<Entry> entry(new Entry);
        entry->m_Flags = LoadU16(record + 8);
        entry->m_Method = LoadU16(record + 10);
        entry->m_Time = LoadU16(record + 12);
        entry->m_Date = LoadU16(record + 14);
        entry->m_CRC = LoadU32(record + 16);
        entry->m_CompressedSize = LoadU32(record + 20);
        entry->m_UncompressedSize = LoadU32(record + 24);
        entry->m_LocalHeaderOffset = LoadU32(record + 42);
        // Folders and repeated names count too, so the total can exceed the sum over the listed
        // files.
        m_TotalOriginalSize += entry->m_UncompressedSize;

        const std::uint16_t nameLength = LoadU16(record + 28);
        const std::uint64_t recordSize =
            std::uint64_t(CENTRAL_RECORD_SIZE) + nameLength + LoadU16(record + 30) + LoadU16(record + 32);
        // The record must fit with its name, extra field and comment, although only the name is
        // read.
        if (position + recordSize > m_Archive->Size())
            Corrupted();
        name.resize(nameLength);
        if (!ReadAt(*m_Archive, position + CENTRAL_RECORD_SIZE, name.data(), nameLength))
            Corrupted();
        // Advanced before the folder test below, whose continue would otherwise read the same
        // record again.
        position += recordSize;
        records.push_back(entry);

        // One encrypted entry rejects the whole archive: the exception leaves through
        // SetZipBuffer, which drops the entries already gathered.
        if ((entry->m_Flags & FLAG_ENCRYPTED) != 0)
            throw CompressionFileEncryptedException();
        // "./a.txt" is stored as "a.txt". A bare "./" is left alone and then skipped as a folder.
        if (name.size() > 2 && name.starts_with("./"))
            name.erase(0, 2);
        if (!name.empty() && name.back() == '/')
            continue;
        std::u16string wide;
        VorskCharset::Conv::ConvertToWide(
            (entry->m_Flags & FLAG_UTF8_NAME) != 0 ? Vorsk::CHARSET_UTF8 : Vorsk::CHARSET_IBM850, name, wide);
        // When a name occurs twice, the later record replaces the earlier one.
        m_Entries[wide] = entry;
    }
}

// ---- Questions ----------------------------------------------------------------------------

const ZipExtractor::Entry* ZipExtractor::Find(const std::u16string& name) const
{
    // The pointer is borrowed from the map and holds only until another buffer is attached.
    const auto found = m_Entries.find(name);
    return found != m_Entries.end() ? found->second.Get() : nullptr;
}

void ZipExtractor::ListFiles(std::vector<std::u16string>& names) const
{
    names.clear();
    for (const auto& [name, entry] : m_Entries)
        names.push_back(name);
}

std::uint32_t ZipExtractor::GetOriginalFileSize(const std::u16string& name) const
{
    const Entry* entry = Find(name);
    // Zero stands for an unknown name as well as for an empty file.
    return entry != nullptr ? entry->m_UncompressedSize : 0;
}

Vorsk::DateTime ZipExtractor::GetFileLastModDate(const std::u16string& name) const
{
    const Entry* entry = Find(name);
    if (entry == nullptr)
        return Vorsk::DateTime();
    const std::uint16_t date = entry->m_Date;
    const std::uint16_t time = entry->m_Time;
    // The date packs years since 1980 in 7 bits, the month in 4 and the day in 5: 0x5A8F is 15
    // April 2025. The bit fields can hold impossible values, such as month 0 or 15, so each is
    // forced into range.
    const int year = std::min(1980 + (date >> 9), 2037);
    const int month = std::clamp((date >> 5) & 0x0F, 1, 12);
    const int day = std::max(date & 0x1F, 1);
    const int hour = std::min(time >> 11, 23);
    const int minute = std::min((time >> 5) & 0x3F, 59);
    const int halfSeconds = time & 0x1F;
    // Seconds are stored halved: 29 gives 58, while 30 and 31, which would give 60 and 62, become
    // 59.
    const int second = halfSeconds >= 30 ? 59 : 2 * halfSeconds;
    // The month is handed over counted from zero, so April is passed as 3.
    return Vorsk::DateTime(year, month - 1, day, hour, minute, second, false);
}

// ---- Extraction ---------------------------------------------------------------------------

void ZipExtractor::Reserve(const Entry& entry) const
{
    // The first test keeps the subtraction from going below zero. With a limit of 100, an entry of
    // 60 passes only if at most 40 bytes were extracted before. Nothing is booked here; EntrySink
    // adds the bytes as they arrive.
    if (entry.m_UncompressedSize > m_ExtractionLimit || m_ExtractedSize > m_ExtractionLimit - entry.m_UncompressedSize)
        throw CompressionSizeLimitException();
}

void ZipExtractor::Extract(const Entry& entry, Vorsk::BinaryStreamBuf& target) const
{
    EntrySink sink(target, entry.m_UncompressedSize, m_ExtractedSize);
    // Without compressed bytes the method is not looked at, and Finish alone decides whether the
    // entry may be empty.
    if (entry.m_CompressedSize != 0) {
        const std::uint32_t end = entry.m_DataOffset + entry.m_CompressedSize;
        VorskFile::SubBinaryStreamBuf window(entry.m_DataOffset, end, *m_Archive);
        switch (entry.m_Method) {
        case METHOD_STORED:
            window.Copy(sink, entry.m_CompressedSize);
            break;
        case METHOD_DEFLATED: {
            ZIPZLib zlib(window, sink, 1);
            zlib.Decompress();
            break;
        }
        default:
            throw CompressionNotSupportedCompressionMethodException();
        }
    }
    // Runs last because only now are all bytes counted; data that stopped early is noticed here
    // and not in vPut.
    sink.Finish(entry.m_CRC);
}

bool ZipExtractor::ExtractFile(const std::u16string& name, Vorsk::BinaryStream& stream) const
{
    const Entry* entry = Find(name);
    if (entry == nullptr)
        return false;
    Reserve(*entry);
    // The data goes straight to the caller's stream, so after an exception the stream may hold the
    // first part of the entry.
    Extract(*entry, stream.GetBuffer());
    return true;
}

// False means that the name is unknown, is not acceptable as a path or was refused by what stands
// in the directory; system failures throw. The first two are settled before the disk is touched.
bool ZipExtractor::ExtractFile(const std::u16string& name, const VorskFile::PathT<char16_t>& directory) const
{
    const Entry* entry = Find(name);
    std::vector<std::string> components;
    if (entry == nullptr || !SafeComponents(name, components))
        return false;
    return ExtractBelow(*entry, ToUtf8(directory.FullPath()), components);
}

void ZipExtractor::ExtractAllFiles(const VorskFile::PathT<char16_t>& directory) const
{
    const std::string target = ToUtf8(directory.FullPath());
    // The relative paths written by this call: one file per path.
    std::set<std::string> written;
    std::vector<std::string> components;
    for (const auto& [name, entry] : m_Entries) {
        if (!SafeComponents(name, components))
            continue;
        std::string relative;
        for (const std::string& component : components)
            relative += "/" + component;
        // Different names can lead to one path, as "a//b" and "a/b" do; the first one met is
        // written and the others are skipped.
        if (!written.insert(relative).second)
            continue;
        // The result is ignored on purpose of going on: a refused entry is skipped, while an
        // exception ends the run and leaves the files already written.
        ExtractBelow(*entry, target, components);
    }
}

bool ZipExtractor::ExtractBelow(const Entry& entry, const std::string& directory,
                                const std::vector<std::string>& components) const
{
    // Checked before anything is created, so an entry over the limit leaves neither folders nor an
    // emptied file behind.
    Reserve(entry);
    // Only for messages; the folders and the file are opened by component, relative to the current
    // descriptor.
    std::string path = directory;
    Descriptor current = OpenTargetDirectory(directory);
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const char* component = components[i].c_str();
        path += "/" + components[i];
        // An existing name is no error yet: the open that follows decides whether it is a real
        // folder, and refuses a link.
        if (::mkdirat(current.Get(), component, 0777) != 0 && errno != EEXIST) {
            if (IsRefusal(errno))
                return false;
            ThrowCannotCreate(path, errno);
        }
        Descriptor next(::openat(current.Get(), component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.Get() < 0) {
            if (IsRefusal(errno))
                return false;
            ThrowCannotCreate(path, errno);
        }
        current = std::move(next);
    }

    const char* fileName = components.back().c_str();
    path += "/" + components.back();
    // Non-blocking, so that a pipe standing there cannot hold the open.
    Descriptor file(
        ::openat(current.Get(), fileName, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (file.Get() < 0) {
        if (IsRefusal(errno))
            return false;
        throw VorskFile::FileCannotOpenException(FileMessage(VorskFile::FileMessages::CANNOT_OPEN_WRITE, path, errno));
    }
    struct stat information;
    if (::fstat(file.Get(), &information) != 0)
        throw VorskFile::FileCannotOpenException(FileMessage(VorskFile::FileMessages::CANNOT_OPEN_WRITE, path, errno));
    // The open does not truncate, so a device or pipe found under this name is left as it was;
    // only a regular file is emptied, below.
    if (!S_ISREG(information.st_mode))
        return false;

    try {
        if (::ftruncate(file.Get(), 0) != 0)
            ThrowWriteError(path, errno);
        DescriptorSink sink(file.Get(), path);
        Extract(entry, sink);
        // Closed by hand because close can report a late write error, which the destructor would
        // swallow. It happens inside the try, so that such a file is removed too.
        if (const int error = file.Close(); error != 0)
            ThrowWriteError(path, error);
    } catch (...) {
        // Never leave a file that claims to be the entry but is not.
        ::unlinkat(current.Get(), fileName, 0);
        // The removal also takes a file that stood there before, since its old content was lost
        // with the truncation.
        throw;
    }
    return true;
}

} // namespace VorskCompression
