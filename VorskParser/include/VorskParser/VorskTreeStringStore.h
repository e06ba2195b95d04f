#pragma once
// TreeStringStore: the bytes of the tag names and texts of an HTML document
// tree. Texts are copied, NUL-terminated, into large blocks and never moved
// or freed before the store itself, so the pointers handed out stay valid
// for the life of the store.
//
// With sharing on, an index of recently stored texts lets an equal text
// asked to be shared point to the copy made before. The index holds at most
// `indexLimit` texts and forgets the least recently used first, so a long
// page cannot make it grow without bound. The store is not locked: one
// thread fills it.

#include <VorskParser/VorskParserExport.h>

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace VorskFile {
class MemoryBuffer;
}

namespace VorskParser {

class VORSKPARSER_EXPORT TreeStringStore {
public:
    TreeStringStore(std::uint32_t blockSize, bool sharing, std::uint32_t indexLimit);
    ~TreeStringStore();
    TreeStringStore(const TreeStringStore&) = delete;
    TreeStringStore& operator=(const TreeStringStore&) = delete;

    // Stores a copy of `length` bytes of `text` (or returns an equal shared
    // copy when `share` is set and the index holds one).
    const char* Add(const char* text, std::uint32_t length, bool share);
    const char* Add(const std::string& text, bool share);
    // Stores the whole content of `buffer` (read from its start) likewise.
    const char* AddBuffer(VorskFile::MemoryBuffer& buffer, bool share);

    // With sharing on: the stored copy equal to `text`, marked as just used.
    bool Lookup(std::string_view text, const char*& out);
    // Enters a stored copy of `length` bytes into the index.
    void Remember(const char* copy, std::uint32_t length);
    // Forgets every indexed text; the stored texts stay.
    void ClearIndex();

    // Bytes of every allocation made so far.
    std::uint64_t AllocatedBytes() const { return m_Allocated; }

private:
    // Least recently used first.
    using UseOrder = std::list<std::string_view>;

    struct Entry {
        const char* Copy;
        UseOrder::iterator Use;
    };

    char* Allocate(std::uint32_t size);
    void Touch(Entry& entry);

    std::uint32_t m_BlockSize;
    std::vector<char*> m_Blocks;
    std::uint32_t m_Used = 0;
    char* m_Current = nullptr;
    bool m_Sharing;
    std::uint32_t m_IndexLimit;
    // Keys view the stored copies.
    std::unordered_map<std::string_view, Entry> m_Index;
    UseOrder m_UseOrder;
    std::uint64_t m_Allocated = 0;
};

} // namespace VorskParser
