#pragma once
// Stream helpers of the conversion framework's tests: its records are
// counted and read into an existing object (the test support's Decode
// makes a new value).

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <string>

namespace ZorvoConverters::Testing {

// Reads `bytes` into `record`; the stream's exceptions pass on.
template <class T>
void DecodeInto(const std::string& bytes, T& record)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> record;
}

} // namespace ZorvoConverters::Testing
