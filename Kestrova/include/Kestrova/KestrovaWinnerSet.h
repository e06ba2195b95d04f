#pragma once
// The winner set: the tables of a page whose text makes its essence, as the
// selection of winning tables finds them. Ordered by table identity; a table
// is in it at most once. Shared between the selection and the strategy that
// consults it.

#include <Kestrova/KestrovaExport.h>
#include <Kestrova/KestrovaTree.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <functional>
#include <set>

namespace KestrovaNS {

// Orders held tables by address; also finds a table by its plain pointer.
struct KESTROVA_EXPORT KTableIdentityLess {
    using is_transparent = void;

    static const KTable* Address(const Vorsk::SmartPtr<KTable>& table) noexcept { return table.Get(); }
    static const KTable* Address(const KTable* table) noexcept { return table; }

    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept
    {
        return std::less<const KTable*>()(Address(a), Address(b));
    }
};

using KWinnerTables = std::set<Vorsk::SmartPtr<KTable>, KTableIdentityLess>;
using KWinnerSet = Vorsk::RefCount<KWinnerTables>;

} // namespace KestrovaNS
