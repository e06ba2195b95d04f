// The stream readers of the engine's settings records over stored or sent
// bytes. The first byte chooses the record (0 slice settings, 1 ranking
// settings, 2 one source's ranking information, 3 container settings); the rest is its stream
// form. A reader either fails with a library exception or yields a record
// whose form reads back to an equal record that writes the same bytes.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

template <class T>
std::string EncodeSetting(const T& value)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << value;
    return out.Bytes();
}

template <class T>
void CheckSettingRoundTrip(std::string_view bytes)
{
    T first;
    try {
        Vorsk::ByteStreamBuf in(bytes);
        Vorsk::BinaryStream stream(in);
        stream >> first;
    } catch (const Vorsk::BaseException&) {
        return;
    }
    const std::string form = EncodeSetting(first);
    T second;
    Vorsk::ByteStreamBuf again(form);
    Vorsk::BinaryStream stream(again);
    stream >> second;
    if (!(first == second) || EncodeSetting(second) != form || !again.EndOfFile())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: CheckSettingRoundTrip<Tolvan::KeywordIndexEngineConfig>(bytes); break;
    case 1: CheckSettingRoundTrip<Tolvan::RankingEngineConfig>(bytes); break;
    case 2: CheckSettingRoundTrip<Tolvan::RankingEngineConfigSourceInfo>(bytes); break;
    default: CheckSettingRoundTrip<Tolvan::KeywordIndexEngineContainerConfig>(bytes); break;
    }
    return 0;
}
