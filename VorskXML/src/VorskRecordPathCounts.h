#pragma once
// How many records of one document had each path so far: a table of open
// addressing over the paths laid end to end in one string, so that a
// document of many records costs no allocation per record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VorskXML::Detail {

class RecordPathCounts {
public:
    // Counts one more record with `path`; answers how many there were with
    // it so far, this one included.
    std::uint32_t Add(std::u16string_view path);

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t offset = 0;  // of the path in m_Paths
        std::size_t length = 0;
        std::uint32_t count = 0; // 0: the slot is free
    };

    void Grow();

    std::vector<Slot> m_Slots;  // a power of two in size, at most half used
    std::size_t m_Used = 0;
    std::u16string m_Paths;
};

} // namespace VorskXML::Detail
