/*
 * Builds compound documents and property-set streams in memory, all numbers with the low byte
 * first, and loads test documents from disk. CompoundDocumentWriter collects entries through its
 * Add methods; Build then hands out sectors in the order table, directory, short-sector table,
 * short-sector stream, ordinary streams, and writes header, table, data and directory into one
 * image. Build fills chains and tree links into the entries themselves, so it is called once per
 * writer. SetNext and SetMiniNext afterwards change single links in a finished image.
 * PropertySetWriter produces encoded values and joins them into sections, whose result can serve
 * as stream data.
 */
#include "OLETestSupport.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace VorskFile::Testing {

// Overwrites in place without growing the string or checking the offset, so the bytes must already
// exist. 0xFFFE is stored as FE FF.
void PutU16(std::string& bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetU32(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    // Starts at the highest byte. The cast to an unsigned byte is needed because a char of 0x80 or
    // more could otherwise be sign-extended and set all upper bits.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

std::string U16(std::uint16_t value)
{
    std::string bytes(2, '\0');
    PutU16(bytes, 0, value);
    return bytes;
}

std::string U32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    PutU32(bytes, 0, value);
    return bytes;
}

std::string U64(std::uint64_t value)
{
    return U32(static_cast<std::uint32_t>(value)) + U32(static_cast<std::uint32_t>(value >> 32));
}

// ---- Compound documents ---------------------------------------------------------------------

CompoundDocumentWriter::CompoundDocumentWriter(std::uint32_t cutoff) : m_Cutoff(cutoff)
{
    // The root is always entry 0. Its parent is a mere placeholder, as the loop that links entries
    // to their parents starts at 1.
    m_Entries.push_back(Entry{u"Root Entry", 5, FREE_SECT, {}, {}, {}});
}

std::uint32_t CompoundDocumentWriter::AddStorage(const std::u16string& name, std::uint32_t parent)
{
    m_Entries.push_back(Entry{name, 1, parent, {}, {}, {}});
    // The returned index is the entry's place in the directory. It serves as a parent for later
    // entries, for EntryOffset, and as the index the reader uses.
    return static_cast<std::uint32_t>(m_Entries.size() - 1);
}

std::uint32_t CompoundDocumentWriter::AddStream(const std::u16string& name, const std::string& data,
                                                std::uint32_t parent)
{
    m_Entries.push_back(Entry{name, 2, parent, data, {}, {}});
    return static_cast<std::uint32_t>(m_Entries.size() - 1);
}

std::uint32_t CompoundDocumentWriter::AddPlacedStream(const std::u16string& name, const std::string& data,
                                                      const std::vector<std::uint32_t>& sectors, std::uint32_t parent)
{
    // Build checks how many sectors were given, not which. The numbers must be below 128 and must
    // not collide with those Build hands out from 1 upwards.
    m_Entries.push_back(Entry{name, 2, parent, data, sectors, {}});
    return static_cast<std::uint32_t>(m_Entries.size() - 1);
}

std::string CompoundDocumentWriter::Build()
{
    // One table sector of 128 links is all an image gets, which limits it to sectors 0 to 127.
    std::vector<std::uint32_t> fat(128, FREE_SECT);
    std::vector<std::uint32_t> miniFat(128, FREE_SECT);
    std::vector<std::pair<std::uint32_t, std::string>> sectorData; // sector, bytes

    fat[0] = FAT_SECT;
    // A sector holds four 128-byte entries, rounded up: 11 entries give 14 / 4 = 3 sectors.
    const auto directorySectors = static_cast<std::uint32_t>((m_Entries.size() + 3) / 4);
    std::uint32_t next = 1;
    for (std::uint32_t i = 0; i < directorySectors; ++i, ++next)
        fat[next] = i + 1 < directorySectors ? next + 1 : END_OF_CHAIN;

    // Links each sector to the one after it in the list: 40, 41, 42, 50 gives 40 to 41, 41 to 42,
    // 42 to 50, and 50 ends the chain.
    const auto chainSectors = [&](const std::vector<std::uint32_t>& sectors) {
        for (std::size_t i = 0; i < sectors.size(); ++i)
            fat[sectors[i]] = i + 1 < sectors.size() ? sectors[i + 1] : END_OF_CHAIN;
    };

    // Short streams, packed into the short-sector stream.
    std::string miniStream;
    for (Entry& entry : m_Entries) {
        if (entry.type != 2 || entry.data.empty() || entry.data.size() >= m_Cutoff || !entry.placed.empty())
            continue;
        // The stream is padded after each entry, so its size is a multiple of the short sector and
        // the division gives the next free one. 300 bytes take five sectors of 64 and are padded
        // to 320, so the next stream starts at sector 5.
        const auto first = static_cast<std::uint32_t>(miniStream.size() / MINI_SECTOR_SIZE);
        const auto count = static_cast<std::uint32_t>((entry.data.size() + MINI_SECTOR_SIZE - 1) / MINI_SECTOR_SIZE);
        entry.start = first;
        for (std::uint32_t i = 0; i < count; ++i) {
            entry.chain.push_back(first + i);
            miniFat.at(first + i) = i + 1 < count ? first + i + 1 : END_OF_CHAIN;
        }
        miniStream += entry.data;
        miniStream.resize(std::size_t(first + count) * MINI_SECTOR_SIZE, '\0');
    }
    if (!miniStream.empty()) {
        m_MiniFatSector = next++;
        fat[m_MiniFatSector] = END_OF_CHAIN;
        std::string table;
        for (std::uint32_t value : miniFat)
            table += U32(value);
        sectorData.emplace_back(m_MiniFatSector, table);
        // The root entry owns the short-sector stream. It is chained here because the loop for
        // ordinary streams skips entries that are not of type 2.
        Entry& root = m_Entries[0];
        root.data = miniStream;
        const auto count = static_cast<std::uint32_t>((miniStream.size() + SECTOR_SIZE - 1) / SECTOR_SIZE);
        for (std::uint32_t i = 0; i < count; ++i)
            root.chain.push_back(next++);
        root.start = root.chain.front();
        chainSectors(root.chain);
        for (std::uint32_t i = 0; i < count; ++i)
            sectorData.emplace_back(root.chain[i], miniStream.substr(std::size_t(i) * SECTOR_SIZE, SECTOR_SIZE));
    }

    // Ordinary streams.
    for (Entry& entry : m_Entries) {
        // The counterpart of the test above, except that a placed stream comes here even when it
        // is below the cutoff.
        if (entry.type != 2 || entry.data.empty() || (entry.data.size() < m_Cutoff && entry.placed.empty()))
            continue;
        const auto count = static_cast<std::uint32_t>((entry.data.size() + SECTOR_SIZE - 1) / SECTOR_SIZE);
        if (!entry.placed.empty()) {
            if (entry.placed.size() != count)
                throw std::logic_error("a placed stream needs one sector per 512 bytes");
            entry.chain = entry.placed;
        } else {
            for (std::uint32_t i = 0; i < count; ++i)
                entry.chain.push_back(next++);
        }
        entry.start = entry.chain.front();
        chainSectors(entry.chain);
        for (std::uint32_t i = 0; i < count; ++i)
            sectorData.emplace_back(entry.chain[i], entry.data.substr(std::size_t(i) * SECTOR_SIZE, SECTOR_SIZE));
    }

    // The tree: a storage's first child, then right siblings.
    for (std::uint32_t i = 1; i < m_Entries.size(); ++i) {
        Entry& parent = m_Entries[m_Entries[i].parent];
        if (parent.child == FREE_SECT) {
            parent.child = i;
            continue;
        }
        std::uint32_t last = parent.child;
        while (m_Entries[last].right != FREE_SECT)
            last = m_Entries[last].right;
        m_Entries[last].right = i;
    }

    // Placed streams may lie beyond the last sector handed out. Gaps between them stay
    // zero-filled.
    std::uint32_t lastSector = next - 1;
    for (const auto& [sector, bytes] : sectorData)
        lastSector = std::max(lastSector, sector);
    std::string image(SectorOffset(lastSector + 1), '\0');

    // Header.
    static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    image.replace(0, 8, signature, 8);
    PutU16(image, 24, 0x3E);
    PutU16(image, 26, 3);
    PutU16(image, 28, 0xFFFE);
    PutU16(image, 30, 9);
    PutU16(image, 32, 6);
    PutU32(image, 44, 1);
    PutU32(image, 48, DirectorySector());
    PutU32(image, 56, m_Cutoff);
    PutU32(image, 60, m_MiniFatSector);
    // Without short streams the table's start is the end-of-chain mark and its count is 0.
    PutU32(image, 64, m_MiniFatSector == END_OF_CHAIN ? 0 : 1);
    PutU32(image, 68, END_OF_CHAIN);
    for (std::uint32_t i = 0; i < 109; ++i)
        PutU32(image, 76 + 4 * i, i == 0 ? 0 : FREE_SECT);

    for (std::uint32_t i = 0; i < 128; ++i)
        PutU32(image, SectorOffset(0) + 4 * i, fat[i]);
    for (const auto& [sector, bytes] : sectorData)
        image.replace(SectorOffset(sector), bytes.size(), bytes);

    for (std::uint32_t i = 0; i < m_Entries.size(); ++i) {
        const Entry& entry = m_Entries[i];
        const std::size_t at = EntryOffset(i);
        // At most 31 units, so that the terminator, already zero in the image, fits into the
        // 64-byte field. The length counts it: "Root Entry" gives 22.
        const std::size_t units = std::min<std::size_t>(entry.name.size(), 31);
        for (std::size_t k = 0; k < units; ++k)
            PutU16(image, at + 2 * k, entry.name[k]);
        PutU16(image, at + 64, static_cast<std::uint16_t>((units + 1) * 2));
        image[at + 66] = static_cast<char>(entry.type);
        image[at + 67] = 1;
        PutU32(image, at + 68, entry.left);
        PutU32(image, at + 72, entry.right);
        PutU32(image, at + 76, entry.child);
        PutU32(image, at + 116, entry.start);
        PutU32(image, at + 120, static_cast<std::uint32_t>(entry.data.size()));
    }
    // Unused slots of the last directory sector are empty entries with no
    // links.
    for (std::size_t i = m_Entries.size(); i < std::size_t(directorySectors) * 4; ++i) {
        const std::size_t at = EntryOffset(static_cast<std::uint32_t>(i));
        // A link left at zero would point to the root entry.
        PutU32(image, at + 68, FREE_SECT);
        PutU32(image, at + 72, FREE_SECT);
        PutU32(image, at + 76, FREE_SECT);
    }
    return image;
}

void CompoundDocumentWriter::SetNext(std::string& image, std::uint32_t sector, std::uint32_t next)
{
    // Works on any image from Build, since the whole table sits in sector 0.
    PutU32(image, SectorOffset(0) + 4 * std::size_t(sector), next);
}

void CompoundDocumentWriter::SetMiniNext(std::string& image, std::uint32_t sector, std::uint32_t next) const
{
    // Needs an image from this same writer that has short streams, because the table's position
    // was recorded by Build.
    PutU32(image, SectorOffset(m_MiniFatSector) + 4 * std::size_t(sector), next);
}

// ---- Property sets --------------------------------------------------------------------------

namespace {

std::string Guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::initializer_list<int> rest)
{
    // The first three fields are stored low byte first, so 0xF29F85E0 becomes E0 85 9F F2; the
    // last eight bytes keep the order given.
    std::string bytes = U32(a) + U16(b) + U16(c);
    for (int value : rest)
        bytes += static_cast<char>(value);
    return bytes;
}

} // namespace

std::string PropertySetWriter::SummaryId()
{
    return Guid(0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9});
}

std::string PropertySetWriter::DocSummaryId()
{
    return Guid(0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE});
}

std::string PropertySetWriter::UserDefinedId()
{
    return Guid(0xD5CDD505, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE});
}

std::string PropertySetWriter::I2(std::int16_t value)
{
    return U32(2) + U16(static_cast<std::uint16_t>(value)) + U16(0);
}

std::string PropertySetWriter::I4(std::int32_t value)
{
    return U32(3) + U32(static_cast<std::uint32_t>(value));
}

std::string PropertySetWriter::Bool(bool value)
{
    // True is stored as 16 one bits, followed by two bytes of padding.
    return U32(11) + U16(value ? 0xFFFF : 0) + U16(0);
}

std::string PropertySetWriter::LpStr(const std::string& bytes)
{
    // Stores the bytes and their exact count; no terminator is added. Padding is left to Build.
    return U32(30) + U32(static_cast<std::uint32_t>(bytes.size())) + bytes;
}

std::string PropertySetWriter::LpWStr(const std::u16string& text)
{
    // The count is in code units, not bytes.
    std::string bytes = U32(31) + U32(static_cast<std::uint32_t>(text.size()));
    for (char16_t unit : text)
        bytes += U16(unit);
    return bytes;
}

std::string PropertySetWriter::FileTime(std::uint64_t value)
{
    return U32(64) + U64(value);
}

std::string PropertySetWriter::CodePage(std::uint16_t codePage)
{
    // Values above 32767 turn negative here, but I2 casts them back to the same 16 bits.
    return I2(static_cast<std::int16_t>(codePage));
}

std::string PropertySetWriter::Dictionary(const std::vector<std::pair<std::uint32_t, std::string>>& names)
{
    // Has no leading type number, unlike the other values. Each name's length includes its
    // terminator, so "project" is stored with 8.
    std::string bytes = U32(static_cast<std::uint32_t>(names.size()));
    for (const auto& [id, name] : names)
        bytes += U32(id) + U32(static_cast<std::uint32_t>(name.size() + 1)) + name + std::string(1, '\0');
    return bytes;
}

std::string PropertySetWriter::Build(const std::vector<Section>& sections, std::uint32_t sectionCount)
{
    // A nonzero sectionCount replaces the real number, so a test can claim more or fewer sections
    // than follow. The header is 28 bytes long and each list item 20, which puts a single section
    // at offset 48.
    std::string header = U16(0xFFFE) + U16(0) + U32(0x00020006) + std::string(16, '\0') +
                         U32(sectionCount != 0 ? sectionCount : static_cast<std::uint32_t>(sections.size()));
    std::string list;
    std::string body;
    const std::size_t start = header.size() + 20 * sections.size();
    for (const Section& section : sections) {
        std::string table;
        std::string values;
        const std::size_t tableSize = 8 + 8 * section.properties.size();
        for (const Property& property : section.properties) {
            // Value offsets count from the start of the section. With two properties the table
            // takes 24 bytes; if the first value is LpStr("Title"), its 13 bytes are padded to 16
            // and the second starts at 40.
            table += U32(property.id) + U32(static_cast<std::uint32_t>(tableSize + values.size()));
            values += property.value;
            values.resize((values.size() + 3) & ~std::size_t(3), '\0');
        }
        std::string bytes = U32(static_cast<std::uint32_t>(tableSize + values.size())) +
                            U32(static_cast<std::uint32_t>(section.properties.size())) + table + values;
        // Section offsets, in contrast, count from the start of the stream.
        list += section.formatId + U32(static_cast<std::uint32_t>(start + body.size()));
        body += bytes;
    }
    return header + list + body;
}

std::string ReadTestDocument(const std::string& path)
{
    if (path.ends_with(".gz")) {
        gzFile file = gzopen(path.c_str(), "rb");
        if (file == nullptr)
            throw std::runtime_error("cannot open " + path);
        std::string bytes;
        char block[65536];
        int count;
        // gzread returns 0 at the end of the data and a negative number on an error; both end the
        // loop.
        while ((count = gzread(file, block, sizeof block)) > 0)
            bytes.append(block, static_cast<std::size_t>(count));
        gzclose(file);
        return bytes;
    }
    // Binary mode keeps line-end bytes unchanged on platforms that would translate them.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

} // namespace VorskFile::Testing
