#pragma once
// The stored form of a set of in-slice document ids, shared by the
// document-id lists (collections, small terms) and the security lists.
//
// A snapshot is a u32 length L and L bytes of one zlib stream (deflate
// level 1, window bits 15) of the set's BitVector bytes, bit d under the
// mask 0x80 >> (d % 8) of byte d / 8. An id list is an Elias delta list in
// gap form with base 0 (count + 1, then each id less the previous one plus
// one, padded to a byte). A block holds snapshots followed by deltas, a
// delta being a flag byte and the id lists it flags.
//
// Readers never trust stored sizes: a set wider than the 24-bit document
// ids or a length beyond the bytes at hand is refused before anything is
// allocated for it.

#include <VorskBase/VorskVector.h>

#include <cstdint>
#include <string>

namespace Vorsk {
class BitVector;
}

namespace Tolvan::DocumentSets {

// Document ids are 24-bit.
inline constexpr std::uint32_t MAX_DOCUMENT_ID = 0xFFFFFF;
// Delta flag bits.
inline constexpr std::uint8_t DELTA_ADDED = 0x01;
inline constexpr std::uint8_t DELTA_REMOVED = 0x02;
// A block may be granted up to this many bytes beyond what was asked.
inline constexpr std::uint32_t BLOCK_SLACK = 1024;

// The bytes reserved for block content of `contentSize` bytes: twice the
// content (1.25 times above 1 MiB), at least 1024, so that many deltas fit
// behind it before the block is rewritten.
std::uint32_t BlockReservation(std::uint32_t contentSize);

// The 24-bit check of stored widths: throws KIEIndexFileDamaged naming
// `fileName` when `lastID` is no document id.
void CheckLastDocumentID(std::uint32_t lastID, const std::string& fileName);
[[noreturn]] void ThrowDamaged(const std::string& fileName, const char* what);

// Deflates `bytes` bytes at `data` with zlib at level 1 and the given
// memory level, reusing one deflater across calls. Not thread-safe.
class SnapshotWriter {
public:
    explicit SnapshotWriter(int memoryLevel);
    ~SnapshotWriter();
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    // Appends the snapshot of the first `bitCount` bits of `bits` (u32
    // length then the stream) to `out`. With `emptyWhenNoBits`, a set of
    // no bits is the length 0 and no stream.
    void Append(std::string& out, const Vorsk::BitVector& bits, bool emptyWhenNoBits);

private:
    void* m_Stream;
};

// Reads the snapshot that starts at `position` of [data, data + size) into
// the first bytes of `bits` (at most its bytes in use) and returns the
// position after it. A length beyond the data, a stream that does not end
// within it or that holds more than the vector, throws KIEIndexFileDamaged.
std::size_t ReadSnapshot(const std::uint8_t* data, std::size_t size, std::size_t position, Vorsk::BitVector& bits,
                         const std::string& fileName);

// Appends one Elias delta id list (ascending ids) to `out`.
void AppendIDList(std::string& out, const Vorsk::FastVector<std::uint32_t>& ids);

// Reads one id list at `position` and sets (or clears) each id's bit in
// `bits`, which is not grown; returns the position after the list. An id
// outside the vector or a list its bytes cannot hold throws
// KIEIndexFileDamaged.
std::size_t ApplyIDList(const std::uint8_t* data, std::size_t size, std::size_t position, Vorsk::BitVector& bits,
                        bool value, const std::string& fileName);

// Applies the deltas in [position, size): `withRemovals` says whether a
// delta's removed list is stored.
void ApplyDeltas(const std::uint8_t* data, std::size_t size, std::size_t position, Vorsk::BitVector& bits,
                 bool withRemovals, const std::string& fileName);

// Whether any bit below `bits.size()` is set.
bool AnyBitSet(const Vorsk::BitVector& bits);

} // namespace Tolvan::DocumentSets
