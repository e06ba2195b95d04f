#pragma once
// BitVector: a growable array of bits stored eight to a byte.
//
// Bit i lives in byte i / 8 under the mask 0x80 >> (i % 8): bit 0 is the
// most significant bit of the first byte. The bytes are reachable through
// getPtr(), so decoders may set or clear bits in place (below capacity()).
// The bytes in use are the first sizeInBytes(); the bits past size() in the
// last byte and the bytes past it up to the capacity have no defined value
// unless an operation below sets them. operator== ignores them; the logic
// operators and invert() work on whole bytes.
//
// Positions are not range-checked: at, operator[], set, front, back,
// pop_back and setBits below the capacity are the caller's duty. A bit
// vector is used by one thread at a time.

#include <VorskCore/VorskCoreExport.h>

#include <VorskBase/VorskVector.h>

#include <cstdint>
#include <memory>

namespace Vorsk {

class BitVector;
class BitVectorIterator;

// A writable reference to one bit, handed out by the writable iterator.
class VORSKCORE_EXPORT BitVectorValue {
public:
    BitVectorValue(const BitVectorValue&) = default;
    const BitVectorValue& operator=(bool value) const;
    // Assigns the bit the other proxy refers to, not the proxy.
    const BitVectorValue& operator=(const BitVectorValue& other) const { return *this = bool(other); }
    operator bool() const;

protected:
    friend class BitVectorIterator;
    BitVectorValue(std::uint32_t position, BitVector* vector) : m_Position(position), m_Vector(vector) {}

private:
    std::uint32_t m_Position;
    BitVector* m_Vector;
};

// Iterators compare, advance and subtract by position only.
class VORSKCORE_EXPORT BitVectorIterator {
public:
    BitVectorIterator() = default;

    BitVectorValue operator*() const { return BitVectorValue(m_Position, m_Vector); }
    BitVectorIterator& operator++()
    {
        ++m_Position;
        return *this;
    }
    BitVectorIterator operator++(int)
    {
        BitVectorIterator old = *this;
        ++m_Position;
        return old;
    }
    BitVectorIterator& operator+=(std::uint32_t count)
    {
        m_Position += count;
        return *this;
    }
    std::uint32_t Pos() const { return m_Position; }
    std::uint32_t BitPos() const { return m_Position % 8; }

    bool operator<(const BitVectorIterator& other) const { return m_Position < other.m_Position; }
    bool operator<=(const BitVectorIterator& other) const { return m_Position <= other.m_Position; }
    bool operator==(const BitVectorIterator& other) const { return m_Position == other.m_Position; }
    bool operator!=(const BitVectorIterator& other) const { return m_Position != other.m_Position; }

protected:
    friend class BitVector;
    friend class BitVectorConstIterator;
    BitVectorIterator(BitVector* vector, std::uint32_t position) : m_Position(position), m_Vector(vector) {}

private:
    std::uint32_t m_Position = 0;
    BitVector* m_Vector = nullptr;
};

class VORSKCORE_EXPORT BitVectorConstIterator {
public:
    BitVectorConstIterator() = default;
    BitVectorConstIterator(const BitVectorIterator& other) : m_Position(other.m_Position), m_Vector(other.m_Vector) {}

    bool operator*() const;
    BitVectorConstIterator& operator++()
    {
        ++m_Position;
        return *this;
    }
    BitVectorConstIterator operator++(int)
    {
        BitVectorConstIterator old = *this;
        ++m_Position;
        return old;
    }
    BitVectorConstIterator& operator+=(std::uint32_t count)
    {
        m_Position += count;
        return *this;
    }
    std::uint32_t Pos() const { return m_Position; }
    std::uint32_t BitPos() const { return m_Position % 8; }

    bool operator<(const BitVectorConstIterator& other) const { return m_Position < other.m_Position; }
    bool operator<=(const BitVectorConstIterator& other) const { return m_Position <= other.m_Position; }
    bool operator==(const BitVectorConstIterator& other) const { return m_Position == other.m_Position; }
    bool operator!=(const BitVectorConstIterator& other) const { return m_Position != other.m_Position; }

protected:
    friend class BitVector;
    BitVectorConstIterator(const BitVector* vector, std::uint32_t position) : m_Position(position), m_Vector(vector)
    {
    }

private:
    std::uint32_t m_Position = 0;
    const BitVector* m_Vector = nullptr;
};

VORSKCORE_EXPORT BitVectorIterator operator+(BitVectorIterator iterator, std::uint32_t count);
VORSKCORE_EXPORT BitVectorConstIterator operator+(BitVectorConstIterator iterator, std::uint32_t count);
VORSKCORE_EXPORT std::int32_t operator-(const BitVectorIterator& a, const BitVectorIterator& b);
VORSKCORE_EXPORT std::int32_t operator-(const BitVectorConstIterator& a, const BitVectorConstIterator& b);

class VORSKCORE_EXPORT BitVector {
public:
    using iterator = BitVectorIterator;
    using const_iterator = BitVectorConstIterator;

    BitVector() noexcept = default;
    // `count` bits; every byte of the buffer is 0xFF for true, 0x00 for false.
    BitVector(std::uint32_t count, bool value);
    // `count` bits copied from the first ceil(count / 8) bytes at `bytes`.
    BitVector(const std::uint8_t* bytes, std::uint32_t count);
    // The bits of the iterators' vector from first up to (not including) last.
    BitVector(const_iterator first, const_iterator last);
    // Copies the whole capacity.
    BitVector(const BitVector& other);
    BitVector(BitVector&& other) noexcept;
    // Copies the other's capacity bytes, growing the buffer only when it is
    // smaller; a source without buffer changes only the size.
    BitVector& operator=(const BitVector& other);
    BitVector& operator=(BitVector&& other) noexcept;
    ~BitVector();

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_BitSize); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_BitSize); }

    std::uint32_t size() const { return m_BitSize; }
    std::uint32_t sizeInBytes() const { return BytesFor(m_BitSize); }
    // In bits; 64-bit since the largest capacity holds 2^32 bits.
    std::uint64_t capacity() const { return std::uint64_t(m_ByteCapacity) * 8; }
    std::uint32_t capacityInBytes() const { return m_ByteCapacity; }
    bool empty() const { return m_BitSize == 0; }

    bool at(std::uint32_t position) const { return (m_Buffer[position >> 3] & Mask(position)) != 0; }
    bool operator[](std::uint32_t position) const { return at(position); }
    bool front() const { return at(0); }
    bool back() const { return at(m_BitSize - 1); }
    void set(std::uint32_t position, bool value)
    {
        if (value)
            m_Buffer[position >> 3] |= Mask(position);
        else
            m_Buffer[position >> 3] &= static_cast<std::uint8_t>(~Mask(position));
    }

    // Grows the buffer to exactly ceil(count / 8) bytes when it is smaller,
    // clearing the bits from the size to the new capacity; the size stays.
    void reserve(std::uint32_t count);
    // Shrinking only lowers the size. Growing sets the bits from the old
    // size to the end of the last byte in use to `value`, reallocating to
    // exactly the bytes needed when the capacity is short.
    void resize(std::uint32_t count, bool value = false);
    // Appends one bit; the capacity starts at 1024 bytes, doubles below
    // 512 KiB and grows by half beyond. std::length_error at 2^32 - 1 bits.
    void push_back(bool value);
    void pop_back() { --m_BitSize; }
    // Frees the buffer.
    void clear();

    std::uint8_t* getPtr() { return m_Buffer.get(); }
    const std::uint8_t* getPtr() const { return m_Buffer.get(); }

    // Same size and the same bits below it.
    bool operator==(const BitVector& other) const;
    bool operator!=(const BitVector& other) const { return !(*this == other); }

    // Bytewise logic over the bytes in use; the other's last byte takes
    // part whole. AND grows the size to the other's only when the other
    // uses more bytes, and clears this vector's bytes beyond the other's;
    // OR and XOR grow the size whenever the other is longer.
    BitVector& operator&=(const BitVector& other);
    BitVector& operator|=(const BitVector& other);
    BitVector& operator^=(const BitVector& other);
    // Inverts every byte in use, the last one whole.
    void invert();

    // The number of set bits below the size (the bits past it do not count).
    std::uint32_t count() const;

    // The first set bit in [first, last) of the iterators' vector, or last.
    iterator findFirstSetBit(iterator first, iterator last) const;
    const_iterator findFirstSetBit(const_iterator first, const_iterator last) const;

    // Sets the bits from first up to last to `value`. With `wholeTail`
    // false, the bits of the last byte of a range that does not start in it
    // are left alone: the range then ends at the last multiple of 8 below
    // last. The size and capacity do not change.
    void setBits(std::uint32_t first, std::uint32_t last, bool value, bool wholeTail);
    // Sets each listed bit to `value`, first growing the vector (new bits
    // cleared) to hold the largest position.
    void setBits(const FastVector<std::uint32_t>& positions, bool value);

private:
    static constexpr std::uint32_t DOUBLING_LIMIT = 0x80000;
    static constexpr std::uint32_t MAX_BYTES = 0x20000000; // 2^32 bits

    static std::uint32_t BytesFor(std::uint64_t bits) { return static_cast<std::uint32_t>((bits + 7) / 8); }
    static std::uint8_t Mask(std::uint32_t position) { return static_cast<std::uint8_t>(0x80U >> (position & 7)); }

    // A buffer of `bytes` bytes receiving the first min(capacity, bytes)
    // bytes of the current one.
    void reallocate(std::uint32_t bytes);
    // Sets bits [first, last) to `value`, 64-bit so that the end of the
    // largest capacity can be named.
    void fill(std::uint64_t first, std::uint64_t last, bool value);
    // Clears the bits from `first` to the end of the capacity.
    void clearFrom(std::uint32_t first) { fill(first, capacity(), false); }

    std::unique_ptr<std::uint8_t[]> m_Buffer;
    std::uint32_t m_BitSize = 0;
    std::uint32_t m_ByteCapacity = 0;
};

} // namespace Vorsk
