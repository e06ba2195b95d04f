#pragma once
// Stream helpers of the conversion framework's tests, for records that are
// counted and read into an existing object.

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <string>

namespace ZorvoConverters::Testing {

// The record's stream form.
template <class T>
std::string EncodeRecord(const T& record)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << record;
    return buffer.Bytes();
}

// Reads `bytes` into `record`; the stream's exceptions pass on.
template <class T>
void DecodeInto(const std::string& bytes, T& record)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> record;
}

} // namespace ZorvoConverters::Testing
