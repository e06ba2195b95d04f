// Feeds arbitrary bytes to the catalogue reader and to the binary stream's
// string and container readers: they must fail cleanly, never read out of
// bounds or allocate what the data merely claims.

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessages.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        Vorsk::VorskMessagesInit catalogue;
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        try {
            Vorsk::VorskMessages::Load(stream);
        } catch (const Vorsk::BaseException&) {
        }
        Vorsk::VorskMessages::Clear();
    }
    {
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        try {
            std::string narrow;
            std::u16string wide;
            std::vector<std::u16string> list;
            std::map<std::string, std::vector<std::int32_t>> map;
            stream >> narrow >> wide >> list >> map;
        } catch (const Vorsk::BaseException&) {
        }
    }
    return 0;
}
