#include <Pavex/PavexFilters.h>
#include <Pavex/PavexIterators.h>

namespace Pavex {

IOneWayObjectIterator::~IOneWayObjectIterator() = default;
ISequentialObjectIterator::~ISequentialObjectIterator() = default;
TIndexedIterator::~TIndexedIterator() = default;
TNullObjectIterator::~TNullObjectIterator() = default;
TProxyObjectIterator::~TProxyObjectIterator() = default;

TListIterator::TListIterator(TList* list, bool ownsList, std::int32_t startIndex)
    : TIndexedIterator(startIndex), m_List(list), m_OwnsList(ownsList)
{
}

TListIterator::~TListIterator()
{
    if (m_OwnsList)
        delete m_List;
}

// ---- TOneWayFilteredObjectIterator ------------------------------------------------

TOneWayFilteredObjectIterator::TOneWayFilteredObjectIterator(IOneWayObjectIteratorPtr source,
                                                             std::unique_ptr<TFilterItem> filter)
    : m_Source(std::move(source)), m_Filter(std::move(filter))
{
    if (!m_Source->AtEnd())
        SkipForward();
}

TOneWayFilteredObjectIterator::~TOneWayFilteredObjectIterator() = default;

void TOneWayFilteredObjectIterator::SkipForward()
{
    if (!m_Filter)
        return;
    while (!m_Filter->Accepts(m_Source->CurrentItem())) {
        m_Source->Next();
        if (m_Source->AtEnd())
            break;
    }
}

void TOneWayFilteredObjectIterator::First()
{
    m_Source->First();
    if (!m_Source->AtEnd())
        SkipForward();
}

void TOneWayFilteredObjectIterator::Next()
{
    m_Source->Next();
    if (!m_Source->AtEnd())
        SkipForward();
}

void TOneWayFilteredObjectIterator::SetFilter(std::unique_ptr<TFilterItem> filter)
{
    m_Filter = std::move(filter);
}

// ---- TFilteredObjectIterator ----------------------------------------------------------

TFilteredObjectIterator::TFilteredObjectIterator(ISequentialObjectIteratorPtr source,
                                                 std::unique_ptr<TFilterItem> filter)
    : m_Source(std::move(source)), m_Filter(std::move(filter))
{
    if (!m_Source->AtEnd())
        SkipForward();
}

TFilteredObjectIterator::~TFilteredObjectIterator() = default;

void TFilteredObjectIterator::SkipForward()
{
    if (!m_Filter)
        return;
    while (!m_Filter->Accepts(m_Source->CurrentItem())) {
        m_Source->Next();
        if (m_Source->AtEnd())
            break;
    }
}

void TFilteredObjectIterator::SkipBackward()
{
    if (!m_Filter)
        return;
    while (!m_Filter->Accepts(m_Source->CurrentItem())) {
        m_Source->Previous();
        if (m_Source->AtStart())
            break;
    }
}

void TFilteredObjectIterator::First()
{
    m_Source->First();
    if (!m_Source->AtEnd())
        SkipForward();
}

void TFilteredObjectIterator::Next()
{
    m_Source->Next();
    if (!m_Source->AtEnd())
        SkipForward();
}

void TFilteredObjectIterator::Last()
{
    m_Source->Last();
    if (!m_Source->AtStart())
        SkipBackward();
}

void TFilteredObjectIterator::Previous()
{
    m_Source->Previous();
    if (!m_Source->AtStart())
        SkipBackward();
}

void TFilteredObjectIterator::SetFilter(std::unique_ptr<TFilterItem> filter)
{
    m_Filter = std::move(filter);
}

} // namespace Pavex
