// Keys and values with their own stream operators: measured in a growable
// memory buffer, written into and read from the record's bytes through
// fixed memory buffers.

#include <VorskBTree/VorskBTreeTraits.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>

namespace VorskBTree::Detail {

std::uint32_t StreamedSize(StreamWriter write, const void* value)
{
    VorskFile::MemoryBuffer buffer(1024);
    Vorsk::BinaryStream stream(buffer);
    write(stream, value);
    return buffer.Size();
}

void WriteStreamed(StreamWriter write, const void* value, std::uint8_t* buffer, std::uint32_t size)
{
    VorskFile::StaticMemoryBuffer memory(static_cast<void*>(buffer), size);
    Vorsk::BinaryStream stream(memory);
    write(stream, value);
}

std::uint32_t ReadStreamed(StreamReader read, void* value, const std::uint8_t* data, std::uint32_t size)
{
    VorskFile::StaticMemoryBuffer memory(static_cast<const void*>(data), size);
    Vorsk::BinaryStream stream(memory);
    read(stream, value);
    return memory.TellG();
}

void ThrowEndOfData()
{
    throw Vorsk::BinaryStreamGetEOFException();
}

} // namespace VorskBTree::Detail
