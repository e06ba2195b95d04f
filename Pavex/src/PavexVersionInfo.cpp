/*
 * Writes and reads blocks of version information kept in a named section of an ELF file.
 * BuildVersionBlock puts a block together; ReadVersionBlock takes one out of a file, and
 * QueryVersionValue finds a value in it by path. TFileVersionInfo holds one file's block and
 * answers lookups by name from it, and TMarivellVersionInfo fills its fields from such lookups.
 * Writer and readers share one layout, with numbers stored low byte first, so a change on one side
 * needs the same change on the other.
 */
#include <Pavex/PavexFiles.h>
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexVersionInfo.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace Pavex {

// NotFound means the file could be read but holds no block. Error carries an errno value for a
// file that cannot be read or a block that is damaged.
PAVEX_DEFINE_EXCEPTION(EFileVersionInfoNotFound)
PAVEX_DEFINE_EXCEPTION(EFileVersionInfoError)

namespace {

// The closing null counts as part of the mark: all eight bytes are written and compared.
constexpr char MAGIC[8] = {'K', 'Y', 'T', 'O', 'V', 'E', 'R', '\0'};
// Mark (8), total length (4), fixed info, entry count (4). The entries start right behind it.
constexpr std::size_t HEADER_SIZE = 8 + 4 + sizeof(TFixedFileInfo) + 4;
// A section larger than this is no version block of ours.
constexpr std::uint64_t MAX_BLOCK = 1u << 20;

// Shifting makes the byte order independent of the host: 0x01020304 is stored as 04 03 02 01.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Each byte is widened before its shift, so a high top byte is never shifted into the sign bit of
// an int.
std::uint32_t Get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Starts at the highest byte and shifts down to the lowest, so the bytes 34 12 give 0x1234. At
// most 8 bytes fit the result.
std::uint64_t GetLE(const std::uint8_t* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// The length of b is passed in because a path inside a block has no closing null. Only the letters
// A to Z are folded, whatever the locale.
bool SamePath(const std::string& a, const char* b, std::size_t length)
{
    if (a.size() != length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The order of this list is the stored format. FixedFromBytes must name the same fields in the
// same order.
void FixedToBytes(const TFixedFileInfo& fixed, std::vector<std::uint8_t>& out)
{
    const std::uint32_t fields[13] = {fixed.Signature,        fixed.StrucVersion, fixed.FileVersionMS, fixed.FileVersionLS,
                                      fixed.ProductVersionMS, fixed.ProductVersionLS, fixed.FileFlagsMask,
                                      fixed.FileFlags,        fixed.FileOS,       fixed.FileType,      fixed.FileSubtype,
                                      fixed.FileDateMS,       fixed.FileDateLS};
    for (const std::uint32_t field : fields)
        Put32(out, field);
}

// Reads 13 fields of 4 bytes, so p must have 52 readable bytes behind it.
TFixedFileInfo FixedFromBytes(const std::uint8_t* p)
{
    TFixedFileInfo fixed;
    std::uint32_t* fields[13] = {&fixed.Signature,        &fixed.StrucVersion, &fixed.FileVersionMS, &fixed.FileVersionLS,
                                 &fixed.ProductVersionMS, &fixed.ProductVersionLS, &fixed.FileFlagsMask,
                                 &fixed.FileFlags,        &fixed.FileOS,       &fixed.FileType,      &fixed.FileSubtype,
                                 &fixed.FileDateMS,       &fixed.FileDateLS};
    for (int i = 0; i < 13; ++i)
        *fields[i] = Get32(p + 4 * i);
    return fixed;
}

// Whether a block is whole: its header, and entries that stay inside it.
bool BlockIsWhole(const std::vector<std::uint8_t>& block)
{
    // The size is tested first, so the reads of the header below stay inside the vector.
    if (block.size() < HEADER_SIZE || std::memcmp(block.data(), MAGIC, sizeof(MAGIC)) != 0)
        return false;
    const std::uint32_t length = Get32(block.data() + 8);
    // The section may be longer than the block: bytes past the stored length are ignored. A length
    // beyond the data means the block was cut off.
    if (length < HEADER_SIZE || length > block.size())
        return false;
    const std::uint32_t count = Get32(block.data() + 8 + 4 + sizeof(TFixedFileInfo));
    std::size_t at = HEADER_SIZE;
    // An entry is a 2-byte path length, the path, a 4-byte value length and the value. Each length
    // is checked before it is used to move on, which lets QueryVersionValue walk the entries
    // without checks of its own.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + 2 > length)
            return false;
        const std::size_t pathLength = Get16(block.data() + at);
        at += 2 + pathLength;
        if (at + 4 > length)
            return false;
        const std::size_t valueLength = Get32(block.data() + at);
        at += 4;
        // The test above keeps at within length, so the subtraction cannot wrap, while at +
        // valueLength might where size_t is narrow.
        if (valueLength > length - at)
            return false;
        at += valueLength;
    }
    return true;
}

// The contents of the named section of an ELF file (little-endian, 32 or
// 64 bits); empty when the file is no such file or has no such section.
std::vector<std::uint8_t> ElfSection(std::ifstream& file, std::uint64_t fileSize, const char* name)
{
    std::uint8_t ident[64] = {};
    // 52 bytes is the size of a 32-bit ELF header. Asking for no more than the file holds keeps a
    // short file from putting the stream in a failed state, and the zeroed buffer covers the rest.
    if (fileSize < 52 || !file.read(reinterpret_cast<char*>(ident), std::min<std::uint64_t>(64, fileSize)))
        return {};
    // Byte 5 is the data encoding, where 1 means little-endian. Byte 4, read next, is the class: 1
    // for 32 bits, 2 for 64.
    if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F' || ident[5] != 1)
        return {};
    const bool wide = ident[4] == 2;
    if (!wide && ident[4] != 1)
        return {};
    // The header fields have different offsets in the two classes because addresses and file
    // offsets are 4 or 8 bytes wide.
    const std::uint64_t sectionTable = wide ? GetLE(ident + 0x28, 8) : GetLE(ident + 0x20, 4);
    const std::uint32_t entrySize = static_cast<std::uint32_t>(GetLE(ident + (wide ? 0x3A : 0x2E), 2));
    const std::uint32_t entries = static_cast<std::uint32_t>(GetLE(ident + (wide ? 0x3C : 0x30), 2));
    const std::uint32_t namesIndex = static_cast<std::uint32_t>(GetLE(ident + (wide ? 0x3E : 0x32), 2));
    const std::uint32_t wanted = wide ? 64 : 40;
    // The table must lie wholly in the file. The start is tested before the subtraction, which
    // would otherwise wrap, and the product is taken in 64 bits. Entries larger than the standard
    // size are allowed, since section() steps by entrySize.
    if (entrySize < wanted || entries == 0 || namesIndex >= entries || sectionTable >= fileSize ||
        static_cast<std::uint64_t>(entrySize) * entries > fileSize - sectionTable)
        return {};
    std::vector<std::uint8_t> table(static_cast<std::size_t>(entrySize) * entries);
    file.seekg(static_cast<std::streamoff>(sectionTable));
    if (!file.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size())))
        return {};
    struct Section {
        std::uint32_t name;
        std::uint32_t type;
        std::uint64_t offset;
        std::uint64_t size;
    };
    // The index must be below entries; both callers see to that.
    auto section = [&](std::uint32_t index) {
        const std::uint8_t* p = table.data() + static_cast<std::size_t>(index) * entrySize;
        Section s;
        s.name = static_cast<std::uint32_t>(GetLE(p, 4));
        s.type = static_cast<std::uint32_t>(GetLE(p + 4, 4));
        s.offset = wide ? GetLE(p + 0x18, 8) : GetLE(p + 0x10, 4);
        s.size = wide ? GetLE(p + 0x20, 8) : GetLE(p + 0x14, 4);
        return s;
    };
    // Comparing size with what is left after offset avoids the sum of the two, which could
    // overflow with values taken from the file. An empty range succeeds without a read.
    auto readBytes = [&](std::uint64_t offset, std::uint64_t size, std::vector<std::uint8_t>& out) {
        if (offset > fileSize || size > fileSize - offset)
            return false;
        out.resize(static_cast<std::size_t>(size));
        file.seekg(static_cast<std::streamoff>(offset));
        return size == 0 || static_cast<bool>(file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size)));
    };
    const Section names = section(namesIndex);
    std::vector<std::uint8_t> nameTable;
    // The limit comes before the read, so a false size cannot cause a huge allocation.
    if (names.size > MAX_BLOCK * 16 || !readBytes(names.offset, names.size, nameTable))
        return {};
    const std::size_t nameLength = std::strlen(name);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const Section s = section(i);
        // The name and its closing null must fit in what is left of the table: a name of 5
        // characters needs 6 bytes.
        if (s.name >= nameTable.size() || nameTable.size() - s.name <= nameLength)
            continue;
        // The closing null is compared too, so a section whose name merely begins with the wanted
        // one does not match.
        if (std::memcmp(nameTable.data() + s.name, name, nameLength + 1) != 0)
            continue;
        // SHT_NOBITS holds nothing in the file.
        std::vector<std::uint8_t> contents;
        // The first section with the right name decides; a later one of the same name is not
        // tried.
        if (s.type == 8 || s.size > MAX_BLOCK || !readBytes(s.offset, s.size, contents))
            return {};
        return contents;
    }
    return {};
}

} // namespace

bool ParseVersionNumbers(const std::string& text, std::uint32_t& mostSignificant, std::uint32_t& leastSignificant)
{
    // One to four parts of digits, each at most 65535, separated by dots.
    std::uint32_t parts[4] = {0, 0, 0, 0};
    int count = 0;
    std::size_t at = 0;
    for (;;) {
        if (count == 4)
            return false;
        std::size_t end = at;
        std::uint32_t value = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(text[end] - '0');
            // Testing after each digit keeps value small, so a long run of digits cannot overflow
            // it.
            if (value > 0xFFFF)
                return false;
            ++end;
        }
        // An empty part is refused, which covers empty text, "1..2" and a dot at the end.
        if (end == at)
            return false;
        parts[count++] = value;
        if (end == text.size())
            break;
        if (text[end] != '.')
            return false;
        at = end + 1;
    }
    mostSignificant = (parts[0] << 16) | parts[1];
    leastSignificant = (parts[2] << 16) | parts[3];
    return true;
}

// The translation entry comes first and names the language and code page that the paths of all
// strings contain. A reader needs it to form those paths.
std::vector<std::uint8_t> BuildVersionBlock(const TVersionBlockContents& contents)
{
    std::vector<std::uint8_t> block(MAGIC, MAGIC + sizeof(MAGIC));
    Put32(block, 0);  // the length, set below
    FixedToBytes(contents.Fixed, block);
    // The extra one is the translation entry.
    Put32(block, static_cast<std::uint32_t>(1 + contents.Strings.size()));
    auto entry = [&](const std::string& path, const std::vector<std::uint8_t>& value) {
        Put16(block, static_cast<std::uint16_t>(path.size()));
        block.insert(block.end(), path.begin(), path.end());
        Put32(block, static_cast<std::uint32_t>(value.size()));
        block.insert(block.end(), value.begin(), value.end());
    };
    std::vector<std::uint8_t> translation;
    // For language 0x0409 and code page 0x04B0 the value is the bytes 09 04 B0 04, and the strings
    // go under \StringFileInfo\040904B0\.
    Put16(translation, contents.Language);
    Put16(translation, contents.CodePage);
    entry("\\VarFileInfo\\Translation", translation);
    const std::string prefix = Format("\\StringFileInfo\\%04X%04X\\", contents.Language, contents.CodePage);
    for (const auto& [name, text] : contents.Strings) {
        std::vector<std::uint8_t> value(text.begin(), text.end());
        // The closing null is counted in the stored length; GetValue cuts it off again.
        value.push_back(0);
        entry(prefix + name, value);
    }
    const std::uint32_t length = static_cast<std::uint32_t>(block.size());
    // The length is known only now, so the four zero bytes behind the mark are overwritten in
    // place.
    for (int i = 0; i < 4; ++i)
        block[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    return block;
}

// Fails with an exception if the file cannot be examined or opened. An empty result means there is
// no usable section, or that the name leads to something other than a regular file.
std::vector<std::uint8_t> ReadVersionBlock(const std::string& fileName)
{
    struct stat status;
    if (::stat(fileName.c_str(), &status) != 0)
        throw EFileVersionInfoError(errno != 0 ? errno : ENOENT);
    if (!S_ISREG(status.st_mode))
        return {};
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        throw EFileVersionInfoError(errno != 0 ? errno : EACCES);
    return ElfSection(file, static_cast<std::uint64_t>(status.st_size), VERSION_SECTION_NAME);
}

// On success value points into block, so it is valid only while the vector lives unchanged. Paths
// are compared without case, and the first match wins.
bool QueryVersionValue(const std::vector<std::uint8_t>& block, const std::string& path, const std::uint8_t*& value,
                       std::uint32_t& length)
{
    value = nullptr;
    length = 0;
    if (!BlockIsWhole(block))
        return false;
    // The fixed info has no entry of its own; it lies behind the 8-byte mark and the 4-byte
    // length.
    if (path == "\\" || path.empty()) {
        value = block.data() + 12;
        length = sizeof(TFixedFileInfo);
        return true;
    }
    const std::uint32_t total = Get32(block.data() + 8);
    const std::uint32_t count = Get32(block.data() + 8 + 4 + sizeof(TFixedFileInfo));
    std::size_t at = HEADER_SIZE;
    for (std::uint32_t i = 0; i < count && at < total; ++i) {
        const std::size_t pathLength = Get16(block.data() + at);
        const char* entryPath = reinterpret_cast<const char*>(block.data() + at + 2);
        at += 2 + pathLength;
        const std::uint32_t valueLength = Get32(block.data() + at);
        at += 4;
        if (SamePath(path, entryPath, pathLength)) {
            value = block.data() + at;
            length = valueLength;
            return true;
        }
        at += valueLength;
    }
    return false;
}

// Zero stands for every failure to read a version, so a caller cannot tell it from a file whose
// version is 0.0. The check of the name is outside the try and is not turned into zero.
std::uint32_t FileVersionMS(const std::string& fileName)
{
    PAVEX_PRE(!fileName.empty(), "AFileName <> ''");
    try {
        const std::vector<std::uint8_t> block = ReadVersionBlock(fileName);
        const std::uint8_t* fixed = nullptr;
        std::uint32_t length = 0;
        if (!QueryVersionValue(block, "\\", fixed, length) || length < sizeof(TFixedFileInfo))
            return 0;
        return FixedFromBytes(fixed).FileVersionMS;
    } catch (const EPavexException&) {
        return 0;
    }
}

TFileVersionInfo::TFileVersionInfo(const std::string& fileName) : m_FileName(fileName)
{
    PAVEX_PRE(!fileName.empty(), "AFileName <> ''");
    // The block is kept for the life of the object, because GetValue searches it on demand.
    m_Buffer = ReadVersionBlock(fileName);
    if (m_Buffer.empty())
        throw EFileVersionInfoNotFound("No version information.");
    const std::uint8_t* value = nullptr;
    std::uint32_t length = 0;
    if (!QueryVersionValue(m_Buffer, "\\", value, length) || length < sizeof(TFixedFileInfo))
        throw EFileVersionInfoError(EBADMSG);
    m_FixedInfo = FixedFromBytes(value);
    // Reuses value and length, so the fixed info has to be copied out before this call.
    if (!QueryVersionValue(m_Buffer, "\\VarFileInfo\\Translation", value, length))
        throw EFileVersionInfoError(ENOENT);
    if (length < 4)
        throw EFileVersionInfoError(EBADMSG);
    // Language first, code page second.
    m_StringPrefix = Format("\\StringFileInfo\\%04X%04X\\%%s", Get16(value), Get16(value + 2));
}

TFileVersionInfo::~TFileVersionInfo() = default;

// Each name is searched for once. A missing value is remembered as empty text, so the caller
// cannot tell it from a value that is empty.
std::string TFileVersionInfo::GetValue(const std::string& valueName)
{
    PAVEX_PRE(!valueName.empty(), "AValueName <> ''");
    const auto found = m_NameIndex.find(valueName);
    if (found != m_NameIndex.end())
        return m_Values[found->second];
    ++m_Queries;
    std::string path = m_StringPrefix;
    // The constructor's format left a literal "%s" at the end of the prefix, and the name takes
    // its place.
    path.replace(path.find("%s"), 2, valueName);
    const std::uint8_t* value = nullptr;
    std::uint32_t length = 0;
    std::string text;
    if (QueryVersionValue(m_Buffer, path, value, length)) {
        const auto* begin = reinterpret_cast<const char*>(value);
        // Stops at the first null but never passes the stored length, so a value without a null is
        // read correctly too.
        text.assign(begin, strnlen(begin, length));
    }
    m_Values.push_back(text);
    // The index holds positions, which stay right when m_Values grows and moves its strings.
    m_NameIndex.emplace(valueName, m_Values.size() - 1);
    return text;
}

// ---- The maker's products -----------------------------------------------------------------------------

void TMarivellVersionInfo::ParseProductVersion(const std::string& productVersion, std::string& code,
                                               std::string& version, std::string& language)
{
    // "AB 1.2 ENU" has spaces at 2 and 6, giving code "AB", version "1.2" and language "ENU". With
    // a single space the version is empty; with none, the whole text is the code.
    const std::size_t first = productVersion.find(' ');
    const std::size_t last = productVersion.rfind(' ');
    code = productVersion.substr(0, first);
    language = last == std::string::npos ? std::string() : productVersion.substr(last + 1, 3);
    version = first != std::string::npos && last > first ? productVersion.substr(first + 1, last - first - 1)
                                                         : std::string();
}

TMarivellVersionInfo::TMarivellVersionInfo(const std::string& fileName)
{
    std::string file = fileName.empty() ? LongPathOf(ModuleFileName(nullptr, true)) : fileName;
    // A file beside it with the extension ".rdl" stands in for it.
    const std::size_t slash = file.rfind('/');
    // A dot counts only behind the last slash. For "/opt/app.d/tool" the stem is the whole path,
    // and "/opt/app.d/tool.rdl" is looked for.
    const std::size_t dot = file.rfind('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? file.substr(0, dot)
                                                                                                      : file;
    struct stat status;
    if (::stat((stem + ".rdl").c_str(), &status) == 0 && S_ISREG(status.st_mode))
        file = stem + ".rdl";
    // Records the file really read, which may be the ".rdl" one.
    SourceFile = file;
    TFileVersionInfo info(file);
    CompanyName = info.GetValue("CompanyName");
    FileDescription = info.GetValue("FileDescription");
    InternalName = info.GetValue("InternalName");
    LegalCopyright = info.GetValue("LegalCopyright");
    OriginalFileName = info.GetValue("OriginalFileName");
    ProductName = info.GetValue("ProductName");
    ProductVersion = info.GetValue("ProductVersion");
    FileVersionDigits = info.GetValue("FileVersion");
    // Only the dots go, so "1.20.3" becomes "1203" and the borders between the parts are lost.
    FileVersionDigits.erase(std::remove(FileVersionDigits.begin(), FileVersionDigits.end(), '.'), FileVersionDigits.end());
    BuildNumber = info.GetValue("BuildNumber");
    ParseProductVersion(ProductVersion, ProductCode, VersionText, LanguageCode);
}

} // namespace Pavex
