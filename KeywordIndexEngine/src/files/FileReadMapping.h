#pragma once
// A read-only shared mapping of a file that the store writes through its
// own descriptor: readers take the bytes straight from the system's cache
// instead of a read call each. A shared mapping shows every write of the
// file as soon as it is made, so the mapping never holds stale bytes; what
// it must never do is touch a page past the file's end (a bus error). So it
// tells how far it may be read, and that bound only grows at Cover, after
// the file's length is asked of the system.
//
// The mapping reserves address space in whole MAPPING_STEP steps past the
// file's end, so the file's growth costs a length check, not a new mapping.
// Everything here is best effort: a descriptor or mapping the system
// refuses leaves Covered() at 0 and the reader on its read calls.
//
// Not thread-safe: the file's users serialise every call and every read of
// the mapped bytes (the position file's critical section).

#include <cstdint>
#include <string>

namespace Tolvan::Detail {

class FileReadMapping {
public:
    static constexpr std::uint64_t MAPPING_STEP = std::uint64_t{16} << 20;

    // Opens the file for reading (no lock: the store's own descriptor
    // holds the file's lock); nothing is mapped yet.
    explicit FileReadMapping(const std::string& path);
    ~FileReadMapping();
    FileReadMapping(const FileReadMapping&) = delete;
    FileReadMapping& operator=(const FileReadMapping&) = delete;

    // Bytes [0, Covered()) may be read at Bytes().
    const std::uint8_t* Bytes() const { return m_Bytes; }
    std::uint64_t Covered() const { return m_Covered; }

    // Makes up to `size` bytes readable, as far as the file reaches, and
    // returns Covered().
    std::uint64_t Cover(std::uint64_t size);
    // Before the file is cut to `size`: no byte at or past it is read
    // through the mapping until Cover finds it again.
    void Truncate(std::uint64_t size)
    {
        if (m_Covered > size)
            m_Covered = size;
    }

private:
    void Unmap();

    int m_Descriptor = -1;
    const std::uint8_t* m_Bytes = nullptr;
    std::uint64_t m_Mapped = 0;
    std::uint64_t m_Covered = 0;
};

} // namespace Tolvan::Detail
