/*
 * Pairs a list in order of use, newest at the back, with an index of list iterators, so that
 * finding, moving and forgetting a view need no walk through the list.
 */
#include "VorskBTreeViewCache.h"

namespace VorskBTree {

std::uint8_t* BTreeViewCache::Touch(std::uint64_t offset)
{
    // The newest view stays the newest.
    if (m_NewestAddress != nullptr && offset == m_NewestOffset)
        return m_NewestAddress;
    const auto found = m_Index.find(offset);
    if (found == m_Index.end())
        return nullptr;
    // Splicing relinks the node in place, so the iterator stored in m_Index stays valid.
    m_Order.splice(m_Order.end(), m_Order, found->second);
    m_NewestOffset = offset;
    m_NewestAddress = found->second->address;
    return m_NewestAddress;
}

void BTreeViewCache::Insert(std::uint64_t offset, std::uint8_t* address)
{
    m_Order.push_back({offset, address});
    try {
        m_Index.emplace(offset, std::prev(m_Order.end()));
    } catch (...) {
        // Keeps list and index in step when the index insertion throws.
        m_Order.pop_back();
        throw;
    }
    m_NewestOffset = offset;
    m_NewestAddress = address;
}

bool BTreeViewCache::Erase(std::uint64_t offset)
{
    const auto found = m_Index.find(offset);
    if (found == m_Index.end())
        return false;
    m_Order.erase(found->second);
    m_Index.erase(found);
    if (m_NewestAddress != nullptr && offset == m_NewestOffset)
        m_NewestAddress = nullptr;
    return true;
}

void BTreeViewCache::Clear()
{
    m_Index.clear();
    m_Order.clear();
    m_NewestAddress = nullptr;
}

} // namespace VorskBTree
