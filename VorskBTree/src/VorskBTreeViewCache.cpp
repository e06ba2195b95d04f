#include "VorskBTreeViewCache.h"

namespace VorskBTree {

std::uint8_t* BTreeViewCache::Touch(std::uint64_t offset)
{
    const auto found = m_Index.find(offset);
    if (found == m_Index.end())
        return nullptr;
    m_Order.splice(m_Order.end(), m_Order, found->second);
    return found->second->address;
}

void BTreeViewCache::Insert(std::uint64_t offset, std::uint8_t* address)
{
    m_Order.push_back({offset, address});
    try {
        m_Index.emplace(offset, std::prev(m_Order.end()));
    } catch (...) {
        m_Order.pop_back();
        throw;
    }
}

bool BTreeViewCache::Erase(std::uint64_t offset)
{
    const auto found = m_Index.find(offset);
    if (found == m_Index.end())
        return false;
    m_Order.erase(found->second);
    m_Index.erase(found);
    return true;
}

void BTreeViewCache::Clear()
{
    m_Index.clear();
    m_Order.clear();
}

} // namespace VorskBTree
