#pragma once
// BitVector: a growable array of bits stored eight to a byte.
//
// Bit i lives in byte i / 8 under the mask 0x80 >> (i % 8): bit 0 is the
// most significant bit of the first byte, the order in which bit strings
// are encoded on the wire, so the storage can be read and written directly
// as sizeInBytes() bytes. The bits beyond size() in the last byte in use,
// and the bytes beyond it up to the capacity, have no defined value unless
// an operation below sets them; operator== ignores them.
//
// Positions are not range-checked: the caller keeps them below the size.
// A bit vector is used by one thread at a time.

#include <cstdint>
#include <memory>

namespace Vorsk {

class BitVector {
public:
    // No storage, size 0.
    BitVector() noexcept = default;
    // `count` bits, with every byte of the storage (the bits beyond `count`
    // in the last byte included) 0xFF for true, 0x00 for false.
    BitVector(std::uint32_t count, bool value);
    // `count` bits copied from the first ceil(count / 8) bytes at `bytes`.
    BitVector(const std::uint8_t* bytes, std::uint32_t count);
    BitVector(const BitVector& other);
    BitVector& operator=(const BitVector& other);
    ~BitVector();

    std::uint32_t size() const noexcept { return m_BitSize; }
    std::uint32_t sizeInBytes() const noexcept { return BytesFor(m_BitSize); }
    std::uint32_t capacity() const noexcept { return m_ByteCapacity * 8; }
    std::uint32_t capacityInBytes() const noexcept { return m_ByteCapacity; }
    bool empty() const noexcept { return m_BitSize == 0; }

    bool at(std::uint32_t position) const noexcept { return (m_Buffer[position / 8] & Mask(position)) != 0; }
    bool operator[](std::uint32_t position) const noexcept { return at(position); }
    void set(std::uint32_t position, bool value) noexcept
    {
        if (value)
            m_Buffer[position / 8] |= Mask(position);
        else
            m_Buffer[position / 8] &= static_cast<std::uint8_t>(~Mask(position));
    }

    // Shrinking only lowers the size. Growing makes room for exactly
    // ceil(count / 8) bytes when the capacity is smaller and sets the new
    // bits, up to the end of their last byte, to `value`.
    void resize(std::uint32_t count, bool value);
    // Frees the storage: size and capacity 0.
    void clear() noexcept;

    // The storage: sizeInBytes() bytes in use; null when there is none.
    std::uint8_t* getPtr() noexcept { return m_Buffer.get(); }
    const std::uint8_t* getPtr() const noexcept { return m_Buffer.get(); }

    // Equal sizes and equal bits below the size.
    bool operator==(const BitVector& other) const noexcept;
    bool operator!=(const BitVector& other) const noexcept { return !(*this == other); }

private:
    static constexpr std::uint32_t BytesFor(std::uint32_t bits) noexcept { return bits / 8 + (bits % 8 != 0); }
    static constexpr std::uint8_t Mask(std::uint32_t position) noexcept
    {
        return static_cast<std::uint8_t>(0x80u >> (position % 8));
    }

    // A new storage of `bytes` bytes that keeps the first min(capacity,
    // bytes) bytes of the old one.
    void reallocate(std::uint32_t bytes);

    std::unique_ptr<std::uint8_t[]> m_Buffer;
    std::uint32_t m_BitSize = 0;
    std::uint32_t m_ByteCapacity = 0;
};

} // namespace Vorsk
