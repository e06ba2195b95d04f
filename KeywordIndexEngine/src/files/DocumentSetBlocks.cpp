/*
 * Encodes and decodes the byte blocks in which sets of document ids are stored. A set is first
 * written as a deflated bitmap, and later changes are appended behind it as deltas of added and
 * removed ids. Reading runs the same way: ReadSnapshot fills a vector the caller has already sized
 * and returns the position at which ApplyDeltas goes on to the end of the block. Damage found
 * while decoding ends in ThrowDamaged, which names the file.
 */
#include "DocumentSetBlocks.h"

#include <KeywordIndexEngine/KIEIndexFileDamaged.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskBitsReaderWriter.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskEliasDeltaCodes.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <Platform/Utf8.h>

#include <zlib.h>

#include <cstring>
#include <new>
#include <stdexcept>

VORSK_DEFINE_EXCEPTION(Tolvan::KIEIndexFileDamaged)

namespace Tolvan::DocumentSets {

namespace {

constexpr std::uint32_t BLOCKS_LARGE_CONTENT = 1048576;
constexpr int BLOCKS_SNAPSHOT_LEVEL = 1;
// Shared by the deflate and inflate set-up. A positive 15 means a 32 KiB window with the zlib
// header and checksum, so changing it would affect blocks already stored.
constexpr int BLOCKS_WINDOW_BITS = 15;

std::u16string BlocksWidenASCII(const char* text)
{
    std::u16string wide;
    for (; *text != '\0'; ++text)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return wide;
}

std::uint32_t BlocksReadU32(const std::uint8_t* at)
{
    std::uint32_t value;
    // The length can stand at any byte offset, so it is copied rather than read through a cast
    // pointer. It is taken in the machine's own byte order.
    std::memcpy(&value, at, 4);
    return value;
}

} // namespace

std::uint32_t BlockReservation(std::uint32_t contentSize)
{
    // For example, 400 bytes want 800 and get the minimum of 1024, 3000 bytes get 6000, and
    // 2097152 bytes, being above 1 MiB, get 2621440.
    const double factor = contentSize > BLOCKS_LARGE_CONTENT ? 1.25 : 2.0;
    const double wanted = static_cast<double>(contentSize) * factor;
    // The test comes before the cast because converting a double beyond the 32-bit range is
    // undefined; such a size is capped instead.
    if (wanted >= 4294967295.0)
        return 0xFFFFFFFF;
    const auto reserved = static_cast<std::uint32_t>(wanted);
    return reserved < 1024 ? 1024 : reserved;
}

void ThrowDamaged(const std::string& fileName, const char* what)
{
    throw KIEIndexFileDamaged(KIE_MESSAGE(KIEMessages::INDEX_FILE_DAMAGED, Platform::WidenUtf8(fileName), BlocksWidenASCII(what)));
}

void CheckLastDocumentID(std::uint32_t lastID, const std::string& fileName)
{
    if (lastID > MAX_DOCUMENT_ID)
        ThrowDamaged(fileName, "a set reaches beyond the document ids");
}

SnapshotWriter::SnapshotWriter(int memoryLevel) : m_Stream(new z_stream{})
{
    auto* stream = static_cast<z_stream*>(m_Stream);
    if (deflateInit2(stream, BLOCKS_SNAPSHOT_LEVEL, Z_DEFLATED, BLOCKS_WINDOW_BITS, memoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        // The destructor does not run for a constructor that throws, so the stream is freed here.
        delete stream;
        throw std::bad_alloc();
    }
}

SnapshotWriter::~SnapshotWriter()
{
    auto* stream = static_cast<z_stream*>(m_Stream);
    deflateEnd(stream);
    delete stream;
}

void SnapshotWriter::Append(std::string& out, const Vorsk::BitVector& bits, bool emptyWhenNoBits)
{
    const std::size_t lengthAt = out.size();
    // Holds the place of the length, which is known only after deflating. On the early return
    // below these four zero bytes are the whole snapshot.
    out.append(4, '\0');
    const std::uint32_t bytes = bits.sizeInBytes();
    if (bytes == 0 && emptyWhenNoBits)
        return;
    auto* stream = static_cast<z_stream*>(m_Stream);
    // A reset keeps the deflater's memory but starts a new stream with total_out at 0, which is
    // why total_out gives this snapshot's length at the end.
    deflateReset(stream);
    // The bits past the size in the last byte have no defined value: they
    // are stored cleared, so equal sets give equal bytes.
    std::uint8_t last = 0;
    if (bytes != 0) {
        // For 13 bits the tail is 5, and 0xFF00 >> 5 has the low byte 0xF8, which keeps the top
        // five bits of the last byte.
        const std::uint32_t tail = bits.size() % 8;
        last = bits.getPtr()[bytes - 1];
        if (tail != 0)
            last = static_cast<std::uint8_t>(last & (0xFF00U >> tail));
    }
    // Room for the worst case is made up front, so that the finishing call can end the stream
    // without a loop for more output.
    const uLong bound = deflateBound(stream, bytes);
    const std::size_t streamAt = out.size();
    out.resize(streamAt + bound);
    stream->next_out = reinterpret_cast<Bytef*>(out.data() + streamAt);
    stream->avail_out = static_cast<uInt>(bound);
    stream->next_in = const_cast<Bytef*>(bits.getPtr());
    // The vector's last byte is held back, and its cleared copy is fed as a second piece; the
    // caller's vector is not modified.
    stream->avail_in = bytes == 0 ? 0 : bytes - 1;
    int status = deflate(stream, Z_NO_FLUSH);
    // With one byte or none the first call has no input, and zlib may answer Z_BUF_ERROR for lack
    // of progress. That is no failure, and the finishing call can still go on.
    if (status == Z_OK || status == Z_BUF_ERROR) {
        stream->next_in = &last;
        stream->avail_in = bytes == 0 ? 0 : 1;
        status = deflate(stream, Z_FINISH);
    }
    if (status != Z_STREAM_END)
        throw VorskCompression::CompressionCorruptedStreamException();
    const auto written = static_cast<std::uint32_t>(stream->total_out);
    // Cuts off the unused part of the worst-case room before the real length is filled in.
    out.resize(streamAt + written);
    std::memcpy(out.data() + lengthAt, &written, 4);
}

std::size_t ReadSnapshot(const std::uint8_t* data, std::size_t size, std::size_t position, Vorsk::BitVector& bits,
                         const std::string& fileName)
{
    // The order matters: the subtraction is unsigned and would wrap if the position lay beyond the
    // size.
    if (size < position || size - position < 4)
        ThrowDamaged(fileName, "a set's length lies beyond its block");
    const std::uint32_t length = BlocksReadU32(data + position);
    position += 4;
    if (length > size - position)
        ThrowDamaged(fileName, "a set's length lies beyond its block");
    // A length of 0 stands for a set without bits and leaves the vector as the caller made it.
    if (length == 0)
        return position;
    z_stream stream{};
    if (inflateInit2(&stream, BLOCKS_WINDOW_BITS) != Z_OK)
        throw std::bad_alloc();
    stream.next_in = const_cast<Bytef*>(data + position);
    stream.avail_in = length;
    stream.next_out = bits.getPtr();
    // The output is limited to the vector's bytes, so a longer stream cannot reach its end and is
    // refused below. A shorter one is accepted and leaves the remaining bytes as they were.
    stream.avail_out = bits.sizeInBytes();
    const int status = inflate(&stream, Z_FINISH);
    // Released before the status is looked at, so that the throw does not leak the inflater.
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        ThrowDamaged(fileName, "a compressed set does not decode");
    return position + length;
}

void AppendIDList(std::string& out, const Vorsk::FastVector<std::uint32_t>& ids)
{
    Vorsk::ByteStreamBuf buffer;
    VorskCompression::BitsReaderWriter writer(&buffer);
    VorskCompression::EliasDeltaCodes::Compress(ids, true, writer, 0);
    out.append(buffer.Bytes());
}

std::size_t ApplyIDList(const std::uint8_t* data, std::size_t size, std::size_t position, Vorsk::BitVector& bits,
                        bool value, const std::string& fileName)
{
    if (position >= size)
        ThrowDamaged(fileName, "a delta ends before its list");
    VorskFile::StaticMemoryBuffer buffer(static_cast<const void*>(data + position),
                                         static_cast<std::uint32_t>(size - position));
    VorskCompression::BitsReaderWriter reader(&buffer);
    try {
        VorskCompression::EliasDeltaCodes::Uncompress(reader, true, bits, value, false, 0);
    } catch (const VorskCompression::CompressionException&) {
        // Turns the decoder's own exception into the one the stores report, with the file's name.
        // ThrowDamaged does not return, so the position below is computed only for a list that
        // decoded.
        ThrowDamaged(fileName, "a delta's id list does not decode");
    }
    return position + buffer.TellG();
}

void ApplyDeltas(const std::uint8_t* data, std::size_t size, std::size_t position, Vorsk::BitVector& bits,
                 bool withRemovals, const std::string& fileName)
{
    while (position < size) {
        const std::uint8_t flags = data[position++];
        // An unknown flag would leave the length of what follows unknown, so reading cannot go on
        // past it.
        if ((flags & ~(DELTA_ADDED | DELTA_REMOVED)) != 0)
            ThrowDamaged(fileName, "a delta has an unknown flag");
        if ((flags & DELTA_ADDED) != 0)
            position = ApplyIDList(data, size, position, bits, true, fileName);
        // Removals come after additions, so an id in both lists ends up cleared. Without stored
        // removals the flag may be set but no list follows it, so `withRemovals` must match the
        // way the block was written.
        if ((flags & DELTA_REMOVED) != 0 && withRemovals)
            position = ApplyIDList(data, size, position, bits, false, fileName);
    }
}

bool AnyBitSet(const Vorsk::BitVector& bits)
{
    return bits.findFirstSetBit(bits.begin(), bits.end()) != bits.end();
}

} // namespace Tolvan::DocumentSets
