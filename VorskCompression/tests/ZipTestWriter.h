/*
 * Builds an archive in memory in one pass: each entry's local record goes straight into the output
 * while its central directory record collects in a second string, which is appended afterwards,
 * followed by the end record. The integer helpers produce the little-endian fields, and the layout
 * returned with the bytes tells a test where each record starts, so that it can patch fields in
 * place.
 */
#pragma once
// A small ZIP writer for the tests of the ZIP readers: sound archives of
// stored and deflated entries to start from, with what the records declare
// open to override, so a test can damage them on purpose.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VorskCompression::Testing {

inline std::string U16(std::uint16_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

inline std::string U32(std::uint32_t value)
{
    // Low half first: 0x04034B50 becomes the bytes 50 4B 03 04.
    return U16(static_cast<std::uint16_t>(value)) + U16(static_cast<std::uint16_t>(value >> 16));
}

inline std::string RawDeflate(const std::string& data)
{
    z_stream stream{};
    // Negative window bits make zlib emit a bare deflate stream without its header and checksum
    // trailer, the form ZIP method 8 stores.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound leaves room for the whole result, so a single Z_FINISH call is enough; total_out
    // then trims the excess.
    std::string output(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    deflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    return output;
}

inline std::uint32_t Crc(const std::string& data)
{
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

struct ZipEntry {
    ZipEntry(std::string name_, std::string data_, std::uint16_t method_ = 8, std::uint16_t flags_ = 0,
             std::uint16_t time_ = 0x7000, std::uint16_t date_ = 0x3192)
        : name(std::move(name_)), data(std::move(data_)), method(method_), flags(flags_), time(time_), date(date_)
    {
    }

    std::string name; // bytes as stored
    std::string data;
    std::uint16_t method;
    std::uint16_t flags;
    std::uint16_t time; // 14:00:00 unless given
    // Packed as year since 1980, month and day in 7, 4 and 5 bits: 0x3192 gives 24, 12 and 18.
    std::uint16_t date; // 2004-12-18 unless given
    // What the records declare, when not the truth.
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> size;
    // Replaces only the payload and the compressed size, which follows its length; the CRC and
    // uncompressed size still come from data unless overridden too.
    std::optional<std::string> stored; // the bytes stored, when not the encoded data
};

struct ZipLayout {
    std::string bytes;
    std::vector<std::size_t> localOffsets;
    std::size_t centralOffset = 0;
    std::size_t endOffset = 0;
};

inline ZipLayout BuildZip(const std::vector<ZipEntry>& entries, const std::string& comment = std::string(),
                   const std::string& prefix = std::string())
{
    ZipLayout layout;
    layout.bytes = prefix;
    std::string central;
    for (const ZipEntry& entry : entries) {
        // Only method 8 is encoded; under any other number the data goes in unchanged.
        const std::string stored =
            entry.stored ? *entry.stored : (entry.method == 8 ? RawDeflate(entry.data) : entry.data);
        const std::uint32_t crc = entry.crc ? *entry.crc : Crc(entry.data);
        const std::uint32_t size = entry.size ? *entry.size : static_cast<std::uint32_t>(entry.data.size());
        // The 26 bytes both headers share, so an override shows up alike in the local and central
        // records.
        const std::string common = U16(20) + U16(entry.flags) + U16(entry.method) + U16(entry.time) +
                                   U16(entry.date) + U32(crc) + U32(static_cast<std::uint32_t>(stored.size())) +
                                   U32(size) + U16(static_cast<std::uint16_t>(entry.name.size())) + U16(0);
        // Must be taken before the local record is appended. Offsets count the prefix: after a
        // 10-byte prefix the first entry is at 10.
        layout.localOffsets.push_back(layout.bytes.size());
        central += std::string("PK\x01\x02", 4) + U16(20) + common + U16(0) + U16(0) + U16(0) + U32(0) +
                   U32(static_cast<std::uint32_t>(layout.bytes.size())) + entry.name;
        layout.bytes += std::string("PK\x03\x04", 4) + common + entry.name + stored;
    }
    layout.centralOffset = layout.bytes.size();
    layout.bytes += central;
    layout.endOffset = layout.bytes.size();
    const auto count = static_cast<std::uint16_t>(entries.size());
    layout.bytes += std::string("PK\x05\x06", 4) + U16(0) + U16(0) + U16(count) + U16(count) +
                    U32(static_cast<std::uint32_t>(central.size())) +
                    U32(static_cast<std::uint32_t>(layout.centralOffset)) +
                    U16(static_cast<std::uint16_t>(comment.size())) + comment;
    return layout;
}

// Overwrites four bytes without moving the rest, provided offset + 4 lies within bytes. For
// example, localOffsets[0] + 14 is the first entry's local CRC.
inline void Patch32(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    bytes.replace(offset, 4, U32(value));
}

} // namespace VorskCompression::Testing
