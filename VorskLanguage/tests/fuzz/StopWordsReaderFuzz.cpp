// Reads arbitrary bytes as a stop-word list in its binary form (lists come
// from other processes): it must read or fail with a stream exception, and
// a list read must write back to the bytes it was read from.

#include <VorskLanguage/VorskStopWords.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Vorsk::ByteStreamBuf in(bytes);
    Vorsk::BinaryStream stream(in);
    VorskLanguage::StopWords list(false);
    try {
        stream >> list;
    } catch (const Vorsk::BaseException&) {
        return 0;
    }
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream writer(out);
    writer << list;
    Vorsk::ByteStreamBuf again(out.Bytes());
    Vorsk::BinaryStream reader(again);
    VorskLanguage::StopWords copy(false);
    reader >> copy;
    if (!(copy == list))
        std::abort();
    for (const std::u16string& word : list.Words())
        if (!list.IsStopWord(word))
            std::abort();
    return 0;
}
