// The stream readers of the indexer's shared records over bytes from
// another process. The first byte chooses the record; the rest is its
// stream form. Whatever a reader accepts must write back to a form that
// reads again to an equal record.

#include <Tolvan/RankingWeights.h>
#include <Tolvan/SourceKey.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Writes `value`, reads the bytes back into a fresh record and compares.
template <class T, class Equal>
void CheckRoundTrip(const T& value, Equal equal)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream outStream(out);
    outStream << value;
    T again{};
    outStream >> again;
    if (!equal(value, again) || !out.EndOfFile())
        __builtin_trap();
}

template <class T, class Equal>
void Fuzz(Vorsk::BinaryStream& stream, Equal equal)
{
    T value{};
    try {
        stream >> value;
    } catch (const Vorsk::BinaryStreamException&) {
        return;
    }
    CheckRoundTrip(value, equal);
}

const auto SAME = [](const auto& a, const auto& b) { return a == b; };
const auto SAME_BYTES = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Vorsk::ByteStreamBuf buffer(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    Vorsk::BinaryStream stream(buffer);
    switch (data[0] % 3) {
    case 0: Fuzz<Tolvan::SourceKey>(stream, SAME); break;
    case 1: Fuzz<Tolvan::RankingEngineTermDocWeight>(stream, SAME); break;
    case 2: Fuzz<Tolvan::RankingEngineDocWeight>(stream, SAME_BYTES); break;
    }
    return 0;
}
