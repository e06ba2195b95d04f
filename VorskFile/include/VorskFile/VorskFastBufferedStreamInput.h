#pragma once
// A buffered reader of characters (UTF-16 code units for char16_t) over a
// binary stream buffer, for scanners that read a stream character by
// character: it fills blocks of 4096 characters from the buffer's read
// position, and lets the scanner look at the next character and up to 10
// further ones before it consumes them.
//
// A read that returns an odd number of bytes leaves its last byte for the
// next read, so a short read never shifts the characters that follow; a
// byte left over at the very end of the input is no character.

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace VorskFile {

template <class CharT>
class FastBufferedStreamInputT {
public:
    static constexpr std::size_t BLOCK_CHARACTERS = 4096;
    static constexpr std::size_t MAX_LOOK_AHEAD = 10;

    explicit FastBufferedStreamInputT(Vorsk::BinaryStreamBuf& buffer) : m_Buffer(buffer) {}

    FastBufferedStreamInputT(const FastBufferedStreamInputT&) = delete;
    FastBufferedStreamInputT& operator=(const FastBufferedStreamInputT&) = delete;

    // Reads the next character; false (c untouched) at the end of the input.
    bool Get(CharT& c)
    {
        if (m_Position == m_Size && !Fill(1))
            return false;
        c = m_Characters[m_Position++];
        return true;
    }

    // The next character without consuming it; false at the end.
    bool Peek(CharT& c) { return LookAhead(0, c); }

    // The character `offset` places after the next one (0: the next one),
    // without consuming anything; false when the input ends before it or
    // the offset is beyond MAX_LOOK_AHEAD.
    bool LookAhead(std::size_t offset, CharT& c)
    {
        if (offset > MAX_LOOK_AHEAD)
            return false;
        if (m_Size - m_Position <= offset && !Fill(offset + 1))
            return false;
        c = m_Characters[m_Position + offset];
        return true;
    }

    // Consumes `count` characters, reading past the current block as needed
    // (fewer at the end of the input).
    void Consume(std::size_t count)
    {
        while (count != 0) {
            if (m_Position == m_Size && !Fill(1))
                return;
            const std::size_t step = count < m_Size - m_Position ? count : m_Size - m_Position;
            m_Position += step;
            count -= step;
        }
    }

    // True when no character is left.
    bool AtEnd() { return m_Position == m_Size && !Fill(1); }

private:
    // Makes at least `needed` characters available from m_Position; false
    // when the input ends first.
    bool Fill(std::size_t needed)
    {
        // Keep what is not consumed yet at the front.
        const std::size_t left = m_Size - m_Position;
        std::memmove(m_Characters, m_Characters + m_Position, left * sizeof(CharT));
        m_Position = 0;
        m_Size = left;
        while (m_Size < needed && !m_Ended) {
            std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(m_Characters + m_Size);
            std::size_t have = 0;
            if (m_HasCarry) {
                bytes[0] = m_Carry;
                have = 1;
                m_HasCarry = false;
            }
            const std::size_t room = (CAPACITY - m_Size) * sizeof(CharT) - have;
            const std::size_t want = room < BLOCK_CHARACTERS * sizeof(CharT) ? room : BLOCK_CHARACTERS * sizeof(CharT);
            const auto got = static_cast<std::size_t>(m_Buffer.Get(bytes + have, static_cast<unsigned int>(want)));
            if (got == 0)
                m_Ended = true;
            have += got;
            const std::size_t whole = have / sizeof(CharT);
            const std::size_t rest = have % sizeof(CharT);
            if (rest != 0) {
                // Only 16-bit characters can leave one byte over.
                m_Carry = bytes[have - 1];
                m_HasCarry = !m_Ended;
            }
            m_Size += whole;
        }
        return m_Size >= needed;
    }

    static constexpr std::size_t CAPACITY = BLOCK_CHARACTERS + MAX_LOOK_AHEAD + 1;

    Vorsk::BinaryStreamBuf& m_Buffer;
    CharT m_Characters[CAPACITY];
    std::size_t m_Position = 0;
    std::size_t m_Size = 0;
    std::uint8_t m_Carry = 0;
    bool m_HasCarry = false;
    bool m_Ended = false;
};

using FastBufferedStreamInput = FastBufferedStreamInputT<char16_t>;

} // namespace VorskFile
