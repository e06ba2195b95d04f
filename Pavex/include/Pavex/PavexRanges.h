#pragma once
// Ranges over the positions of a text (from 1), and ordered lists of ranges
// that follow each other without overlap: the style runs and the graphical
// objects of the graphical renderer are such ranges.

#include <Pavex/PavexObject.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Pavex {

class PAVEX_EXPORT TRangeObject : public TObject {
    PAVEX_DECLARE_CLASS(TRangeObject, TObject)

public:
    TRangeObject() = default;
    TRangeObject(std::int32_t start, std::int32_t length) : m_Start(start), m_Length(length) {}
    ~TRangeObject() override;

    std::int32_t Start() const noexcept { return m_Start; }
    std::int32_t Length() const noexcept { return m_Length; }
    // Start + Length - 1.
    std::int32_t EndPos() const noexcept { return m_Start + m_Length - 1; }

    // Copies the range; subclasses add their own fields.
    virtual void Assign(const TRangeObject& source);
    // Start -= startDelta; Length += startDelta + endDelta.
    virtual void Extend(std::int32_t startDelta, std::int32_t endDelta);
    virtual void Offset(std::int32_t delta) { m_Start += delta; }
    virtual void SetRange(std::int32_t start, std::int32_t length);
    virtual void SetLength(std::int32_t length) { m_Length = length; }

private:
    std::int32_t m_Start = 0;
    std::int32_t m_Length = 0;
};

class PAVEX_EXPORT TRangeList {
public:
    TRangeList() = default;
    TRangeList(const TRangeList&) = delete;
    TRangeList& operator=(const TRangeList&) = delete;
    virtual ~TRangeList();

    // Takes ownership; returns the index.
    std::int32_t Add(TRangeObject* range);
    void Delete(std::int32_t index);
    void Clear() { m_Items.clear(); }
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_Items.size()); }
    TRangeObject* Items(std::int32_t index) const { return m_Items.at(static_cast<std::size_t>(index)).get(); }

    // The range holding the position (a range of length 0 holds its Start);
    // false with the insertion index when none does.
    bool Find(std::int32_t position, std::int32_t& index) const;
    TRangeObject* FindObject(std::int32_t position) const;
    // Cuts the range at the index after `count` positions; returns the second part.
    TRangeObject* Split(std::int32_t index, std::int32_t count);
    // Splits the range holding the position there, when the position is inside it.
    bool SplitAt(std::int32_t position, std::int32_t& index);
    // The range grows by delta and every later one moves by it.
    void ResizeItem(std::int32_t index, std::int32_t delta);
    // Inserts a range at its Start (splitting the range there), moving the
    // later ranges by its length; takes ownership and returns its index.
    std::int32_t InsertObject(TRangeObject* range, bool& split);

protected:
    void InsertAt(std::int32_t index, TRangeObject* range);
    void Remove(std::int32_t index) { m_Items.erase(m_Items.begin() + index); }

private:
    std::vector<std::unique_ptr<TRangeObject>> m_Items;
};

} // namespace Pavex
