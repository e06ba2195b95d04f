// Feeds arbitrary bytes to the Elias delta list reader, into a vector and
// into a bit set: lists decode or fail with a compression exception, never
// allocate what a count merely claims nor touch bits beyond the set. The
// in-memory decoder must read the first list as the stream decoder does
// (the same values, or the same failure). The bytes, read as 32-bit values,
// are also coded and must read back.

#include <VorskCompression/VorskBitsReaderWriter.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskEliasDeltaCodes.h>

#include <VorskCore/VorskBitVector.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskVector.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace VorskCompression;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool gaps : {true, false}) {
        Vorsk::ByteStreamBuf buffer(bytes);
        BitsReaderWriter reader(&buffer);
        try {
            for (int list = 0; list < 8; ++list) {
                Vorsk::FastVector<std::uint32_t> values;
                if (EliasDeltaCodes::Uncompress(reader, gaps, values, 0) != values.size())
                    std::abort();
            }
        } catch (const Vorsk::BaseException&) {
        }

        // The first list through both decoders: 0 values, 1 empty input,
        // 2 corrupted.
        const auto outcome = [](auto decode, Vorsk::FastVector<std::uint32_t>& values) {
            try {
                decode(values);
                return 0;
            } catch (const CompressionEmptyInputStreamException&) {
                return 1;
            } catch (const CompressionCorruptedStreamException&) {
                return 2;
            }
        };
        Vorsk::FastVector<std::uint32_t> streamValues;
        Vorsk::FastVector<std::uint32_t> memoryValues;
        const int streamOutcome = outcome(
            [&](Vorsk::FastVector<std::uint32_t>& values) {
                Vorsk::ByteStreamBuf first(bytes);
                BitsReaderWriter firstReader(&first);
                EliasDeltaCodes::Uncompress(firstReader, gaps, values, 7);
            },
            streamValues);
        const int memoryOutcome = outcome(
            [&](Vorsk::FastVector<std::uint32_t>& values) {
                EliasDeltaCodes::UncompressBytes(data, static_cast<std::uint32_t>(size), gaps, values, 7);
            },
            memoryValues);
        if (streamOutcome != memoryOutcome ||
            (streamOutcome == 0 &&
             (streamValues.size() != memoryValues.size() ||
              (!streamValues.empty() &&
               std::memcmp(streamValues.data(), memoryValues.data(), streamValues.size() * 4) != 0))))
            std::abort();

        Vorsk::ByteStreamBuf again(bytes);
        BitsReaderWriter bitsReader(&again);
        Vorsk::BitVector bits(4096, false);
        try {
            EliasDeltaCodes::Uncompress(bitsReader, gaps, bits, true, false, 0);
        } catch (const Vorsk::BaseException&) {
        }
    }

    // Round trip of the bytes as values, in both forms.
    Vorsk::FastVector<std::uint32_t> values;
    for (std::size_t at = 0; at + 4 <= size; at += 4) {
        std::uint32_t value;
        std::memcpy(&value, data + at, 4);
        // Skip what the forms cannot code: a plain 4294967295, a gap of -1
        // (the base is 0, so a first value of 4294967295 is one too).
        const std::uint32_t previous = values.empty() ? 0 : values.back();
        if (value != 0xFFFFFFFFu && value + 1 != previous)
            values.push_back(value);
    }
    for (bool gaps : {true, false}) {
        Vorsk::ByteStreamBuf buffer;
        BitsReaderWriter coder(&buffer);
        EliasDeltaCodes::Compress(values, gaps, coder, 0);
        Vorsk::FastVector<std::uint32_t> back;
        EliasDeltaCodes::Uncompress(coder, gaps, back, 0);
        if (back.size() != values.size() ||
            (!values.empty() && std::memcmp(back.data(), values.data(), values.size() * 4) != 0))
            std::abort();
    }
    return 0;
}
