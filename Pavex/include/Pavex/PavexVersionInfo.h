#pragma once
// The version block of a program or library file.
//
// Our deliverables carry a version block in the ELF section ".kyto_version"
// (written at build time by pavex_add_version_block, Pavex/cmake): a fixed
// record of 52 bytes (signature 0xFEEF04BD, structure version, file and
// product version halves, flags mask, flags, system, type, subtype, date
// halves) and named values addressed by paths:
//   "\"                                     the fixed record
//   "\VarFileInfo\Translation"              language and code page pairs (16 bits each)
//   "\StringFileInfo\LLLLCCCC\<Name>"       a zero-terminated UTF-8 text
// Paths match without case. Layout of the section:
//   "KYTOVER" and a zero byte; the block length (32 bits, little-endian);
//   the fixed record; the entry count (32 bits); per entry the path length
//   (16 bits), the path, the value length (32 bits), the value.
//
// TFileVersionInfo loads a file's block once and answers its fixed record
// and, on demand, named texts in the block's first language, each answer
// (a missing one too) cached. FileVersionMS answers the high 32 bits of a
// file's version, 0 when it has none.

#include <Pavex/PavexExceptions.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Pavex {

PAVEX_DECLARE_EXCEPTION(EFileVersionInfoNotFound, EPavexException);
PAVEX_DECLARE_WINDOWS_ERROR(EFileVersionInfoError);

// The name of the section that holds the block.
inline constexpr const char* VERSION_SECTION_NAME = ".kyto_version";

struct TFixedFileInfo {
    std::uint32_t Signature = 0xFEEF04BD;
    std::uint32_t StrucVersion = 0x00010000;
    std::uint32_t FileVersionMS = 0;
    std::uint32_t FileVersionLS = 0;
    std::uint32_t ProductVersionMS = 0;
    std::uint32_t ProductVersionLS = 0;
    std::uint32_t FileFlagsMask = 0x3F;
    std::uint32_t FileFlags = 0;
    std::uint32_t FileOS = 0x40004;
    std::uint32_t FileType = 1;
    std::uint32_t FileSubtype = 0;
    std::uint32_t FileDateMS = 0;
    std::uint32_t FileDateLS = 0;
};
static_assert(sizeof(TFixedFileInfo) == 52, "the fixed record is 52 bytes");

// The two halves of a version "a.b.c.d" (each part 16 bits); false when the
// text is not one.
PAVEX_EXPORT bool ParseVersionNumbers(const std::string& text, std::uint32_t& mostSignificant,
                                      std::uint32_t& leastSignificant);

// What a block is made of.
struct TVersionBlockContents {
    TFixedFileInfo Fixed;
    std::uint16_t Language = 0x0409;
    std::uint16_t CodePage = 0x04E4;
    // Name and text, in the string table of the language.
    std::vector<std::pair<std::string, std::string>> Strings;
};
PAVEX_EXPORT std::vector<std::uint8_t> BuildVersionBlock(const TVersionBlockContents& contents);

// The block of a file: empty when the file has none. Raises
// EFileVersionInfoError with the system error when the file cannot be read.
PAVEX_EXPORT std::vector<std::uint8_t> ReadVersionBlock(const std::string& fileName);
// The value at a path of a block (see above); false when there is none.
PAVEX_EXPORT bool QueryVersionValue(const std::vector<std::uint8_t>& block, const std::string& path,
                                    const std::uint8_t*& value, std::uint32_t& length);

// The high 32 bits of the file's version; 0 without a readable block.
// "PRE: AFileName <> ''".
PAVEX_EXPORT std::uint32_t FileVersionMS(const std::string& fileName);

class PAVEX_EXPORT TFileVersionInfo {
public:
    // "PRE: AFileName <> ''". Raises EFileVersionInfoNotFound ("No version
    // information.") for a file without a block, EFileVersionInfoError for
    // one that cannot be read or whose block is damaged.
    explicit TFileVersionInfo(const std::string& fileName);
    TFileVersionInfo(const TFileVersionInfo&) = delete;
    TFileVersionInfo& operator=(const TFileVersionInfo&) = delete;
    ~TFileVersionInfo();

    const std::string& FileName() const noexcept { return m_FileName; }
    const TFixedFileInfo& FixedInfo() const noexcept { return m_FixedInfo; }
    // "\StringFileInfo\" + language and code page + "\%s".
    const std::string& StringPrefix() const noexcept { return m_StringPrefix; }
    // "PRE: AValueName <> ''". The text, "" when the block lacks it.
    std::string GetValue(const std::string& valueName);
    // Block queries made so far (for the cache's tests).
    std::int32_t QueryCount() const noexcept { return m_Queries; }

private:
    std::string m_FileName;
    TFixedFileInfo m_FixedInfo;
    std::vector<std::uint8_t> m_Buffer;
    std::map<std::string, std::size_t> m_NameIndex;
    std::vector<std::string> m_Values;
    std::string m_StringPrefix;
    std::int32_t m_Queries = 0;
};

// The version block of a product of the maker: the string table's values,
// and the product version "<code> <version> <language>" taken apart.
class PAVEX_EXPORT TMarivellVersionInfo {
public:
    // The file's block, or the running module's (its long name) for an
    // empty name; a file beside it with the extension ".rdl" is read instead
    // when it exists.
    explicit TMarivellVersionInfo(const std::string& fileName = std::string());

    std::string CompanyName;
    std::string FileDescription;
    std::string InternalName;
    std::string LegalCopyright;
    std::string OriginalFileName;
    std::string ProductName;
    std::string ProductVersion;
    std::string FileVersionDigits;
    std::string BuildNumber;
    std::string ProductCode;
    std::string VersionText;
    std::string LanguageCode;
    // The file whose block was read.
    std::string SourceFile;

    // Splits a product version: the code before the first blank, the
    // version between the first and the last blank, the three characters
    // after the last blank.
    static void ParseProductVersion(const std::string& productVersion, std::string& code, std::string& version,
                                    std::string& language);
};

} // namespace Pavex
