// The eight command record readers over bytes of a spool file. The first
// byte chooses the type code (modulo 8). Whatever a reader accepts must
// write a record that reads again and writes the same bytes.

#include <CommandDispatcher/CommandRecord.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string Write(const Tolvan::Command& command)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    command.SaveToStream(stream);
    return out.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::int32_t type = data[0] % 8;
    Vorsk::ByteStreamBuf in(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    Vorsk::BinaryStream stream(in);
    Tolvan::CommandPtr command;
    try {
        command = Tolvan::ReadCommandRecord(type, stream, Tolvan::LogEntryPtr());
    } catch (const Vorsk::BinaryStreamException&) {
        return 0;
    }
    const std::string first = Write(*command);
    Vorsk::ByteStreamBuf again(first);
    Vorsk::BinaryStream againStream(again);
    const Tolvan::CommandPtr reread = Tolvan::ReadCommandRecord(type, againStream, Tolvan::LogEntryPtr());
    if (!againStream.GetBuffer().EndOfFile() || Write(*reread) != first)
        std::abort();
    return 0;
}
