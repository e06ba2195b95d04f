#pragma once
// The word-shingle fingerprint by which near-duplicate documents are
// recognised.
//
// A bag holds the 32-bit FNV-1 hashes of the shingles of a text (every run
// of N consecutive words, their code units concatenated with nothing
// between them), in strictly ascending order. With a limit L it keeps
// only the L smallest distinct hashes (a bottom-L sketch); a limit of 0
// keeps nothing and NO_LIMIT keeps every hash. A text of fewer than N
// words (or any text when N is 0) gives the one shingle of all its words.
//
// Words are maximal runs of code units outside SEPARATORS; code units are
// compared and hashed as they are (no case folding or normalisation).
//
// Stream form: a uint32 count, then every hash as a uint32, little-endian.
// The stream operators take the binary stream interface and reach it only
// through its virtual operations, so this library needs no stream code of
// its own. A bag has no lock.

#include <VorskAlgo/VorskAlgoExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskVector.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>

namespace VorskAlgo {

class VORSKALGO_EXPORT ShingleBag {
public:
    static constexpr unsigned int NO_LIMIT = 0xFFFFFFFFu;

    // The word separators: tab, carriage return, space, line feed, full
    // stop, comma, double quote, apostrophe, grave accent, hyphen-minus and
    // low line.
    static const std::u16string SEPARATORS;

    ShingleBag() = default;
    // The shingles of the UTF-16LE text read from `buffer` to its end.
    ShingleBag(Vorsk::BinaryStreamBufT<unsigned int>& buffer, unsigned int wordsPerShingle, unsigned int limit);
    ShingleBag(const std::u16string& text, unsigned int wordsPerShingle, unsigned int limit);

    const Vorsk::FastVector<unsigned int>& Shingles() const { return m_Shingles; }

    // Replaces the bag's content by the shingles of the UTF-16LE text read
    // from the buffer's get operation until it delivers nothing. An
    // exception of the buffer passes on; the bag then holds what was added.
    void ExtractShingles(Vorsk::BinaryStreamBufT<unsigned int>& buffer, unsigned int wordsPerShingle,
                         unsigned int limit);
    // Replaces the bag's content by the shingles of `text`.
    void ExtractShingles(const std::u16string& text, unsigned int wordsPerShingle, unsigned int limit);

    // The percentage (truncated) of `other`'s hashes that this bag holds;
    // 0 when `other` is empty.
    unsigned int ComputeContainment(const ShingleBag& other) const;
    // The percentage (truncated) of the union of both bags that they have
    // in common; 100 when both are empty.
    unsigned int ComputeResemblance(const ShingleBag& other) const;
    // Whether at least `percentage` percent of the union is common to both
    // bags and, when their sizes differ, they differ by less than
    // (100 - percentage) percent of the larger one. Two empty bags are
    // similar, and so are identical bags at 100. Stops as soon as the
    // answer is known.
    bool IsSimilar(const ShingleBag& other, unsigned int percentage) const;
    // The same answer for bags of `sizeA` and `sizeB` hashes of which
    // `common` are in both (IsSimilar counts them as it walks), so that
    // whoever knows the count needs no walk.
    static bool IsSimilarByCount(std::size_t sizeA, std::size_t sizeB, std::size_t common, unsigned int percentage);

    bool operator==(const ShingleBag& other) const;

private:
    class Extractor;
    friend VORSKALGO_EXPORT Vorsk::BaseBinaryStream& operator>>(Vorsk::BaseBinaryStream& stream, ShingleBag& bag);

    // Adds the hash of one shingle, keeping the order and, while the bag
    // holds `limit` hashes, only the smallest ones; `largest` tracks the
    // bag's last value.
    void AddShingle(const char16_t* text, unsigned int count, unsigned int limit, std::uint32_t& largest);

    Vorsk::FastVector<unsigned int> m_Shingles;
};

// Writes the bag's stream form.
VORSKALGO_EXPORT Vorsk::BaseBinaryStream& operator<<(Vorsk::BaseBinaryStream& stream, const ShingleBag& bag);
// Replaces the bag by the one read. The hashes are taken in the order read;
// memory grows as they arrive, never by what the count claims.
VORSKALGO_EXPORT Vorsk::BaseBinaryStream& operator>>(Vorsk::BaseBinaryStream& stream, ShingleBag& bag);

// The same on any concrete stream, returning it, so that a bag can sit in a
// chain of values: stream << id << bag << size.
template <class Stream>
    requires(std::derived_from<Stream, Vorsk::BaseBinaryStream> && !std::same_as<Stream, Vorsk::BaseBinaryStream>)
Stream& operator<<(Stream& stream, const ShingleBag& bag)
{
    static_cast<Vorsk::BaseBinaryStream&>(stream) << bag;
    return stream;
}

template <class Stream>
    requires(std::derived_from<Stream, Vorsk::BaseBinaryStream> && !std::same_as<Stream, Vorsk::BaseBinaryStream>)
Stream& operator>>(Stream& stream, ShingleBag& bag)
{
    static_cast<Vorsk::BaseBinaryStream&>(stream) >> bag;
    return stream;
}

} // namespace VorskAlgo
