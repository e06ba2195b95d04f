// Iterators over lists, filtered iterators and the filters.

#include "PavexTestSupport.h"

#include <Pavex/PavexClassRepository.h>
#include <Pavex/PavexFilters.h>
#include <Pavex/PavexIterators.h>
#include <Pavex/PavexPersistentFilers.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace PavexFiltersTest {

class TShape : public Pavex::TObject {
    PAVEX_DECLARE_CLASS(TShape, Pavex::TObject)

public:
    explicit TShape(int id = 0) : Id(id) {}
    int Id;
};
PAVEX_DEFINE_CLASS(TShape)

class TCircle : public TShape {
    PAVEX_DECLARE_CLASS(TCircle, TShape)

public:
    explicit TCircle(int id = 0) : TShape(id) {}
};
PAVEX_DEFINE_CLASS(TCircle)

class TLabel : public Pavex::TObject {
    PAVEX_DECLARE_CLASS(TLabel, Pavex::TObject)
};
PAVEX_DEFINE_CLASS(TLabel)

// Accepts shapes with an even id.
class TEvenFilter : public Pavex::TFilterItem {
    PAVEX_DECLARE_CLASS(TEvenFilter, Pavex::TFilterItem)

public:
    bool Matches(const Pavex::TObject* object) override
    {
        const auto* shape = dynamic_cast<const TShape*>(object);
        return shape != nullptr && shape->Id % 2 == 0;
    }
};
PAVEX_DEFINE_CLASS(TEvenFilter)

// Rejects everything.
class TNoneFilter : public Pavex::TFilterItem {
    PAVEX_DECLARE_CLASS(TNoneFilter, Pavex::TFilterItem)

public:
    bool Matches(const Pavex::TObject*) override { return false; }
};
PAVEX_DEFINE_CLASS(TNoneFilter)

namespace {

class IteratorsFiltersTest : public PavexTesting::ThrowingContracts {
protected:
    IteratorsFiltersTest()
    {
        for (int id = 0; id < 6; ++id) {
            m_Shapes.push_back(std::make_unique<TShape>(id));
            m_List.Add(m_Shapes.back().get());
        }
    }
    Pavex::ISequentialObjectIteratorPtr Source() { return std::make_shared<Pavex::TListIterator>(&m_List); }
    static std::vector<int> Forward(Pavex::IOneWayObjectIterator& iterator)
    {
        std::vector<int> ids;
        for (iterator.First(); !iterator.AtEnd(); iterator.Next())
            ids.push_back(static_cast<TShape*>(iterator.CurrentItem())->Id);
        return ids;
    }

    std::vector<std::unique_ptr<TShape>> m_Shapes;
    Pavex::TList m_List;
};

TEST_F(IteratorsFiltersTest, FilteredIteratorsShowAcceptedItemsBothWays)
{
    Pavex::TFilteredObjectIterator iterator(Source(), std::make_unique<TEvenFilter>());
    EXPECT_EQ(static_cast<TShape*>(iterator.CurrentItem())->Id, 0);
    EXPECT_EQ(Forward(iterator), (std::vector<int>{0, 2, 4}));
    std::vector<int> back;
    for (iterator.Last(); !iterator.AtStart(); iterator.Previous())
        back.push_back(static_cast<TShape*>(iterator.CurrentItem())->Id);
    EXPECT_EQ(back, (std::vector<int>{4, 2, 0}));
    Pavex::TOneWayFilteredObjectIterator oneWay(Source(), std::make_unique<TEvenFilter>());
    EXPECT_EQ(Forward(oneWay), (std::vector<int>{0, 2, 4}));
}

TEST_F(IteratorsFiltersTest, AnAllRejectingFilterIsAtItsEndAtOnce)
{
    Pavex::TFilteredObjectIterator overList(Source(), std::make_unique<TNoneFilter>());
    EXPECT_TRUE(overList.AtEnd());
    // The list iterator at its end raises the list's index error.
    PAVEX_EXPECT_THROW_TEXT(overList.CurrentItem(), Pavex::EListError, "List index out of bounds (6)");
    Pavex::TFilteredObjectIterator overNull(std::make_shared<Pavex::TNullObjectIterator>(),
                                            std::make_unique<TNoneFilter>());
    EXPECT_TRUE(overNull.AtEnd());
    EXPECT_EQ(overNull.CurrentItem(), nullptr);
}

TEST_F(IteratorsFiltersTest, ANullFilterBehavesAsTheSource)
{
    Pavex::TFilteredObjectIterator iterator(Source(), nullptr);
    EXPECT_EQ(Forward(iterator), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    iterator.Last();
    EXPECT_EQ(static_cast<TShape*>(iterator.CurrentItem())->Id, 5);
}

TEST_F(IteratorsFiltersTest, SettingAnotherFilterKeepsThePosition)
{
    Pavex::TFilteredObjectIterator iterator(Source(), nullptr);
    iterator.Next();
    iterator.SetFilter(std::make_unique<TEvenFilter>());
    // Still at 1, which the new filter would reject.
    EXPECT_EQ(static_cast<TShape*>(iterator.CurrentItem())->Id, 1);
    iterator.Next();
    EXPECT_EQ(static_cast<TShape*>(iterator.CurrentItem())->Id, 2);
}

TEST_F(IteratorsFiltersTest, EmptyCompositesAcceptEverything)
{
    TShape shape;
    Pavex::TAndFilter andFilter;
    Pavex::TOrFilter orFilter;
    EXPECT_TRUE(andFilter.Accepts(&shape));
    EXPECT_TRUE(orFilter.Accepts(&shape));
    orFilter.AddFilter(new TNoneFilter);
    EXPECT_FALSE(orFilter.Accepts(&shape));
    orFilter.AddFilter(new TEvenFilter);
    EXPECT_TRUE(orFilter.Accepts(&shape));
    andFilter.AddFilter(new TEvenFilter);
    andFilter.AddFilter(new TNoneFilter);
    EXPECT_FALSE(andFilter.Accepts(&shape));
    PAVEX_EXPECT_THROW_TEXT(andFilter.Accepts(nullptr), Pavex::EPavexAssertionFailed, "PRE: Assigned(AObj)");
    Pavex::TNotFilter empty;
    PAVEX_EXPECT_THROW_TEXT(empty.Accepts(&shape), Pavex::EPavexAssertionFailed, "PRE: Filters.Count = 1");
}

TEST_F(IteratorsFiltersTest, NotSubclassOfAcceptsUnrelatedAndRejectsDerived)
{
    Pavex::TNotFilter filter(new Pavex::TSubclassOfFilter(TShape::StaticClass()));
    TLabel unrelated;
    TCircle derived;
    TShape itself;
    EXPECT_TRUE(filter.Accepts(&unrelated));
    EXPECT_FALSE(filter.Accepts(&derived));
    EXPECT_FALSE(filter.Accepts(&itself));
    // The filter's class was registered.
    EXPECT_EQ(Pavex::ClassRepository().GetClass("TShape"), TShape::StaticClass());
}

TEST_F(IteratorsFiltersTest, AssigningACompositeCopiesTheWholeTree)
{
    Pavex::ClassRepository().RegisterClasses({TEvenFilter::StaticClass(), TNoneFilter::StaticClass()});
    Pavex::TOrFilter source;
    auto* inner = new Pavex::TAndFilter;
    inner->AddFilter(new TEvenFilter);
    source.AddFilter(inner);
    source.AddFilter(new Pavex::TNotFilter(new Pavex::TSubclassOfFilter(TCircle::StaticClass())));
    Pavex::TOrFilter copy;
    copy.Assign(&source);
    ASSERT_EQ(copy.FilterCount(), 2);
    EXPECT_NE(copy.Filters(0), source.Filters(0));
    EXPECT_EQ(copy.Filters(0)->ClassName(), "TAndFilter");
    // Changing the copy leaves the source as it was.
    static_cast<Pavex::TCompositeFilter*>(copy.Filters(0))->ClearFilters();
    EXPECT_EQ(static_cast<Pavex::TCompositeFilter*>(source.Filters(0))->FilterCount(), 1);
    Pavex::TSubclassOfFilter subclass;
    EXPECT_THROW(subclass.Assign(&source), Pavex::EConvertError);
}

TEST_F(IteratorsFiltersTest, FiltersRoundTripThroughTheStreamByClassName)
{
    Pavex::ClassRepository().RegisterClasses({TEvenFilter::StaticClass(), TNoneFilter::StaticClass()});
    Pavex::TPersistentList list;
    auto* tree = new Pavex::TOrFilter;
    tree->SetPersistent(false);
    auto* both = new Pavex::TAndFilter;
    both->AddFilter(new TEvenFilter);
    both->AddFilter(new Pavex::TNotFilter(new Pavex::TSubclassOfFilter(TCircle::StaticClass())));
    tree->AddFilter(both);
    tree->AddFilter(new Pavex::TSubclassOfFilter(TLabel::StaticClass()));
    list.Add(tree);
    Pavex::TMemoryStream stream;
    Pavex::SaveToStream(&list, stream);
    Pavex::TPersistentList copy;
    Pavex::LoadFromStream(&copy, stream);
    ASSERT_EQ(copy.Count(), 1);
    auto* read = dynamic_cast<Pavex::TOrFilter*>(copy.Items(0));
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->Persistent());
    ASSERT_EQ(read->FilterCount(), 2);
    EXPECT_EQ(static_cast<Pavex::TSubclassOfFilter*>(read->Filters(1))->FilteredClassName(), "TLabel");
    TShape even(2);
    TShape odd(3);
    TCircle evenCircle(4);
    TLabel label;
    for (const Pavex::TObject* object : std::initializer_list<const Pavex::TObject*>{&even, &odd, &evenCircle, &label})
        EXPECT_EQ(read->Accepts(object), tree->Accepts(object)) << object->ClassName();
    EXPECT_TRUE(read->Accepts(&even));
    EXPECT_FALSE(read->Accepts(&odd));
    EXPECT_FALSE(read->Accepts(&evenCircle));
    EXPECT_TRUE(read->Accepts(&label));
}

TEST_F(IteratorsFiltersTest, NestingIsCapped)
{
    // A chain of not-filters deeper than the reader allows.
    Pavex::TPersistentList list;
    Pavex::TFilterItem* filter = new TEvenFilter;
    for (int depth = 0; depth < 40; ++depth)
        filter = new Pavex::TNotFilter(filter);
    list.Add(filter);
    Pavex::ClassRepository().RegisterClass(TEvenFilter::StaticClass());
    Pavex::TMemoryStream stream;
    Pavex::SaveToStream(&list, stream);
    Pavex::TPersistentList copy;
    PAVEX_EXPECT_THROW_TEXT(Pavex::LoadFromStream(&copy, stream), Pavex::EReadError, "Stream nesting too deep");
}

TEST_F(IteratorsFiltersTest, NullAndProxyIterators)
{
    Pavex::TNullObjectIterator null;
    EXPECT_TRUE(null.AtEnd());
    EXPECT_TRUE(null.AtStart());
    null.Next();
    EXPECT_EQ(null.CurrentItem(), nullptr);
    Pavex::TProxyObjectIterator proxy(Source());
    EXPECT_EQ(Forward(proxy), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    proxy.Last();
    proxy.Previous();
    EXPECT_EQ(static_cast<TShape*>(proxy.CurrentItem())->Id, 4);
    auto* owned = new Pavex::TList;
    owned->Add(m_Shapes[0].get());
    Pavex::TListIterator owner(owned, true, 0);
    EXPECT_FALSE(owner.AtEnd());
}

} // namespace
} // namespace PavexFiltersTest
