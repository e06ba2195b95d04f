#include <VorskCompression/VorskLZW.h>

#include <VorskCompression/VorskCompressionExceptions.h>

#include <bit>
#include <cstring>

namespace VorskCompression {

// The compression dictionary: (prefix code, byte) to code, an open-address
// hash table with linear probing, twice as large as the code table so that
// probes stay short. Emptied at every table reset.
class LZW::Dictionary {
public:
    explicit Dictionary(std::uint32_t tableSize)
        : m_Mask(tableSize * 2 - 1), m_Shift(32 - std::countr_zero(tableSize * 2)),
          m_Entries(std::make_unique<Entry[]>(tableSize * 2))
    {
    }

    void Clear() { std::memset(m_Entries.get(), 0, (m_Mask + 1) * sizeof(Entry)); }

    // The code of (prefix, byte), or END_CODE when the pair is absent.
    std::uint16_t Find(std::uint16_t prefix, std::uint8_t byte) const
    {
        const std::uint32_t key = Key(prefix, byte);
        for (std::uint32_t slot = Slot(key);; slot = (slot + 1) & m_Mask) {
            const Entry& entry = m_Entries[slot];
            if (entry.m_Key == key)
                return entry.m_Code;
            if (entry.m_Key == 0)
                return END_CODE;
        }
    }

    void Add(std::uint16_t prefix, std::uint8_t byte, std::uint16_t code)
    {
        const std::uint32_t key = Key(prefix, byte);
        std::uint32_t slot = Slot(key);
        while (m_Entries[slot].m_Key != 0)
            slot = (slot + 1) & m_Mask;
        m_Entries[slot] = Entry{key, code};
    }

private:
    struct Entry {
        std::uint32_t m_Key; // prefix << 8 | byte, plus 1 so that 0 marks a free slot
        std::uint16_t m_Code;
    };

    static std::uint32_t Key(std::uint16_t prefix, std::uint8_t byte)
    {
        return ((static_cast<std::uint32_t>(prefix) << 8) | byte) + 1;
    }
    std::uint32_t Slot(std::uint32_t key) const { return (key * 2654435761u) >> m_Shift; }

    std::uint32_t m_Mask;
    int m_Shift;
    std::unique_ptr<Entry[]> m_Entries;
};

namespace {

std::uint32_t CheckedTableSize(std::uint32_t tableSize)
{
    // Only a power of two lets the widths of encoder and decoder agree.
    if (tableSize < LZW::TABLE_SIZE_4K || tableSize > LZW::TABLE_SIZE_64K || !std::has_single_bit(tableSize))
        throw CompressionInvalidTableSizeException();
    return tableSize;
}

} // namespace

LZW::LZW(TableSize tableSize) : BaseCompression(BUFFER_SIZE_16K), m_TableSize(CheckedTableSize(tableSize))
{
    ResetDecoderState();
}

LZW::LZW(std::istream& input, std::ostream& output, TableSize tableSize)
    : BaseCompression(input, output, BUFFER_SIZE_16K), m_TableSize(CheckedTableSize(tableSize))
{
    ResetDecoderState();
}

LZW::LZW(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output, TableSize tableSize)
    : BaseCompression(input, output, BUFFER_SIZE_16K), m_TableSize(CheckedTableSize(tableSize))
{
    ResetDecoderState();
}

LZW::~LZW() = default;

// ---- Compression ------------------------------------------------------------

void LZW::ResetCompressionTable()
{
    if (m_Dictionary == nullptr)
        m_Dictionary = std::make_unique<Dictionary>(m_TableSize);
    else
        m_Dictionary->Clear();
    m_CompressWidth = 9;
    m_CompressThreshold = 512;
    m_CompressNextCode = FIRST_CODE;
}

void LZW::AddCompressionCode(std::uint16_t prefix, std::uint8_t byte)
{
    m_Dictionary->Add(prefix, byte, static_cast<std::uint16_t>(m_CompressNextCode));
    if (++m_CompressNextCode == m_CompressThreshold) {
        ++m_CompressWidth;
        m_CompressThreshold = 1u << m_CompressWidth;
    }
}

void LZW::WriteCompressionCode(BuffersInfo& buffers, std::uint16_t code)
{
    m_OutBits = (m_OutBits << m_CompressWidth) | code;
    m_OutBitCount += m_CompressWidth;
    while (m_OutBitCount >= 8) {
        m_OutBitCount -= 8;
        PutCaracter(buffers, static_cast<std::uint8_t>(m_OutBits >> m_OutBitCount));
    }
    m_OutBits &= (1u << m_OutBitCount) - 1;
}

void LZW::vResetCompress(BuffersInfo&)
{
    ResetCompressionTable();
    m_OutBits = 0;
    m_OutBitCount = 0;
}

void LZW::vCompressInit(BuffersInfo& buffers)
{
    vResetCompress(buffers);
    std::uint8_t byte;
    if (!GetCaracter(buffers, byte))
        throw CompressionEmptyInputStreamException();
    m_CurrentString = byte;
}

void LZW::vCompress(BuffersInfo& buffers)
{
    // A step writes at most two codes (a string and a clear code) of at
    // most 16 bits each after at most 7 pending bits: 5 bytes.
    std::uint8_t byte;
    while (OutputRemaining(buffers) > 10 && GetCaracter(buffers, byte)) {
        const std::uint16_t code = m_Dictionary->Find(m_CurrentString, byte);
        if (code != END_CODE) {
            m_CurrentString = code;
            continue;
        }
        WriteCompressionCode(buffers, m_CurrentString);
        AddCompressionCode(m_CurrentString, byte);
        m_CurrentString = byte;
        if (m_CompressNextCode == m_HighestCode) {
            WriteCompressionCode(buffers, CLEAR_CODE);
            ResetCompressionTable();
        }
    }
}

bool LZW::vCompressEnd(BuffersInfo& buffers)
{
    if (OutputRemaining(buffers) < 5)
        return false;
    WriteCompressionCode(buffers, m_CurrentString);
    // The decoder enters a string for the code just written before it
    // reads the end code, and may widen its codes for it: the end code
    // must be written in the width the decoder then expects.
    if (m_CompressNextCode + 1 == m_CompressThreshold)
        ++m_CompressWidth;
    WriteCompressionCode(buffers, END_CODE);
    if (m_OutBitCount != 0) {
        PutCaracter(buffers, static_cast<std::uint8_t>(m_OutBits << (8 - m_OutBitCount)));
        m_OutBits = 0;
        m_OutBitCount = 0;
    }
    return true;
}

// ---- Decompression ------------------------------------------------------------

void LZW::ResetDecoderState()
{
    m_HighestCode = static_cast<std::uint16_t>(m_TableSize - 1);
    m_MaximumWidth = static_cast<std::uint16_t>(std::countr_zero(m_TableSize));
    if (m_Stack == nullptr) {
        m_Stack = std::make_unique<std::uint8_t[]>(m_TableSize);
        m_Prefix = std::make_unique<std::uint16_t[]>(m_TableSize);
        m_Suffix = std::make_unique<std::uint8_t[]>(m_TableSize);
    }
    m_StackTop = m_TableSize;
    m_InBits = 0;
    m_InBitCount = 0;
    m_ResetPending = true;
    m_TableReady = false;
    m_Ended = false;
    m_PreviousCode = 0;
    m_FirstByte = 0;
}

bool LZW::ReadCompressionCode(BuffersInfo& buffers, std::uint16_t& code)
{
    std::uint8_t byte;
    while (m_InBitCount < m_Width) {
        if (!GetCaracter(buffers, byte))
            return false;
        m_InBits = (m_InBits << 8) | byte;
        m_InBitCount += 8;
    }
    m_InBitCount -= m_Width;
    code = static_cast<std::uint16_t>((m_InBits >> m_InBitCount) & ((1u << m_Width) - 1));
    m_InBits &= (1u << m_InBitCount) - 1;
    return true;
}

bool LZW::ResetDecompressionTable(BuffersInfo& buffers)
{
    if (!m_TableReady) {
        // Bits already gathered simply make up the start of the next 9-bit code.
        m_Width = 9;
        m_Threshold = 511;
        m_NextCode = FIRST_CODE;
        m_TableReady = true;
    }
    std::uint16_t code;
    do {
        if (!ReadCompressionCode(buffers, code))
            return false;
    } while (code == CLEAR_CODE);
    if (code > END_CODE)
        throw CompressionCorruptedStreamException();
    if (code == END_CODE) {
        m_Ended = true;
    } else {
        m_Stack[--m_StackTop] = static_cast<std::uint8_t>(code);
        m_FirstByte = static_cast<std::uint8_t>(code);
    }
    m_PreviousCode = code;
    m_ResetPending = false;
    m_TableReady = false;
    return true;
}

bool LZW::FlushStack(BuffersInfo& buffers)
{
    const std::uint32_t pending = m_TableSize - m_StackTop;
    if (pending == 0)
        return true;
    const std::uint32_t count = pending < OutputRemaining(buffers) ? pending : OutputRemaining(buffers);
    std::memcpy(buffers.m_OutputData.get() + buffers.m_OutputLength, m_Stack.get() + m_StackTop, count);
    buffers.m_OutputLength += count;
    m_StackTop += count;
    return m_StackTop == m_TableSize;
}

void LZW::vResetDecompress(BuffersInfo&)
{
    ResetDecoderState();
}

void LZW::vDecompressInit(BuffersInfo& buffers)
{
    ResetDecoderState();
    if (!ResetDecompressionTable(buffers))
        throw CompressionEmptyInputStreamException();
}

bool LZW::vDecompress(BuffersInfo& buffers)
{
    for (;;) {
        if (!FlushStack(buffers) || OutputRemaining(buffers) == 0)
            return false;
        if (m_Ended)
            return true;
        if (m_ResetPending) {
            if (!ResetDecompressionTable(buffers))
                return false;
            continue;
        }

        std::uint16_t code;
        if (!ReadCompressionCode(buffers, code))
            return false;
        if (code == END_CODE) {
            m_Ended = true;
            return true;
        }
        if (code == CLEAR_CODE) {
            m_ResetPending = true;
            continue;
        }
        // A code may name at most the entry about to be made; the table
        // must not be full without a clear code.
        if (code > m_NextCode || m_NextCode > m_Threshold)
            throw CompressionCorruptedStreamException();

        // Push the string with its last byte at the bottom of the stack.
        // Every entry's prefix is a smaller code, so the walk ends.
        std::uint32_t top = m_TableSize;
        std::uint32_t walk = code;
        if (code == m_NextCode) {
            // Not in the table yet: the previous string plus its own first byte.
            m_Stack[--top] = m_FirstByte;
            walk = m_PreviousCode;
        }
        while (walk >= FIRST_CODE) {
            if (top == 0)
                throw CompressionCorruptedStreamException();
            m_Stack[--top] = m_Suffix[walk];
            walk = m_Prefix[walk];
        }
        if (top == 0 || walk > 0xFF)
            throw CompressionCorruptedStreamException();
        m_Stack[--top] = static_cast<std::uint8_t>(walk);
        m_StackTop = top;
        m_FirstByte = m_Stack[top];

        m_Prefix[m_NextCode] = m_PreviousCode;
        m_Suffix[m_NextCode] = m_FirstByte;
        if (++m_NextCode == m_Threshold && m_Width < m_MaximumWidth) {
            ++m_Width;
            m_Threshold = (1u << m_Width) - 1;
        }
        m_PreviousCode = code;
    }
}

bool LZW::vDecompressEnd(BuffersInfo& buffers)
{
    if (!FlushStack(buffers))
        return false;
    if (!m_Ended)
        throw CompressionCorruptedStreamException();
    return true;
}

} // namespace VorskCompression
