// Bit vectors. Whole-vector work goes through memcpy, memset and bytewise
// loops the compiler widens; only ragged heads and tails go bit by bit.

#include <VorskCore/VorskBitVector.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace Vorsk {

// ---- Proxy and iterators ------------------------------------------------------------

const BitVectorValue& BitVectorValue::operator=(bool value) const
{
    m_Vector->set(m_Position, value);
    return *this;
}

BitVectorValue::operator bool() const
{
    return m_Vector->at(m_Position);
}

bool BitVectorConstIterator::operator*() const
{
    return m_Vector->at(m_Position);
}

BitVectorIterator operator+(BitVectorIterator iterator, std::uint32_t count)
{
    return iterator += count;
}

BitVectorConstIterator operator+(BitVectorConstIterator iterator, std::uint32_t count)
{
    return iterator += count;
}

std::int32_t operator-(const BitVectorIterator& a, const BitVectorIterator& b)
{
    return static_cast<std::int32_t>(a.Pos() - b.Pos());
}

std::int32_t operator-(const BitVectorConstIterator& a, const BitVectorConstIterator& b)
{
    return static_cast<std::int32_t>(a.Pos() - b.Pos());
}

// ---- Construction ----------------------------------------------------------------------

BitVector::BitVector(std::uint32_t count, bool value) : m_BitSize(count), m_ByteCapacity(BytesFor(count))
{
    if (m_ByteCapacity != 0) {
        m_Buffer.reset(new std::uint8_t[m_ByteCapacity]);
        std::memset(m_Buffer.get(), value ? 0xFF : 0x00, m_ByteCapacity);
    }
}

BitVector::BitVector(const std::uint8_t* bytes, std::uint32_t count)
    : m_BitSize(count), m_ByteCapacity(BytesFor(count))
{
    if (m_ByteCapacity != 0) {
        m_Buffer.reset(new std::uint8_t[m_ByteCapacity]);
        std::memcpy(m_Buffer.get(), bytes, m_ByteCapacity);
    }
}

BitVector::BitVector(const_iterator first, const_iterator last)
    : m_BitSize(last.Pos() - first.Pos()), m_ByteCapacity(BytesFor(m_BitSize))
{
    if (m_ByteCapacity == 0)
        return;
    m_Buffer.reset(new std::uint8_t[m_ByteCapacity]);
    const std::uint8_t* source = first.m_Vector->getPtr();
    const std::uint32_t sourceBytes = first.m_Vector->sizeInBytes();
    const std::uint32_t shift = first.BitPos();
    std::uint32_t byte = first.Pos() / 8;
    // Each new byte is the 8 bits from the shifted position: the low part
    // of one source byte and the high part of the next. The next byte is
    // read only when it is in use: the bits it gives below the new size are.
    for (std::uint32_t i = 0; i < m_ByteCapacity; ++i, ++byte) {
        unsigned bits = static_cast<unsigned>(source[byte]) << shift;
        if (shift != 0 && byte + 1 < sourceBytes)
            bits |= source[byte + 1] >> (8 - shift);
        m_Buffer[i] = static_cast<std::uint8_t>(bits);
    }
}

BitVector::BitVector(const BitVector& other) : m_BitSize(other.m_BitSize), m_ByteCapacity(other.m_ByteCapacity)
{
    if (m_ByteCapacity != 0) {
        m_Buffer.reset(new std::uint8_t[m_ByteCapacity]);
        std::memcpy(m_Buffer.get(), other.m_Buffer.get(), m_ByteCapacity);
    }
}

BitVector::BitVector(BitVector&& other) noexcept
    : m_Buffer(std::move(other.m_Buffer)), m_BitSize(std::exchange(other.m_BitSize, 0)),
      m_ByteCapacity(std::exchange(other.m_ByteCapacity, 0))
{
}

BitVector& BitVector::operator=(const BitVector& other)
{
    if (this == &other)
        return *this;
    if (other.m_ByteCapacity != 0) {
        if (m_ByteCapacity < other.m_ByteCapacity) {
            m_Buffer.reset(new std::uint8_t[other.m_ByteCapacity]);
            m_ByteCapacity = other.m_ByteCapacity;
        }
        std::memcpy(m_Buffer.get(), other.m_Buffer.get(), other.m_ByteCapacity);
    }
    m_BitSize = other.m_BitSize;
    return *this;
}

BitVector& BitVector::operator=(BitVector&& other) noexcept
{
    if (this != &other) {
        m_Buffer = std::move(other.m_Buffer);
        m_BitSize = std::exchange(other.m_BitSize, 0);
        m_ByteCapacity = std::exchange(other.m_ByteCapacity, 0);
    }
    return *this;
}

BitVector::~BitVector() = default;

// ---- Size and capacity -----------------------------------------------------------------

void BitVector::reallocate(std::uint32_t bytes)
{
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bytes]);
    const std::uint32_t kept = std::min(m_ByteCapacity, bytes);
    if (kept != 0)
        std::memcpy(buffer.get(), m_Buffer.get(), kept);
    m_Buffer = std::move(buffer);
    m_ByteCapacity = bytes;
}

void BitVector::fill(std::uint64_t first, std::uint64_t last, bool value)
{
    if (first >= last)
        return;
    const std::uint64_t headEnd = std::min(last, (first + 7) & ~std::uint64_t(7));
    for (; first < headEnd; ++first)
        set(static_cast<std::uint32_t>(first), value);
    const std::uint64_t wholeEnd = last & ~std::uint64_t(7);
    if (first < wholeEnd) {
        std::memset(m_Buffer.get() + first / 8, value ? 0xFF : 0x00, static_cast<std::size_t>((wholeEnd - first) / 8));
        first = wholeEnd;
    }
    for (; first < last; ++first)
        set(static_cast<std::uint32_t>(first), value);
}

void BitVector::reserve(std::uint32_t count)
{
    const std::uint32_t bytes = BytesFor(count);
    if (bytes <= m_ByteCapacity)
        return;
    reallocate(bytes);
    clearFrom(m_BitSize);
}

void BitVector::resize(std::uint32_t count, bool value)
{
    if (count <= m_BitSize) {
        m_BitSize = count;
        return;
    }
    const std::uint32_t bytes = BytesFor(count);
    if (bytes > m_ByteCapacity)
        reallocate(bytes);
    fill(m_BitSize, std::uint64_t(bytes) * 8, value);
    m_BitSize = count;
}

void BitVector::push_back(bool value)
{
    if (m_BitSize == UINT32_MAX)
        throw std::length_error("BitVector: 2^32 - 1 bits");
    ++m_BitSize;
    if (m_BitSize / 8 + 1 > m_ByteCapacity) {
        std::uint32_t bytes;
        if (m_ByteCapacity == 0)
            bytes = 1024;
        else if (m_ByteCapacity < DOUBLING_LIMIT)
            bytes = m_ByteCapacity * 2;
        else
            // Large vectors grow by half: the copies stay linear overall
            // without doubling hundreds of megabytes at once.
            bytes = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t(m_ByteCapacity) + m_ByteCapacity / 2, MAX_BYTES));
        // The last bit needs m_BitSize / 8 + 1 bytes, except at 2^32 - 1
        // bits, which fit MAX_BYTES exactly.
        if (bytes > m_ByteCapacity) {
            reallocate(bytes);
            clearFrom(m_BitSize);
        }
    }
    set(m_BitSize - 1, value);
}

void BitVector::clear()
{
    m_Buffer.reset();
    m_BitSize = 0;
    m_ByteCapacity = 0;
}

// ---- Comparison and logic ------------------------------------------------------------------

bool BitVector::operator==(const BitVector& other) const
{
    if (m_BitSize != other.m_BitSize)
        return false;
    const std::uint32_t whole = m_BitSize / 8;
    if (whole != 0 && std::memcmp(m_Buffer.get(), other.m_Buffer.get(), whole) != 0)
        return false;
    const std::uint32_t rest = m_BitSize % 8;
    if (rest == 0)
        return true;
    const auto used = static_cast<std::uint8_t>(0xFF00U >> rest);
    return ((m_Buffer[whole] ^ other.m_Buffer[whole]) & used) == 0;
}

namespace {

// Combines eight bytes at a time, then the bytes left: the compiler does not
// widen byte loops at the libraries' optimisation level, and these loops
// are the main cost of combining large document sets.
template <class Combine>
void CombineBytes(std::uint8_t* bytes, const std::uint8_t* source, std::uint32_t count, Combine combine)
{
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t mine = 0;
        std::uint64_t theirs = 0;
        std::memcpy(&mine, bytes + i, 8);
        std::memcpy(&theirs, source + i, 8);
        mine = combine(mine, theirs);
        std::memcpy(bytes + i, &mine, 8);
    }
    for (; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(combine(bytes[i], source[i]));
}

} // namespace

BitVector& BitVector::operator&=(const BitVector& other)
{
    const std::uint32_t mine = sizeInBytes();
    const std::uint32_t theirs = other.sizeInBytes();
    if (theirs > mine) {
        if (m_ByteCapacity < theirs)
            reallocate(theirs);
        fill(m_BitSize, std::uint64_t(theirs) * 8, false);
        m_BitSize = other.m_BitSize;
    }
    const std::uint32_t common = std::min(mine, theirs);
    std::uint8_t* bytes = m_Buffer.get();
    CombineBytes(bytes, other.m_Buffer.get(), common, [](auto a, auto b) { return a & b; });
    if (mine > common)
        std::memset(bytes + common, 0, mine - common);
    return *this;
}

BitVector& BitVector::operator|=(const BitVector& other)
{
    const std::uint32_t mine = sizeInBytes();
    const std::uint32_t theirs = other.sizeInBytes();
    if (other.m_BitSize > m_BitSize) {
        if (m_ByteCapacity < theirs)
            reallocate(theirs);
        fill(m_BitSize, std::uint64_t(theirs) * 8, false);
        m_BitSize = other.m_BitSize;
    }
    const std::uint32_t common = std::min(mine, theirs);
    CombineBytes(m_Buffer.get(), other.m_Buffer.get(), common,
                 [](auto a, auto b) { return a | b; });
    if (theirs > mine)
        std::memcpy(m_Buffer.get() + mine, other.m_Buffer.get() + mine, theirs - mine);
    return *this;
}

BitVector& BitVector::operator^=(const BitVector& other)
{
    const std::uint32_t mine = sizeInBytes();
    const std::uint32_t theirs = other.sizeInBytes();
    if (other.m_BitSize > m_BitSize) {
        if (m_ByteCapacity < theirs)
            reallocate(theirs);
        fill(m_BitSize, std::uint64_t(theirs) * 8, false);
        m_BitSize = other.m_BitSize;
    }
    const std::uint32_t common = std::min(mine, theirs);
    CombineBytes(m_Buffer.get(), other.m_Buffer.get(), common,
                 [](auto a, auto b) { return a ^ b; });
    if (theirs > mine)
        std::memcpy(m_Buffer.get() + mine, other.m_Buffer.get() + mine, theirs - mine);
    return *this;
}

void BitVector::invert()
{
    std::uint8_t* bytes = m_Buffer.get();
    const std::uint32_t count = sizeInBytes();
    CombineBytes(bytes, bytes, count, [](auto a, auto) { return ~a; });
}

// ---- Search and ranges ----------------------------------------------------------------------

std::uint32_t BitVector::count() const
{
    const std::uint8_t* bytes = m_Buffer.get();
    const std::uint32_t whole = m_BitSize / 8;
    std::uint32_t total = 0;
    std::uint32_t at = 0;
    // Eight bytes a step; the byte order within a word does not change a
    // count.
    for (; at + 8 <= whole; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        total += static_cast<std::uint32_t>(std::popcount(word));
    }
    for (; at < whole; ++at)
        total += static_cast<std::uint32_t>(std::popcount(bytes[at]));
    // The bits of the last byte below the size are its high ones.
    if (const std::uint32_t rest = m_BitSize % 8; rest != 0)
        total += static_cast<std::uint32_t>(
            std::popcount(static_cast<std::uint8_t>(bytes[whole] & (0xFF00U >> rest))));
    return total;
}

namespace {

// The first set bit of `bytes` in [first, last), or last.
std::uint32_t FirstSetBit(const std::uint8_t* bytes, std::uint32_t first, std::uint32_t last)
{
    std::uint32_t position = first;
    // Bit by bit up to a byte boundary, then skip zero bytes whole.
    while (position < last && (position & 7) != 0) {
        if (bytes[position >> 3] & (0x80U >> (position & 7)))
            return position;
        ++position;
    }
    while (position + 8 <= last && bytes[position >> 3] == 0)
        position += 8;
    for (; position < last; ++position)
        if (bytes[position >> 3] & (0x80U >> (position & 7)))
            return position;
    return last;
}

} // namespace

BitVector::iterator BitVector::findFirstSetBit(iterator first, iterator last) const
{
    if (first.m_Vector == nullptr || !(first < last))
        return last;
    return iterator(first.m_Vector, FirstSetBit(first.m_Vector->getPtr(), first.Pos(), last.Pos()));
}

BitVector::const_iterator BitVector::findFirstSetBit(const_iterator first, const_iterator last) const
{
    if (first.m_Vector == nullptr || !(first < last))
        return last;
    return const_iterator(first.m_Vector, FirstSetBit(first.m_Vector->getPtr(), first.Pos(), last.Pos()));
}

void BitVector::setBits(std::uint32_t first, std::uint32_t last, bool value, bool wholeTail)
{
    if (first >= last)
        return;
    // With the whole tail the range is simply [first, last); without it,
    // a range that ends inside a byte it does not start in stops at that
    // byte's start.
    std::uint64_t end = last;
    if (!wholeTail && first / 8 != last / 8)
        end = std::uint64_t(last / 8) * 8;
    else if (!wholeTail)
        end = std::min<std::uint64_t>(last, (std::uint64_t(first) + 7) & ~std::uint64_t(7));
    fill(first, end, value);
}

void BitVector::setBits(const FastVector<std::uint32_t>& positions, bool value)
{
    if (positions.empty())
        return;
    // The largest position rather than the last: a list out of order then
    // still cannot reach past the buffer.
    const std::uint32_t largest = *std::max_element(positions.begin(), positions.end());
    if (largest >= m_BitSize) {
        if (largest == UINT32_MAX)
            throw std::length_error("BitVector: 2^32 - 1 bits");
        resize(largest + 1, false);
    }
    for (const std::uint32_t position : positions)
        set(position, value);
}

} // namespace Vorsk
