#pragma once
// Byte-level helpers of the record tests: a record's written form, a read
// through the reading window that must use every byte, the pieces of the
// binary encoding, and one error envelope.

#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Tolvan::Testing {

template <class T>
std::string Encode(const T& value)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << value;
    return out.Bytes();
}

// Reads `bytes` into `record` as the peer would, through the reading
// window, and checks that every byte was used.
template <class T>
void Decode(const std::string& bytes, T& record)
{
    Vorsk::ByteStreamBuf source(bytes);
    MessageReadingWindow window(source);
    Vorsk::BinaryStream in(window);
    in >> record;
    EXPECT_EQ(window.GetConsumed(), bytes.size());
}

inline std::string U16(std::uint16_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 2);
}

inline std::string U32(std::uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// A wide string shorter than the escape.
inline std::string Text(const std::u16string& text)
{
    return U16(static_cast<std::uint16_t>(text.size())) +
           std::string(reinterpret_cast<const char*>(text.data()), 2 * text.size());
}

// The envelope without an error.
inline const std::string NO_ERROR_ENVELOPE(7, '\0');

// The error SetErrorOn gives a record, as hex.
inline const char* const ERROR_ENVELOPE = "01 02 00 6E 00 6F 00 05 40 00 80";

template <class T>
T& SetErrorOn(T& record)
{
    record.SetError(u"no");
    record.SetCode(static_cast<std::int32_t>(0x80004005));
    return record;
}

} // namespace Tolvan::Testing
