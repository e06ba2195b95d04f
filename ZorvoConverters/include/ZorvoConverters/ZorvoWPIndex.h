#pragma once
// The prefix index of a WordPerfect document: the list of its packets
// (document summary, general text, fonts...), each with its type, length
// and offset from the start of the file. All values little-endian.
//
// 5.x: a chain of index blocks from offset 16. Each block is a 10-byte head
// (type 0xFFFB, entries in the block with the head included, block size,
// offset of the next block or 0 for the last) and count - 1 packet entries
// of 10 bytes (type u16, length u32, offset u32). When the bytes at the
// next-block offset do not start a block, the next block is read at the
// largest packet end of the current block instead. The walk always ends: a
// block position already visited, or more index bytes than the file holds,
// ends it with the entries read.
//
// 6.x: a 14-byte index header (2, 0, entry count u16, ten bytes not used)
// followed by entries of 14 bytes (flags u8, type u8, two u16 not used,
// length u32, offset u32).
//
// Reading throws CorruptedDocumentException for a block or header that does
// not start as above, and the buffer's own exceptions
// (BinaryStreamGetEOFException, SeekOutOfRangeException) for reads and
// seeks past the end. Nothing is reserved from a count the file gives.

#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <vector>

namespace ZorvoConvertersNS {

// An index entry: its packet type.
class ZORVOCONVERTERS_EXPORT WPIndex : public Vorsk::RefCounted {
public:
    explicit WPIndex(std::uint16_t type = 0) : m_Type(type) {}
    ~WPIndex() override;

    std::uint16_t Type() const { return m_Type; }

protected:
    std::uint16_t m_Type;
};

// The head of a 5.x index block.
class ZORVOCONVERTERS_EXPORT WP5SpecialIndex : public WPIndex {
public:
    static constexpr std::uint16_t BLOCK_TYPE = 0xFFFB;
    static constexpr std::uint32_t SIZE = 10;

    ~WP5SpecialIndex() override;

    // Entries of the block, the head included.
    std::uint16_t Count() const { return m_Count; }
    std::uint16_t BlockSize() const { return m_BlockSize; }
    // 0 for the last block.
    std::uint32_t NextBlock() const { return m_NextBlock; }

    // Reads the 10 bytes of a head (the type is not checked here).
    void Read(Vorsk::BinaryStream& stream);

private:
    std::uint16_t m_Count = 0;
    std::uint16_t m_BlockSize = 0;
    std::uint32_t m_NextBlock = 0;
};

// A packet entry: the packet's length and offset from the start of the
// file. The 5.x entry as it stands; the 6.x entry adds to it.
class ZORVOCONVERTERS_EXPORT WP5GeneralIndex : public WPIndex {
public:
    static constexpr std::uint32_t SIZE = 10;

    WP5GeneralIndex() = default;
    WP5GeneralIndex(std::uint16_t type, std::uint32_t length, std::uint32_t offset)
        : WPIndex(type), m_Length(length), m_Offset(offset)
    {
    }
    ~WP5GeneralIndex() override;

    std::uint32_t Length() const { return m_Length; }
    std::uint32_t Offset() const { return m_Offset; }
    // Offset + length, in 64 bits so that it never wraps.
    std::uint64_t End() const { return std::uint64_t{m_Offset} + m_Length; }

    // Reads the 10 bytes of a 5.x entry.
    void Read(Vorsk::BinaryStream& stream);

protected:
    std::uint32_t m_Length = 0;
    std::uint32_t m_Offset = 0;
};

// A 6.x packet entry.
class ZORVOCONVERTERS_EXPORT WP6Index : public WP5GeneralIndex {
public:
    static constexpr std::uint32_t SIZE = 14;

    ~WP6Index() override;

    std::uint8_t Flags() const { return m_Flags; }

    // Reads the 14 bytes of a 6.x entry.
    void Read(Vorsk::BinaryStream& stream);

private:
    std::uint8_t m_Flags = 0;
    std::uint16_t m_UseCount = 0;
    std::uint16_t m_HideCount = 0;
};

// The packet entries of a document, in file order.
class ZORVOCONVERTERS_EXPORT WPIndexArea : public Vorsk::RefCounted {
public:
    using IndexList = std::vector<Vorsk::SmartPtr<WP5GeneralIndex>>;

    ~WPIndexArea() override;

    const IndexList& Indexes() const { return m_Indexes; }
    // The entries of packet type `type`, in list order.
    IndexList GetIndexes(std::uint16_t type) const;

protected:
    WPIndexArea() = default;

    IndexList m_Indexes;
};

class ZORVOCONVERTERS_EXPORT WP5IndexArea : public WPIndexArea {
public:
    // The packet type of the document summary.
    static constexpr std::uint16_t SUMMARY_PACKET = 1;

    WP5IndexArea() = default;
    ~WP5IndexArea() override;

    // Reads the block chain from the stream's read position.
    friend ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WP5IndexArea& area);
};

class ZORVOCONVERTERS_EXPORT WP6IndexArea : public WPIndexArea {
public:
    static constexpr std::uint16_t SUMMARY_PACKET = 0x12;
    static constexpr std::uint16_t GENERAL_TEXT_PACKET = 8;
    static constexpr std::uint32_t HEADER_SIZE = 14;

    WP6IndexArea() = default;
    ~WP6IndexArea() override;

    // Reads the index header and its entries from the stream's read position.
    friend ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WP6IndexArea& area);
};

ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WP5IndexArea& area);
ZORVOCONVERTERS_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WP6IndexArea& area);

} // namespace ZorvoConvertersNS
