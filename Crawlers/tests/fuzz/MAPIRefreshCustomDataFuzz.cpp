// The mail-store refresh command's custom-data reader over any bytes, as a
// refresh record of the source-information database may hold them after a
// crash or a damaged file. Whatever it accepts must write bytes that read
// back to an equal record; what it refuses must leave the record as it was.

#include <Crawlers/MAPIRefreshCommand.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using CustomData = Tolvan::MAPIRefreshCommand::RefreshCustomData;
    Vorsk::ByteStreamBuf in(std::string_view(reinterpret_cast<const char*>(data), size));
    Vorsk::BinaryStream stream(in);
    CustomData record;
    record.URI = u"kept";
    const CustomData before = record;
    try {
        record.Read(stream);
    } catch (const Vorsk::BinaryStreamException&) {
        if (!(record == before))
            std::abort();
        return 0;
    }
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream written(out);
    record.Write(written);
    Vorsk::ByteStreamBuf again(out.Bytes());
    Vorsk::BinaryStream reread(again);
    CustomData copy;
    copy.Read(reread);
    if (!(copy == record))
        std::abort();
    return 0;
}
