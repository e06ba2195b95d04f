/*
 * Keeps null-terminated copies of texts packed into large blocks and hands out pointers that stay
 * valid until the store is destroyed. With sharing on, an index finds an earlier copy of an equal
 * text, and a list ordered by last use decides which entry leaves when the index passes its limit.
 * The index keys are views into the blocks, so a stored copy must not be freed while it is
 * indexed.
 */
#include <VorskParser/VorskTreeStringStore.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace VorskParser {

namespace {

constexpr std::size_t INITIAL_INDEX_ROOM = 100;

} // namespace

TreeStringStore::TreeStringStore(std::uint32_t blockSize, bool sharing, std::uint32_t indexLimit)
    : m_BlockSize(blockSize), m_Sharing(sharing), m_IndexLimit(indexLimit)
{
    m_Index.reserve(INITIAL_INDEX_ROOM);
    m_Current = Allocate(m_BlockSize);
}

TreeStringStore::~TreeStringStore()
{
    for (char* block : m_Blocks)
        delete[] block;
}

char* TreeStringStore::Allocate(std::uint32_t size)
{
    std::unique_ptr<char[]> block(new char[std::max<std::uint32_t>(size, 1)]);
    m_Blocks.push_back(block.get());
    m_Allocated += size;
    return block.release();
}

const char* TreeStringStore::Add(const char* text, std::uint32_t length, bool share)
{
    const bool shared = m_Sharing && share;
    const char* found = nullptr;
    if (shared && Lookup(std::string_view(text, length), found))
        return found;

    const std::uint64_t need = std::uint64_t{length} + 1;
    // m_Used can exceed m_BlockSize once an oversized text has become the current block; a plain
    // subtraction would then wrap to a huge number.
    const std::uint32_t available = m_Used < m_BlockSize ? m_BlockSize - m_Used : 0;
    char* copy;
    // With blocks of 100 and 40 used, a text of 150 needs 151, so it gets its own allocation and
    // m_Used stays 40. With 90 used, a text of 20 needs 21: a new block of 100 starts and the last
    // 10 bytes of the old one stay unused.
    if (need <= available) {
        copy = m_Current + m_Used;
        m_Used += static_cast<std::uint32_t>(need);
    } else if (m_Used != m_BlockSize && need >= m_BlockSize) {
        // A large text gets an allocation of its own; the current block
        // keeps taking small texts.
        copy = Allocate(static_cast<std::uint32_t>(need));
    } else {
        copy = Allocate(need < m_BlockSize ? m_BlockSize : static_cast<std::uint32_t>(need));
        m_Current = copy;
        m_Used = static_cast<std::uint32_t>(need);
    }
    // memcpy must not be given a null pointer even for zero bytes, and an empty text may come with
    // one.
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    if (shared)
        Remember(copy, length);
    return copy;
}

const char* TreeStringStore::Add(const std::string& text, bool share)
{
    return Add(text.data(), static_cast<std::uint32_t>(text.size()), share);
}

const char* TreeStringStore::AddBuffer(VorskFile::MemoryBuffer& buffer, bool share)
{
    const bool shared = m_Sharing && share;
    const std::uint32_t size = buffer.Size();
    const std::uint64_t need = std::uint64_t{size} + 1;
    const std::uint32_t available = m_Used < m_BlockSize ? m_BlockSize - m_Used : 0;
    buffer.SeekG(0);
    const char* found = nullptr;

    if (need <= available) {
        // Read straight into place; the space is only taken when the text
        // is not shared with an earlier copy.
        char* copy = m_Current + m_Used;
        const std::uint32_t length = size == 0 ? 0 : buffer.Get(copy, size);
        copy[length] = '\0';
        if (shared && Lookup(std::string_view(copy, length), found))
            return found;
        m_Used += length + 1;
        if (shared)
            Remember(copy, length);
        return copy;
    }

    const std::uint32_t blockSize = static_cast<std::uint32_t>(std::max<std::uint64_t>(m_BlockSize, need));
    // Until release, the smart pointer owns the block, so returning an earlier copy frees it
    // before it is listed or counted.
    std::unique_ptr<char[]> block(new char[blockSize]);
    const std::uint32_t length = buffer.Get(block.get(), size);
    block[length] = '\0';
    if (shared && Lookup(std::string_view(block.get(), length), found))
        return found;
    char* copy = block.release();
    m_Blocks.push_back(copy);
    m_Allocated += blockSize;
    if (m_Used == m_BlockSize || need < m_BlockSize) {
        m_Current = copy;
        m_Used = static_cast<std::uint32_t>(std::min<std::uint64_t>(need, blockSize));
    }
    if (shared)
        Remember(copy, length);
    return copy;
}

void TreeStringStore::Touch(Entry& entry)
{
    // splice relinks the node without copying it, so the iterators stored in the index stay valid.
    m_UseOrder.splice(m_UseOrder.end(), m_UseOrder, entry.Use);
}

bool TreeStringStore::Lookup(std::string_view text, const char*& out)
{
    if (!m_Sharing)
        return false;
    const auto found = m_Index.find(text);
    if (found == m_Index.end())
        return false;
    out = found->second.Copy;
    Touch(found->second);
    return true;
}

void TreeStringStore::Remember(const char* copy, std::uint32_t length)
{
    if (!m_Sharing)
        return;
    const std::string_view key(copy, length);
    const auto found = m_Index.find(key);
    if (found != m_Index.end()) {
        Touch(found->second);
        return;
    }
    m_UseOrder.push_back(key);
    m_Index.emplace(key, Entry{copy, std::prev(m_UseOrder.end())});
    // With a limit of 0 the entry just added is also the oldest and leaves at once, so no text is
    // ever shared.
    if (m_Index.size() > m_IndexLimit) {
        // The least recently used text leaves the index; its copy stays.
        m_Index.erase(m_UseOrder.front());
        m_UseOrder.pop_front();
    }
}

void TreeStringStore::ClearIndex()
{
    // Texts equal to earlier ones get fresh copies from here on; pointers already handed out stay
    // valid.
    m_Index.clear();
    m_UseOrder.clear();
}

} // namespace VorskParser
