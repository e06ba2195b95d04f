#pragma once
// The binary stream: the one encoding of every record stored in a file and
// every message between processes.
//
// A stream is a thin front of a buffer it does not own. Values are written
// with Write and read with Read, so a reader that runs past the end of the
// data gets BinaryStreamGetEOFException and a writer whose buffer refuses
// bytes gets BinaryStreamPutEOFException. There is no alignment, padding,
// type tag or framing: a record is its fields in the order its writer
// emits them.
//
//   bool                      1 byte, 1 or 0 (any non-zero byte reads true)
//   8/16/32/64-bit integers   1/2/4/8 bytes, little-endian
//   enumerations              4 bytes, little-endian
//   float, double             IEEE 754, 4 or 8 bytes, little-endian
//   narrow string             length prefix, then the bytes
//   wide string               length prefix in code units, then UTF-16LE
//   containers                uint32 count, then the elements in order
//                             (a map element is its key, then its value)
//   pair                      first, then second
//
// The length prefix is a uint16 length below 65535; otherwise 0xFFFF and
// then the length as a uint32 (so 65535 itself takes the long form).
//
// The encoding operators are defined on BinaryStream, the stream over the
// 32-bit buffers that carry every record and message.
//
// Widths are those of the C++ types: the design's 32-bit `long` is
// std::int32_t here, while `long` on this platform is 64-bit.
//
// Readers never allocate what the data merely claims: strings and
// containers grow in bounded steps as their bytes actually arrive. A list
// whose elements are objects (strings, records, lists) and every map or
// set charge their buffer for the objects they make (BinaryStreamBuf::
// Charge), since a few bytes on the wire may make many times that in
// memory: a buffer that bounds what its data may cost (the window over a
// client's request) refuses them past its bound. They are charged as they
// arrive, CHARGE_STEP elements at a time, never for the count a list
// merely claims: a client that claims a long list and sends it slowly
// holds only what it has sent.

#include <VorskBase/VorskBaseExport.h>
#include <VorskBase/VorskBinaryStreamBuf.h>

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace Vorsk {

static_assert(std::endian::native == std::endian::little,
              "the binary encoding is little-endian and is written as the host's bytes");

template <class SizeT>
class BaseBinaryStreamT {
public:
    virtual ~BaseBinaryStreamT() = default;
    virtual SizeT Put(const void* source, SizeT count) = 0;
    virtual SizeT Get(void* destination, SizeT count) = 0;
    virtual SizeT Write(const void* source, SizeT count) = 0;
    virtual SizeT Read(void* destination, SizeT count) = 0;
    virtual BinaryStreamBufT<SizeT>& GetBuffer() = 0;
};

template <class SizeT>
class BinaryStreamT : public BaseBinaryStreamT<SizeT> {
public:
    explicit BinaryStreamT(BinaryStreamBufT<SizeT>& buffer) : m_Buffer(buffer) {}

    SizeT Put(const void* source, SizeT count) override { return m_Buffer.Put(source, count); }
    SizeT Get(void* destination, SizeT count) override { return m_Buffer.Get(destination, count); }
    SizeT Write(const void* source, SizeT count) override { return m_Buffer.Write(source, count); }
    SizeT Read(void* destination, SizeT count) override { return m_Buffer.Read(destination, count); }
    BinaryStreamBufT<SizeT>& GetBuffer() override { return m_Buffer; }

private:
    BinaryStreamBufT<SizeT>& m_Buffer;
};

// ---- Scalars ----------------------------------------------------------------

template <class T>
concept BinaryScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <BinaryScalar T>
BinaryStream& operator<<(BinaryStream& stream, T value)
{
    if constexpr (std::is_enum_v<T>) {
        const auto stored = static_cast<std::int32_t>(value);
        stream.Write(&stored, sizeof stored);
    } else if constexpr (std::is_same_v<T, bool>) {
        const std::uint8_t stored = value ? 1 : 0;
        stream.Write(&stored, 1);
    } else {
        stream.Write(&value, sizeof value);
    }
    return stream;
}

template <BinaryScalar T>
BinaryStream& operator>>(BinaryStream& stream, T& value)
{
    if constexpr (std::is_enum_v<T>) {
        std::int32_t stored;
        stream.Read(&stored, sizeof stored);
        value = static_cast<T>(stored);
    } else if constexpr (std::is_same_v<T, bool>) {
        // Any non-zero byte reads as true: a C++ bool holds no other value.
        std::uint8_t stored;
        stream.Read(&stored, 1);
        value = stored != 0;
    } else {
        stream.Read(&value, sizeof value);
    }
    return stream;
}

// ---- Strings ----------------------------------------------------------------

// Writes the length prefix of a string of `length` characters.
VORSKBASE_EXPORT void WriteStringLength(BinaryStream& stream, std::size_t length);
// Reads a length prefix.
VORSKBASE_EXPORT std::uint32_t ReadStringLength(BinaryStream& stream);

VORSKBASE_EXPORT BinaryStream& operator<<(BinaryStream& stream, const std::string& value);
VORSKBASE_EXPORT BinaryStream& operator>>(BinaryStream& stream, std::string& value);
VORSKBASE_EXPORT BinaryStream& operator<<(BinaryStream& stream, const std::u16string& value);
VORSKBASE_EXPORT BinaryStream& operator>>(BinaryStream& stream, std::u16string& value);
// A terminated text is written as the string it holds.
VORSKBASE_EXPORT BinaryStream& operator<<(BinaryStream& stream, const char* value);
VORSKBASE_EXPORT BinaryStream& operator<<(BinaryStream& stream, const char16_t* value);

// ---- Containers ---------------------------------------------------------------

// Largest element count reserved up front when reading a container; more
// elements grow the container as they arrive.
inline constexpr std::uint32_t STREAM_RESERVE_LIMIT = 4096;

template <class C>
concept BinaryStringLike = std::is_base_of_v<std::string, C> || std::is_base_of_v<std::u16string, C>;

template <class C>
concept BinarySequence = !BinaryStringLike<C> && requires(C c, typename C::value_type v) {
    c.size();
    c.begin();
    c.end();
    c.clear();
    c.push_back(v);
};

template <class C>
concept BinaryAssociative = !BinaryStringLike<C> && requires(C c, typename C::value_type v) {
    typename C::key_type;
    c.size();
    c.begin();
    c.end();
    c.clear();
    c.insert(v);
};

template <class A, class B>
BinaryStream& operator<<(BinaryStream& stream, const std::pair<A, B>& value)
{
    return stream << value.first << value.second;
}

template <class A, class B>
BinaryStream& operator>>(BinaryStream& stream, std::pair<A, B>& value)
{
    return stream >> value.first >> value.second;
}

namespace Detail {

VORSKBASE_EXPORT void WriteCount(BinaryStream& stream, std::size_t count);

// What a map or set node costs beside its value: the links and colour of a
// tree node, the link and hash of a hash node.
inline constexpr std::size_t NODE_OVERHEAD = 4 * sizeof(void*);

// The elements of a list, map or set charged at a time, before the first
// of them is read.
inline constexpr std::uint32_t CHARGE_STEP = 1024;

// Charges the stream's buffer for `count` objects of `size` bytes.
inline void ChargeObjects(BinaryStream& stream, std::uint32_t count, std::size_t size)
{
    if (count != 0)
        stream.GetBuffer().Charge(std::uint64_t{count} * size);
}

// Before the element `index` of `count`: charges the next step of them
// when `index` begins one.
inline void ChargeStep(BinaryStream& stream, std::uint32_t index, std::uint32_t count, std::size_t size)
{
    if (index % CHARGE_STEP == 0)
        ChargeObjects(stream, count - index < CHARGE_STEP ? count - index : CHARGE_STEP, size);
}

} // namespace Detail

template <class C>
    requires BinarySequence<C> || BinaryAssociative<C>
BinaryStream& operator<<(BinaryStream& stream, const C& container)
{
    Detail::WriteCount(stream, container.size());
    for (const auto& element : container)
        stream << element;
    return stream;
}

template <BinarySequence C>
BinaryStream& operator>>(BinaryStream& stream, C& container)
{
    using Element = typename C::value_type;
    std::uint32_t count;
    stream >> count;
    container.clear();
    if constexpr (requires { container.reserve(count); })
        container.reserve(count < STREAM_RESERVE_LIMIT ? count : STREAM_RESERVE_LIMIT);
    for (std::uint32_t i = 0; i < count; ++i) {
        // A scalar costs in memory what it takes on the wire, which the
        // buffer counts already; an object may cost many times more.
        if constexpr (!BinaryScalar<Element>)
            Detail::ChargeStep(stream, i, count, sizeof(Element));
        typename C::value_type element{};
        stream >> element;
        container.push_back(std::move(element));
    }
    return stream;
}

template <BinaryAssociative C>
BinaryStream& operator>>(BinaryStream& stream, C& container)
{
    std::uint32_t count;
    stream >> count;
    container.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        Detail::ChargeStep(stream, i, count, sizeof(typename C::value_type) + Detail::NODE_OVERHEAD);
        if constexpr (requires { typename C::mapped_type; }) {
            std::pair<typename C::key_type, typename C::mapped_type> element{};
            stream >> element;
            container.insert(std::move(element));
        } else {
            typename C::value_type element{};
            stream >> element;
            container.insert(std::move(element));
        }
    }
    return stream;
}

} // namespace Vorsk
