// Record streams (crawled documents) and the binary forms of record
// definitions: the first byte picks the reader, the rest is its input.

#include <VorskXML/VorskXMLDefinition.h>
#include <VorskXML/VorskXMLRecord.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Vorsk::ByteStreamBuf buffer(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    Vorsk::BinaryStream stream(buffer);
    try {
        switch (data[0] % 3) {
        case 0: {
            VorskXML::Record record;
            stream >> record;
            // What was read writes back.
            Vorsk::ByteStreamBuf out;
            Vorsk::BinaryStream outStream(out);
            outStream << record;
            break;
        }
        case 1: {
            VorskXML::XMLDefinition definition(false);
            stream >> definition;
            Vorsk::ByteStreamBuf out;
            Vorsk::BinaryStream outStream(out);
            outStream << definition;
            break;
        }
        default: {
            VorskXML::XMLRecordDefinition definition;
            stream >> definition;
            break;
        }
        }
    } catch (const Vorsk::BinaryStreamException&) {
    }
    return 0;
}
