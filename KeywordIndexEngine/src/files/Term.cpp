/*
 * Looks up and counts the documents in a term's weight entries, which must be sorted by ascending
 * DocID. One lookup finds a single document's entry, by bisection or by a forward scan; the others
 * turn the entries into a bit vector or test them against a given one. The early exits and the use
 * of the last entry as the highest ID depend on that order.
 */
#include <KeywordIndexEngine/Term.h>

#include <VorskCore/VorskBitVector.h>

#include <algorithm>
#include <functional>

namespace Tolvan {

// The search begins at start if that lies within the entries, otherwise at the first one. Entries
// before start are not looked at, so a start beyond the wanted document gives a miss. On a miss,
// found keeps its old value.
bool Term::GetDocumentWeight(std::uint32_t documentID, bool binary, const DocIDWeightStruct* const& start,
                             const DocIDWeightStruct*& found) const
{
    const DocIDWeightStruct* first = m_DocumentWeights.begin();
    const DocIDWeightStruct* const last = m_DocumentWeights.end();
    // Ordered comparisons of pointers that may lie outside the vector.
    const std::less<const DocIDWeightStruct*> before;
    if (start != nullptr && !before(last, start) && !before(start, first))
        first = start;
    const std::uint32_t id = documentID & DocIDWeightStruct::MAX_DOC_ID;
    if (binary) {
        const DocIDWeightStruct* entry = std::lower_bound(
            first, last, id, [](const DocIDWeightStruct& weight, std::uint32_t value) { return weight.DocID < value; });
        if (entry == last || entry->DocID != id)
            return false;
        found = entry;
        return true;
    }
    for (const DocIDWeightStruct* entry = first; entry != last; ++entry) {
        if (entry->DocID > id)
            return false;
        if (entry->DocID == id) {
            found = entry;
            return true;
        }
    }
    return false;
}

Vorsk::RefCountToConst<Vorsk::BitVector> Term::GetDocumentList() const
{
    if (m_DocumentWeights.empty())
        return Vorsk::RefCountToConst<Vorsk::BitVector>(new Vorsk::BitVector());
    // The last entry has the highest ID, so IDs 2, 5 and 9 need 10 bits.
    auto* documents = new Vorsk::BitVector(m_DocumentWeights.back().DocID + 1, false);
    Vorsk::RefCountToConst<Vorsk::BitVector> list(documents);
    for (const DocIDWeightStruct& entry : m_DocumentWeights)
        documents->set(entry.DocID, true);
    return list;
}

std::uint32_t Term::CountDocumentsIn(const Vorsk::BitVector& documents) const
{
    const std::uint32_t size = documents.size();
    std::uint32_t count = 0;
    // One above the highest ID, so the first entry is not taken for a repeat.
    std::uint32_t previous = DocIDWeightStruct::MAX_DOC_ID + 1;
    for (const DocIDWeightStruct& entry : m_DocumentWeights) {
        const std::uint32_t id = entry.DocID;
        // Ascending ids: none further is in the set.
        if (id >= size)
            break;
        // Repeats are adjacent and count once: IDs 3, 3, 7 with bits 3 and 7 set give 2.
        if (id != previous && documents.at(id))
            ++count;
        previous = id;
    }
    return count;
}

bool Term::HasDocumentIn(const Vorsk::BitVector& documents) const
{
    const std::uint32_t size = documents.size();
    for (const DocIDWeightStruct& entry : m_DocumentWeights) {
        if (entry.DocID >= size)
            return false;
        if (documents.at(entry.DocID))
            return true;
    }
    return false;
}

} // namespace Tolvan
