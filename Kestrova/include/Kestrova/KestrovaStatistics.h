#pragma once
// KStatistics: the counts of a layout-table subtree (words, words in links,
// links, images, nested tables, non-empty cells) and the largest average of
// non-link words per non-empty cell over its tables. KTable::Statistics and
// KCell::Statistics fill it; the ranking and the essence writer read it.

#include <Kestrova/KestrovaExport.h>
#include <Kestrova/KestrovaCounted.h>

#include <cstdint>

namespace KestrovaNS {

// Counted like the tree's nodes: a new object has count 0, its first holder
// (a Vorsk::SmartPtr) brings it to 1, Release deletes it at 0. The counts are
// unsigned 32-bit and add and subtract with unsigned wrap-around.
class KESTROVA_EXPORT KStatistics : public KCounted<KStatistics> {
public:
    KStatistics() noexcept = default;
    KStatistics(const KStatistics& other) noexcept = default;
    KStatistics& operator=(const KStatistics& other) noexcept = default;

    std::uint32_t Words() const noexcept { return m_Words; }
    std::uint32_t WordsInLinksAndImages() const noexcept { return m_WordsInLinksAndImages; }
    std::uint32_t Links() const noexcept { return m_Links; }
    std::uint32_t Images() const noexcept { return m_Images; }
    std::uint32_t Tables() const noexcept { return m_Tables; }
    std::uint32_t Cells() const noexcept { return m_Cells; }
    double MaxWordsPerCell() const noexcept { return m_MaxWordsPerCell; }

    void AddWords(std::uint32_t count) noexcept { m_Words += count; }
    void AddWordsInLinksAndImages(std::uint32_t count) noexcept { m_WordsInLinksAndImages += count; }
    void AddLinks(std::uint32_t count) noexcept { m_Links += count; }
    void AddImages(std::uint32_t count) noexcept { m_Images += count; }
    void AddTables(std::uint32_t count) noexcept { m_Tables += count; }
    void AddCells(std::uint32_t count) noexcept { m_Cells += count; }

    void SubWords(std::uint32_t count) noexcept { m_Words -= count; }
    void SubWordsInLinksAndImages(std::uint32_t count) noexcept { m_WordsInLinksAndImages -= count; }
    void SubLinks(std::uint32_t count) noexcept { m_Links -= count; }
    void SubImages(std::uint32_t count) noexcept { m_Images -= count; }
    void SubTables(std::uint32_t count) noexcept { m_Tables -= count; }
    void SubCells(std::uint32_t count) noexcept { m_Cells -= count; }

    void MaxWordsPerCell(double value) noexcept { m_MaxWordsPerCell = value; }

    // Every count and the average back to 0; the reference count stays.
    void Clear() noexcept;

private:
    std::uint32_t m_Words = 0;
    std::uint32_t m_WordsInLinksAndImages = 0;
    std::uint32_t m_Links = 0;
    std::uint32_t m_Images = 0;
    std::uint32_t m_Tables = 0;
    std::uint32_t m_Cells = 0;
    double m_MaxWordsPerCell = 0.0;
};

} // namespace KestrovaNS
