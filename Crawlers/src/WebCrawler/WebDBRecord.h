#pragma once
// The fields of the web tables' stored values, written and read in the
// binary stream encoding: integers little-endian at their width, strings
// with a u16 count (0xFFFF and a u32 count from 65535 bytes on). A value is
// written into exactly its size; reading stops with the binary stream's
// end-of-data error at a field that runs past the record (a damaged file).

#include <VorskBTree/VorskBTreeTraits.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>

namespace Tolvan::WebDBRecord {

// The encoded size of a caption.
inline std::uint32_t StringSize(const std::string& text)
{
    return VorskBTree::BTreeTraitsT<std::string>::Size(text);
}

class Writer {
public:
    explicit Writer(std::uint8_t* at) : m_At(at) {}

    template <class T>
    void Put(const T& value)
    {
        const std::uint32_t size = VorskBTree::BTreeTraitsT<T>::Size(value);
        VorskBTree::BTreeTraitsT<T>::Write(value, m_At, size);
        m_At += size;
    }
    void Put(const Vorsk::DateTime& date) { Put(date.UTCTime()); }
    // A one-byte field: the low 8 bits of a 32-bit one.
    void PutByte(std::int32_t value) { Put(static_cast<std::int8_t>(value)); }

private:
    std::uint8_t* m_At;
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::uint32_t size) : m_At(data), m_Left(size) {}

    template <class T>
    void Get(T& value)
    {
        const std::uint32_t taken = VorskBTree::BTreeTraitsT<T>::Read(value, m_At, m_Left);
        m_At += taken;
        m_Left -= taken;
    }
    void Get(Vorsk::DateTime& date)
    {
        std::int32_t seconds = 0;
        Get(seconds);
        date = Vorsk::DateTime(seconds);
    }
    // A one-byte field, read back sign-extended to 32 bits.
    template <class T>
    void GetByte(T& value)
    {
        std::int8_t stored = 0;
        Get(stored);
        value = static_cast<T>(static_cast<std::int32_t>(stored));
    }
    // The bytes read so far, out of the record's `size`.
    std::uint32_t Taken(std::uint32_t size) const { return size - m_Left; }

private:
    const std::uint8_t* m_At;
    std::uint32_t m_Left;
};

} // namespace Tolvan::WebDBRecord
