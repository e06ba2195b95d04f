/*
 * Keeps the document lists of terms whose ids start at FIRST_TERM_ID, in a FileDocIDList that
 * numbers its lists from 0. Ids are shifted down on the way in, and Shrink shifts the reported
 * list numbers back up.
 */
#include <KeywordIndexEngine/FileSmallTerms.h>

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include <stdexcept>

namespace Tolvan {

FileSmallTerms::FileSmallTerms(const KeywordIndexEngineInternalConfig& config, bool readOnly)
    : FileDocIDList(config, "SmallTerms", config.GetSmallTermsIndexGrowSize(), config.GetSmallTermsCacheSize(), true,
                    readOnly)
{
}

FileSmallTerms::~FileSmallTerms() = default;

std::int32_t FileSmallTerms::Release() const noexcept
{
    // The new count is kept in a local because the member is gone after `delete this`.
    const std::int32_t count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

void FileSmallTerms::AddDocuments(std::uint32_t termID, const IDList& documentIDs)
{
    // A smaller id would wrap around in the unsigned subtraction below and reach a wrong list.
    if (termID < FIRST_TERM_ID)
        throw std::out_of_range("not a small term");
    AddInfo(termID - FIRST_TERM_ID, documentIDs, IDList());
}

void FileSmallTerms::GetValidDocuments(std::uint32_t termID, Vorsk::BitVector& valid) const
{
    // Here a smaller id just leaves `valid` unchanged, as does a term without a list.
    if (termID < FIRST_TERM_ID)
        return;
    SharedBits bits;
    LoadBitVector(termID - FIRST_TERM_ID, bits);
    if (!bits.IsNull())
        valid |= *bits;
}

void FileSmallTerms::Shrink(const std::u16string& targetFolder, const IDList& removed, const IDPairs& changed,
                            IDList& removedTerms, IDPairs& changedTerms,
                            const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                            const std::atomic<bool>& stop)
{
    IDList removedLists;
    IDPairs changedLists;
    FileDocIDList::Shrink(targetFolder, removed, changed, removedLists, changedLists, true, progress, stop);
    // After a stop the lists may be incomplete, so nothing is reported.
    if (stop.load(std::memory_order_relaxed))
        return;
    for (std::uint32_t list : removedLists)
        removedTerms.push_back(list + FIRST_TERM_ID);
    for (const auto& [from, to] : changedLists)
        changedTerms.push_back({from + FIRST_TERM_ID, to + FIRST_TERM_ID});
}

} // namespace Tolvan
