#include <Pavex/PavexContracts.h>
#include <Pavex/PavexRanges.h>

namespace Pavex {

PAVEX_DEFINE_CLASS(TRangeObject)

TRangeObject::~TRangeObject() = default;

void TRangeObject::Assign(const TRangeObject& source)
{
    m_Start = source.m_Start;
    m_Length = source.m_Length;
}

void TRangeObject::Extend(std::int32_t startDelta, std::int32_t endDelta)
{
    m_Start -= startDelta;
    m_Length += startDelta + endDelta;
}

void TRangeObject::SetRange(std::int32_t start, std::int32_t length)
{
    m_Start = start;
    SetLength(length);
}

TRangeList::~TRangeList() = default;

std::int32_t TRangeList::Add(TRangeObject* range)
{
    m_Items.emplace_back(range);
    return Count() - 1;
}

void TRangeList::Delete(std::int32_t index)
{
    m_Items.erase(m_Items.begin() + index);
}

void TRangeList::InsertAt(std::int32_t index, TRangeObject* range)
{
    m_Items.emplace(m_Items.begin() + index, range);
}

bool TRangeList::Find(std::int32_t position, std::int32_t& index) const
{
    std::int32_t lo = 0;
    std::int32_t hi = Count() - 1;
    while (lo <= hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        const TRangeObject& range = *m_Items[static_cast<std::size_t>(mid)];
        const std::int32_t last = range.Length() == 0 ? range.Start() : range.EndPos();
        if (position < range.Start()) {
            hi = mid - 1;
        } else if (position > last) {
            lo = mid + 1;
        } else {
            index = mid;
            return true;
        }
    }
    index = lo;
    return false;
}

TRangeObject* TRangeList::FindObject(std::int32_t position) const
{
    std::int32_t index = 0;
    return Find(position, index) ? Items(index) : nullptr;
}

TRangeObject* TRangeList::Split(std::int32_t index, std::int32_t count)
{
    TRangeObject* range = Items(index);
    TObject* made = range->ClassType()->Create();
    auto* second = dynamic_cast<TRangeObject*>(made);
    PAVEX_CHECK(second != nullptr, "Range class has a plain constructor");
    second->Assign(*range);
    second->Extend(-count, 0);
    range->SetLength(count);
    InsertAt(index + 1, second);
    return second;
}

bool TRangeList::SplitAt(std::int32_t position, std::int32_t& index)
{
    if (!Find(position, index))
        return false;
    const TRangeObject* range = Items(index);
    if (position <= range->Start())
        return false;
    Split(index, position - range->Start());
    ++index;
    return true;
}

void TRangeList::ResizeItem(std::int32_t index, std::int32_t delta)
{
    TRangeObject* range = Items(index);
    range->SetLength(range->Length() + delta);
    for (std::int32_t i = index + 1; i < Count(); ++i)
        Items(i)->Offset(delta);
}

std::int32_t TRangeList::InsertObject(TRangeObject* range, bool& split)
{
    split = false;
    std::int32_t index = 0;
    if (Find(range->Start(), index) && range->Start() > Items(index)->Start()) {
        Split(index, range->Start() - Items(index)->Start());
        ++index;
        split = true;
    }
    InsertAt(index, range);
    for (std::int32_t i = index + 1; i < Count(); ++i)
        Items(i)->Offset(range->Length());
    return index;
}

} // namespace Pavex
