// Deflating one stream in pieces on worker threads: the pieces, written in
// order between a zlib header and the combined checksum, are one stream
// that zlib's plain inflater reads back to the same bytes.

#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskDeflatePieces.h>

#include "CompressionTestData.h"
#include "PlainInflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace VorskCompression;
using VorskCompression::Testing::Noise;
using VorskCompression::Testing::TextLike;

constexpr std::size_t PIECE = 65536;

std::span<const std::uint8_t> Bytes(const std::string& text, std::size_t from = 0,
                                    std::size_t size = std::string::npos)
{
    const std::string_view view = std::string_view(text).substr(from, size);
    return {reinterpret_cast<const std::uint8_t*>(view.data()), view.size()};
}

// The whole of `input` as a zlib stream: a level 1 header, the pieces of
// PIECE bytes deflated by a ParallelDeflater, the combined Adler-32.
std::string DeflateInPieces(const std::string& input, unsigned threads, std::size_t pieceSize = PIECE)
{
    ParallelDeflater deflater(1, 8, threads);
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(pieceSize, input.size() - at);
        const std::size_t dictionary = std::min(at, DEFLATE_DICTIONARY_SIZE);
        const std::span<const std::uint8_t> bytes = Bytes(input, at - dictionary, dictionary + size);
        at += size;
        deflater.Submit({bytes.begin(), bytes.end()}, dictionary, at == input.size());
    } while (at < input.size());
    std::string stream = "\x78\x01";
    std::uint32_t adler = 1;
    std::size_t inputs = 0;
    while (deflater.Pending() != 0) {
        const DeflatedPiece piece = deflater.Next();
        stream.append(piece.Bytes.begin(), piece.Bytes.end());
        adler = CombineAdler32(adler, piece.Adler32, piece.InputSize);
        inputs += piece.InputSize;
    }
    EXPECT_EQ(inputs, input.size());
    for (int shift : {24, 16, 8, 0})
        stream.push_back(static_cast<char>(adler >> shift));
    return stream;
}

std::string InflateWhole(const std::string& compressed)
{
    return VorskCompression::Testing::PlainInflate(compressed.data(), compressed.size());
}

struct PiecesCase {
    const char* Name;
    std::string Input;
};

class StreamsInPieces : public testing::TestWithParam<PiecesCase> {};

TEST_P(StreamsInPieces, InflateToTheSameBytes)
{
    const std::string& input = GetParam().Input;
    for (unsigned threads : {1u, 4u}) {
        const std::string stream = DeflateInPieces(input, threads);
        EXPECT_EQ(InflateWhole(stream), input) << threads << " threads";
        // The pieces deflate as much as one deflater would, give or take
        // the flush points.
        uLongf bound = compressBound(static_cast<uLong>(input.size()));
        std::string whole(bound, '\0');
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(whole.data()), &bound,
                            reinterpret_cast<const Bytef*>(input.data()), static_cast<uLong>(input.size()), 1),
                  Z_OK);
        EXPECT_LE(stream.size(), bound + bound / 50 + 16 * (input.size() / PIECE + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, StreamsInPieces,
    testing::Values(PiecesCase{"Empty", ""}, PiecesCase{"OneByte", "x"},
                    PiecesCase{"JustUnderAPiece", TextLike(PIECE - 1)}, PiecesCase{"OnePiece", TextLike(PIECE)},
                    PiecesCase{"JustOverAPiece", TextLike(PIECE + 1)},
                    PiecesCase{"ManyPieces", TextLike(13 * PIECE + 4321, 7)},
                    PiecesCase{"Incompressible", Noise(5 * PIECE + 3)},
                    PiecesCase{"NoiseThenText", Noise(PIECE + 100) + TextLike(2 * PIECE)}),
    [](const testing::TestParamInfo<PiecesCase>& info) { return std::string(info.param.Name); });

TEST(DeflatePieces, APieceReachesBackIntoItsDictionary)
{
    // The second half repeats the first: with the first as dictionary it
    // costs a few bytes per match, without it as much as the first.
    const std::string half = Noise(16384, 5);
    const DeflatedPiece with = DeflateRawPiece(Bytes(half), Bytes(half), true, 1, 8);
    const DeflatedPiece without = DeflateRawPiece({}, Bytes(half), true, 1, 8);
    EXPECT_LT(with.Bytes.size(), 1000u);
    EXPECT_GT(without.Bytes.size(), 16000u);
    EXPECT_EQ(with.Adler32, adler32(1, reinterpret_cast<const Bytef*>(half.data()), 16384));

    // Raw pieces written one after the other inflate as one raw stream.
    const DeflatedPiece first = DeflateRawPiece({}, Bytes(half), false, 1, 8);
    std::string raw(first.Bytes.begin(), first.Bytes.end());
    raw.append(with.Bytes.begin(), with.Bytes.end());
    z_stream stream{};
    ASSERT_EQ(inflateInit2(&stream, -15), Z_OK);
    std::string out(2 * half.size() + 1, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    EXPECT_EQ(out, half + half);
}

TEST(DeflatePieces, OnlyTheLastWindowOfALongDictionaryCounts)
{
    const std::string text = TextLike(100000, 3);
    const std::string input = TextLike(20000, 4);
    const DeflatedPiece longer = DeflateRawPiece(Bytes(text), Bytes(input), true, 1, 8);
    const DeflatedPiece window =
        DeflateRawPiece(Bytes(text, text.size() - DEFLATE_DICTIONARY_SIZE), Bytes(input), true, 1, 8);
    EXPECT_EQ(longer.Bytes, window.Bytes);
}

TEST(DeflatePieces, CombinedChecksumsAreTheWholeOnes)
{
    const std::string a = TextLike(1000, 1), b = Noise(70000, 2);
    const auto adler = [](const std::string& s) {
        return static_cast<std::uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(s.data()), s.size()));
    };
    EXPECT_EQ(CombineAdler32(adler(a), adler(b), b.size()), adler(a + b));
    EXPECT_EQ(CombineAdler32(adler(a), 1, 0), adler(a));
}

TEST(DeflatePieces, BadLevelsAndMisuseAreRefused)
{
    EXPECT_THROW(ParallelDeflater(0, 8, 2), CompressionInvalidCompressionLevelException);
    EXPECT_THROW(DeflateRawPiece({}, {}, true, 10, 8), CompressionInvalidCompressionLevelException);
    ParallelDeflater deflater(1, 8, 2);
    EXPECT_THROW(deflater.Next(), std::logic_error);
    // A bad memory level fails in the worker and reaches the caller.
    ParallelDeflater broken(1, 42, 1);
    broken.Submit({1, 2, 3}, 0, true);
    EXPECT_THROW(broken.Next(), CompressionException);
}

TEST(DeflatePieces, PiecesNotTakenAreDroppedWithTheDeflater)
{
    const std::string text = TextLike(PIECE, 9);
    ParallelDeflater deflater(1, 8, 2);
    for (int i = 0; i < 20; ++i)
        deflater.Submit({Bytes(text).begin(), Bytes(text).end()}, 0, false);
    EXPECT_EQ(deflater.Pending(), 20u);
    EXPECT_FALSE(deflater.Next().Bytes.empty());
    // Destroying it now stops the workers without waiting for the rest.
}

} // namespace
