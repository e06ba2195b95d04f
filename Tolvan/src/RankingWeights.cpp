/*
 * Merges two term weights into one and streams both kinds of weight. A term weight travels as its
 * 16 bits, a document weight as a raw block of its own memory.
 */
#include <Tolvan/RankingWeights.h>

#include <VorskBase/VorskBinaryStream.h>

#include <algorithm>

namespace Tolvan {

RankingEngineTermDocWeight RankingEngineTermDocWeight::MergeTermDocWeights(const RankingEngineTermDocWeight& a,
                                                                         const RankingEngineTermDocWeight& b)
{
    // Bits 0 and 5-11 are the flags: their union is the merged flags.
    constexpr std::uint16_t FLAGS = 0x0FE1;
    RankingEngineTermDocWeight merged;
    // Only flags may be ORed. Numbers combined that way would be mixed, as 1 | 2 gives 3, so the
    // concept number and position start at zero here and take the smaller value below.
    merged.m_Bits = static_cast<std::uint16_t>((a.m_Bits | b.m_Bits) & FLAGS);
    merged.ConceptNumber(std::min(a.ConceptNumber(), b.ConceptNumber()));
    merged.TermPosition(std::min(a.TermPosition(), b.TermPosition()));
    return merged;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RankingEngineTermDocWeight& weight)
{
    return stream << weight.GetBits();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RankingEngineTermDocWeight& weight)
{
    std::uint16_t bits;
    stream >> bits;
    weight.SetBits(bits);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RankingEngineDocWeight& weight)
{
    // The bytes are copied from the start of the object, so its member layout is the stream
    // format.
    stream.Put(&weight, RankingEngineDocWeight::STREAMED_SIZE);
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RankingEngineDocWeight& weight)
{
    stream.Get(&weight, RankingEngineDocWeight::STREAMED_SIZE);
    return stream;
}

} // namespace Tolvan
