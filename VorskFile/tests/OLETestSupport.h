#pragma once
// Writers of small compound documents and property sets for the readers'
// tests: sound ones to start from, which a test then damages byte by byte.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace VorskFile::Testing {

inline constexpr std::uint32_t FREE_SECT = 0xFFFFFFFF;
inline constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
inline constexpr std::uint32_t FAT_SECT = 0xFFFFFFFD;

void PutU16(std::string& bytes, std::size_t offset, std::uint16_t value);
void PutU32(std::string& bytes, std::size_t offset, std::uint32_t value);
std::uint32_t GetU32(const std::string& bytes, std::size_t offset);
std::string U16(std::uint16_t value);
std::string U32(std::uint32_t value);
std::string U64(std::uint64_t value);

// The bytes of a document file; a ".gz" file is inflated. Throws
// std::runtime_error when it cannot be opened.
std::string ReadTestDocument(const std::string& path);

// A compound document of 512-byte sectors and 64-byte short sectors, laid
// out as: sector 0 the allocation table (so at most 128 sectors, 64 KiB),
// then the directory, the short-sector table, the short-sector stream and
// the other streams, each chain in consecutive sectors unless the test
// places it. Entry 0 is the root. A storage's children are chained through
// their right-sibling links.
class CompoundDocumentWriter {
public:
    static constexpr std::uint32_t SECTOR_SIZE = 512;
    static constexpr std::uint32_t MINI_SECTOR_SIZE = 64;

    explicit CompoundDocumentWriter(std::uint32_t cutoff = 4096);

    std::uint32_t AddStorage(const std::u16string& name, std::uint32_t parent = 0);
    std::uint32_t AddStream(const std::u16string& name, const std::string& data, std::uint32_t parent = 0);
    // A stream of ordinary sectors placed in exactly these sectors, in
    // chain order (they must lie past the ones the writer uses).
    std::uint32_t AddPlacedStream(const std::u16string& name, const std::string& data,
                                  const std::vector<std::uint32_t>& sectors, std::uint32_t parent = 0);

    std::string Build();

    // After Build: where things are, and patches of the image.
    const std::vector<std::uint32_t>& Chain(std::uint32_t entry) const { return m_Entries[entry].chain; }
    std::uint32_t DirectorySector() const { return 1; }
    static std::size_t SectorOffset(std::uint32_t sector) { return (std::size_t(sector) + 1) * SECTOR_SIZE; }
    static std::size_t EntryOffset(std::uint32_t entry) { return SectorOffset(1 + entry / 4) + (entry % 4) * 128; }
    static void SetNext(std::string& image, std::uint32_t sector, std::uint32_t next);
    // The short-sector table's entry of `sector`.
    void SetMiniNext(std::string& image, std::uint32_t sector, std::uint32_t next) const;

private:
    struct Entry {
        std::u16string name;
        std::uint8_t type;
        std::uint32_t parent;
        std::string data;
        std::vector<std::uint32_t> placed;
        std::vector<std::uint32_t> chain;
        std::uint32_t start = END_OF_CHAIN;
        std::uint32_t left = FREE_SECT;
        std::uint32_t right = FREE_SECT;
        std::uint32_t child = FREE_SECT;
    };

    std::uint32_t m_Cutoff;
    std::vector<Entry> m_Entries;
    std::uint32_t m_MiniFatSector = END_OF_CHAIN;
};

// A property set stream.
class PropertySetWriter {
public:
    struct Property {
        std::uint32_t id;
        std::string value; // type word and data, or the raw bytes of a dictionary
    };
    struct Section {
        std::string formatId; // 16 bytes
        std::vector<Property> properties;
    };

    static std::string SummaryId();
    static std::string DocSummaryId();
    static std::string UserDefinedId();

    // Typed values.
    static std::string I2(std::int16_t value);
    static std::string I4(std::int32_t value);
    static std::string Bool(bool value);
    static std::string LpStr(const std::string& bytes); // count, then the bytes as given
    static std::string LpWStr(const std::u16string& text); // character count, then the units
    static std::string FileTime(std::uint64_t value);
    static std::string CodePage(std::uint16_t codePage);
    // A dictionary of (id, name) in a narrow code page: names get their
    // terminator.
    static std::string Dictionary(const std::vector<std::pair<std::uint32_t, std::string>>& names);

    // The stream: header with `sectionCount` (0: the number of sections),
    // the section list, then the sections.
    static std::string Build(const std::vector<Section>& sections, std::uint32_t sectionCount = 0);
};

} // namespace VorskFile::Testing
