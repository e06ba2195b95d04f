/*
 * Supplies entries that carry three integers, and a definition that files each entry under a group
 * for one of two of them. GetGroup looks for the key among the parent's children and makes a group
 * only when none has it; CompareGroups orders groups by that same key. Constructing and destroying
 * entries moves one static count, which the tests read to check ownership. The renderer turns row
 * indexes into offsets and back by multiplying and dividing by 16.
 */
#pragma once
// Objects, group definitions (by a key, one or two levels) and a renderer
// over a grouped list, for the grouped list's tests.

#include <Pavex/PavexCustomView.h>
#include <Pavex/PavexGroupedObjectList.h>

#include <string>

namespace PavexGroupedTest {

class TEntry : public Pavex::TObject {
    PAVEX_DECLARE_CLASS(TEntry, Pavex::TObject)

public:
    TEntry(int key = 0, int sub = 0, int order = 0) : Key(key), Sub(sub), Order(order) { ++alive; }
    ~TEntry() override { --alive; }
    int Key;
    int Sub;
    int Order;
    // Entries constructed and not yet destroyed, whichever list holds them.
    static int alive;
};

class TKeyGroup : public Pavex::TGroupItem {
    PAVEX_DECLARE_CLASS(TKeyGroup, Pavex::TGroupItem)

public:
    TKeyGroup() = default;
    // The parent is asked for its level, so it must not be null.
    TKeyGroup(Pavex::TGroupItem* parent, Pavex::TGroupedObjectList* list, Pavex::TGroupDefinition* definition, int key)
        : TGroupItem(parent, list, definition, key, parent->Level() + 1), Key(key)
    {
    }
    int Key = 0;
};

// Groups by Key (first level) or Sub (second level).
class TKeyGroupDefinition : public Pavex::TGroupDefinition {
    PAVEX_DECLARE_CLASS(TKeyGroupDefinition, Pavex::TGroupDefinition)

public:
    explicit TKeyGroupDefinition(bool bySub = false) : BySub(bySub) {}
    bool BySub;
    // Read only when GetGroup makes a group; a group that exists keeps its state.
    bool startExpanded = true;

    std::int32_t CompareGroups(const Pavex::TGroupItem* a, const Pavex::TGroupItem* b) override
    {
        return static_cast<const TKeyGroup*>(a)->Key - static_cast<const TKeyGroup*>(b)->Key;
    }
    Pavex::TGroupItem* GetGroup(Pavex::TGroupItem* parent, Pavex::TObject* object, bool& placed, bool& created) override
    {
        const auto* entry = static_cast<const TEntry*>(object);
        const int key = BySub ? entry->Sub : entry->Key;
        placed = false;
        // Only this parent's children are searched, so Sub 5 under Key 1 and Sub 5 under Key 2
        // become two groups.
        for (std::int32_t i = 0; i < parent->ChildCount(); ++i) {
            auto* group = static_cast<TKeyGroup*>(parent->Child(i));
            if (group->Key == key) {
                created = false;
                return group;
            }
        }
        created = true;
        auto* group = new TKeyGroup(parent, Owner, Next(), key);
        group->SetExpanded(startExpanded);
        return group;
    }
};

inline std::int32_t CompareOrder(void*, const Pavex::TObject* a, const Pavex::TObject* b)
{
    return static_cast<const TEntry*>(a)->Order - static_cast<const TEntry*>(b)->Order;
}

inline std::int32_t CompareOrderDescending(void* context, const Pavex::TObject* a, const Pavex::TObject* b)
{
    return -CompareOrder(context, a, b);
}

// Rows of 16 pixels, as many as the view's items say.
class ListRenderer : public Pavex::TCustomViewRenderer {
public:
    ListRenderer() : m_Items(this) {}
    ~ListRenderer() override
    {
        // Detaches first, so the view keeps no pointer to a destroyed renderer.
        if (View() != nullptr)
            View()->SetRenderer(nullptr);
    }
    void Prepare() override {}
    Pavex::TCustomViewItems* GetItems() override { return &m_Items; }
    void GetItemHeight(std::int32_t, std::int32_t& height) override { height = 16; }
    std::int32_t ItemAtOffset(std::int32_t y, std::int32_t& top) override
    {
        // The inner max keeps the upper bound at 0 for an empty list, as std::clamp needs low <=
        // high. With 3 items, y = 100 gives 6, clamped to 2, and top 32.
        const std::int32_t index = std::clamp(y / 16, 0, std::max(0, m_Items.Count() - 1));
        top = index * 16;
        return m_Items.Count() == 0 ? -1 : index;
    }
    std::int32_t HitTest(Pavex::TPoint point) override
    {
        // No clamping here: with 3 items, 47 hits row 2 and 48 gives -1. The sign test is needed
        // because -5 / 16 is 0.
        return point.Y >= 0 && point.Y / 16 < m_Items.Count() ? point.Y / 16 : -1;
    }
    std::int32_t GetItemTop(std::int32_t index) override { return index * 16; }
    void PaintItem(std::int32_t, const Pavex::TRect&, const Pavex::TRect&) override {}

private:
    class Items : public Pavex::TCustomViewItems {
    public:
        using TCustomViewItems::TCustomViewItems;
        Pavex::TCustomViewItem* CurrentItem() override { return &m_Item; }
        void BuildItem(Pavex::TCustomViewItem&) override {}

    private:
        Pavex::TCustomViewItem m_Item{this};
    };
    Items m_Items;
};

} // namespace PavexGroupedTest
