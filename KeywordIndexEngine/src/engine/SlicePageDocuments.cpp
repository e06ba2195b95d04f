/*
 * Keeps loaded documents in a list ordered by use, with a map from slice id to list position, and
 * trims the list's tail to a byte budget. Find and Store move a node to the front by splicing,
 * which leaves the positions held in the map valid. Clear raises the generation under the lock in
 * which Store compares it, so a result begun before a clear is dropped.
 */
#include "SlicePageDocuments.h"

namespace Tolvan {

// An estimate, not an exact allocation: a ten-character title and a 30-byte URI, with no sentences
// or prepared words, count 1024 + 20 + 30 = 1074.
std::size_t SlicePageDocuments::Bytes(const Entry& entry)
{
    // The document: its texts (UTF-16) and a fixed share for the rest.
    std::size_t bytes = 1024;
    if (entry.Document) {
        bytes += entry.Document->GetTitle().size() * sizeof(char16_t) + entry.Document->GetURI().size();
        for (const SummarySentence& sentence : entry.Document->GetSummarySentence())
            bytes += sizeof(SummarySentence) + sentence.Sentence().size() * sizeof(char16_t);
        const TextSentences& texts = entry.Document->GetTextSentences();
        bytes += texts.Characters() * sizeof(char16_t) + texts.size() * (sizeof(std::uint32_t) + sizeof(std::uint16_t));
    }
    if (entry.Prepared)
        bytes += entry.Prepared->Bytes();
    return bytes;
}

bool SlicePageDocuments::Find(std::uint32_t sliceID, Entry& entry)
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    const auto found = m_Index.find(sliceID);
    if (found == m_Index.end())
        return false;
    m_Order.splice(m_Order.begin(), m_Order, found->second);
    entry = found->second->Value;
    return true;
}

void SlicePageDocuments::Store(std::uint32_t sliceID, const Entry& entry, std::uint64_t generation)
{
    const std::size_t bytes = Bytes(entry);
    // Such an entry would push out all others and then itself.
    if (bytes > m_Budget)
        return;
    const std::lock_guard<std::mutex> lock(m_Lock);
    if (generation != m_Generation.load(std::memory_order_acquire))
        return;
    const auto found = m_Index.find(sliceID);
    if (found == m_Index.end()) {
        m_Order.push_front(Kept{sliceID, entry, bytes});
        m_Index.emplace(sliceID, m_Order.begin());
    } else if (entry.Prepared && !found->second->Value.Prepared) {
        // The document kept as loaded gets its prepared words.
        m_Order.splice(m_Order.begin(), m_Order, found->second);
        // The old size goes out here; the new one is added below, on the path shared with a fresh
        // insertion.
        m_Bytes -= found->second->Bytes;
        found->second->Value = entry;
        found->second->Bytes = bytes;
    } else {
        return;
    }
    m_Bytes += bytes;
    // The entry just stored sits at the front and fits the budget alone, so the loop ends before
    // reaching it and the list never runs empty.
    while (m_Bytes > m_Budget) {
        const Kept& oldest = m_Order.back();
        m_Bytes -= oldest.Bytes;
        // The index entry goes first, because the id is read from the node that pop_back destroys.
        m_Index.erase(oldest.SliceID);
        m_Order.pop_back();
    }
}

void SlicePageDocuments::Clear()
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    m_Generation.fetch_add(1, std::memory_order_acq_rel);
    m_Order.clear();
    m_Index.clear();
    m_Bytes = 0;
}

std::size_t SlicePageDocuments::GetCount() const
{
    const std::lock_guard<std::mutex> lock(m_Lock);
    return m_Index.size();
}

} // namespace Tolvan
