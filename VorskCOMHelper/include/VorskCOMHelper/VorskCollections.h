#pragma once
// Collections of the COM servers' object models.
//
//   DispatchCollection       child objects in a vector, in insertion order
//   NamedDispatchCollection  child objects by name, ordered by Compare
//                            (Vorsk::WNoCase: names differing in case are one)
//   DispatchValueCollection  plain values (VARIANTs) in a vector
//
// Each interface declares, in its own order among its server's methods,
//     HRESULT get_Count(std::int32_t* count);
//     HRESULT get_Item(std::int32_t index, VARIANT* item);
//     HRESULT get__NewEnum(IUnknown** enumerator);
// which the templates implement over their container m_coll: Item counts
// from 1 (E_FAIL outside, the out value untouched), objects come out as
// VT_DISPATCH with one reference added, and _NewEnum gives an
// IEnumVARIANT over the live container that holds a reference to the
// collection (NewSnapshotEnumerator: one over a copy, for collections whose
// elements change while scripts walk them). The operations take no lock: a server that changes a
// container while clients read it serialises both on the object lock.
// CollectionMembers gives their table entries (Item DISPID_VALUE, _NewEnum
// DISPID_NEWENUM, Count `countId`).

#include <VorskCOMHelper/VorskCOMHelperExport.h>
#include <VorskCOMHelper/VorskCOMObject.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskString.h>

#include <Platform/ComVariant.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace VorskCOM {

// Entry copies into a VARIANT.
template <class ItemInterface>
struct CopySmartPtr {
    template <class Item>
    static Platform::HRESULT Copy(Platform::VARIANT& out, const Vorsk::SmartPtr<Item>& item)
    {
        Platform::IDispatch* dispatch = static_cast<ItemInterface*>(item.Get());
        if (dispatch != nullptr)
            dispatch->AddRef();
        out.vt = Platform::VT_DISPATCH;
        out.pdispVal = dispatch;
        return Platform::S_OK;
    }
};

template <class ItemInterface>
struct MapCopy {
    template <class Entry>
    static Platform::HRESULT Copy(Platform::VARIANT& out, const Entry& entry)
    {
        return CopySmartPtr<ItemInterface>::Copy(out, entry.second);
    }
};

struct VORSKCOMHELPER_EXPORT VariantValueCopy {
    static Platform::HRESULT Copy(Platform::VARIANT& out, const Platform::VARIANT& value)
    {
        return Platform::VariantCopy(&out, &value);
    }
};

// A text as a BSTR (E_OUTOFMEMORY when it cannot be made).
struct TextCopy {
    static Platform::HRESULT Copy(Platform::VARIANT& out, const std::u16string& text)
    {
        Platform::BSTR made = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
        if (made == nullptr)
            return Platform::E_OUTOFMEMORY;
        out.vt = Platform::VT_BSTR;
        out.bstrVal = made;
        return Platform::S_OK;
    }
};

// An enumerator over a live container; it keeps its collection alive.
template <class Container, class CopyPolicy>
class VORSK_COM_MODULE_LOCAL ContainerEnumerator final : public Platform::IEnumVARIANT {
public:
    ContainerEnumerator(Platform::IUnknown* owner, const Container& container, std::size_t position = 0)
        : m_Owner(owner), m_Container(container), m_Position(position)
    {
        ModuleLock();
    }
    ~ContainerEnumerator() { ModuleUnlock(); }

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        if (object == nullptr)
            return Platform::E_POINTER;
        if (iid == Platform::IID_IUnknown || iid == Platform::IID_IEnumVARIANT) {
            *object = static_cast<Platform::IEnumVARIANT*>(this);
            AddRef();
            return Platform::S_OK;
        }
        *object = nullptr;
        return Platform::E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override
    {
        const std::uint32_t count = --m_References;
        if (count == 0)
            delete this;
        return count;
    }

    // A null array, or a null fetched pointer with a count other than 1,
    // answers E_POINTER. A copy that fails clears what this call filled and
    // reports 0 fetched.
    Platform::HRESULT Next(std::uint32_t count, Platform::VARIANT* values, std::uint32_t* fetched) override
    {
        if ((values == nullptr && count > 0) || (count != 1 && fetched == nullptr))
            return Platform::E_POINTER;
        std::uint32_t done = 0;
        while (done < count && m_Position < m_Container.size()) {
            Platform::VariantInit(&values[done]);
            const Platform::HRESULT copied =
                CopyPolicy::Copy(values[done], *std::next(m_Container.begin(), static_cast<std::ptrdiff_t>(m_Position)));
            if (Platform::FAILED(copied)) {
                for (std::uint32_t i = 0; i < done; ++i)
                    Platform::VariantClear(&values[i]);
                if (fetched != nullptr)
                    *fetched = 0;
                return copied;
            }
            ++done;
            ++m_Position;
        }
        if (fetched != nullptr)
            *fetched = done;
        return done == count ? Platform::S_OK : Platform::S_FALSE;
    }
    Platform::HRESULT Skip(std::uint32_t count) override
    {
        const std::size_t left = m_Container.size() - std::min(m_Position, m_Container.size());
        m_Position += std::min<std::size_t>(count, left);
        return count <= left ? Platform::S_OK : Platform::S_FALSE;
    }
    Platform::HRESULT Reset() override
    {
        m_Position = 0;
        return Platform::S_OK;
    }
    Platform::HRESULT Clone(Platform::IEnumVARIANT** copy) override
    {
        if (copy == nullptr)
            return Platform::E_POINTER;
        auto* clone = new (std::nothrow) ContainerEnumerator(m_Owner.Get(), m_Container, m_Position);
        if (clone == nullptr)
            return Platform::E_OUTOFMEMORY;
        clone->AddRef();
        *copy = clone;
        return Platform::S_OK;
    }

private:
    std::atomic<std::uint32_t> m_References{0};
    Vorsk::SmartPtr<Platform::IUnknown> m_Owner;
    const Container& m_Container;
    std::size_t m_Position;
};

// A copy of a container as a counted object of its own: the owner of the
// enumerators over the copy (NewSnapshotEnumerator), so that the copy
// lives as long as they and their clones do, whatever its collection does
// meanwhile.
template <class Container>
class VORSK_COM_MODULE_LOCAL ContainerSnapshot final
    : public LightObject<ContainerSnapshot<Container>, Platform::IUnknown> {
public:
    explicit ContainerSnapshot(Container items) : Items(std::move(items)) {}

    const Container Items;

private:
    friend class LightObject<ContainerSnapshot<Container>, Platform::IUnknown>;
    ~ContainerSnapshot() = default;
};

// A new enumerator, with one reference, over `items` (a copy the caller
// took, under its own lock), its entries copied out by CopyPolicy. Throws
// std::bad_alloc.
template <class CopyPolicy, class Container>
Platform::IEnumVARIANT* NewSnapshotEnumerator(Container items)
{
    const Vorsk::SmartPtr<ContainerSnapshot<Container>> snapshot(new ContainerSnapshot<Container>(std::move(items)));
    auto* created = new ContainerEnumerator<Container, CopyPolicy>(snapshot.Get(), snapshot->Items);
    created->AddRef();
    return created;
}

// The dispatch object over a container, with the three operations; the
// templates below choose the container and the copy.
template <class T, class CoClass, class Interface, class Container, class CopyPolicy, unsigned Major,
          unsigned Minor>
class CollectionObject : public DispatchObject<T, CoClass, Interface, Major, Minor> {
public:
    using ContainerType = Container;

    Platform::HRESULT get_Count(std::int32_t* count)
    {
        if (count == nullptr)
            return Platform::E_POINTER;
        *count = static_cast<std::int32_t>(m_coll.size());
        return Platform::S_OK;
    }
    Platform::HRESULT get_Item(std::int32_t index, Platform::VARIANT* item)
    {
        if (item == nullptr)
            return Platform::E_POINTER;
        if (index < 1 || static_cast<std::size_t>(index) > m_coll.size())
            return Platform::E_FAIL;
        Platform::VARIANT copy;
        Platform::VariantInit(&copy);
        const Platform::HRESULT result =
            CopyPolicy::Copy(copy, *std::next(m_coll.begin(), static_cast<std::ptrdiff_t>(index - 1)));
        if (Platform::SUCCEEDED(result)) {
            Platform::VariantClear(item);
            *item = copy;
        }
        return result;
    }
    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator)
    {
        if (enumerator == nullptr)
            return Platform::E_POINTER;
        *enumerator = nullptr;
        Platform::IUnknown* owner = nullptr;
        this->QueryInterface(Platform::IID_IUnknown, reinterpret_cast<void**>(&owner));
        auto* created = new (std::nothrow) ContainerEnumerator<Container, CopyPolicy>(owner, m_coll);
        if (owner != nullptr)
            owner->Release();
        if (created == nullptr)
            return Platform::E_OUTOFMEMORY;
        created->AddRef();
        *enumerator = created;
        return Platform::S_OK;
    }

    Container m_coll;
};

template <class T, class CoClass, class Interface, class ItemClass, class ItemInterface, unsigned Major = 3,
          unsigned Minor = 0>
class DispatchCollection : public CollectionObject<T, CoClass, Interface, std::vector<Vorsk::SmartPtr<ItemClass>>,
                                                   CopySmartPtr<ItemInterface>, Major, Minor> {};

template <class T, class CoClass, class Interface, class ItemClass, class ItemInterface,
          class Compare = Vorsk::WNoCase, unsigned Major = 3, unsigned Minor = 0>
class NamedDispatchCollection
    : public CollectionObject<T, CoClass, Interface, std::map<std::u16string, Vorsk::SmartPtr<ItemClass>, Compare>,
                              MapCopy<ItemInterface>, Major, Minor> {};

// The container owns its values: they are cleared with the collection.
template <class T, class CoClass, class Interface, unsigned Major = 3, unsigned Minor = 0>
class DispatchValueCollection : public CollectionObject<T, CoClass, Interface, std::vector<Platform::VARIANT>,
                                                        VariantValueCopy, Major, Minor> {
public:
    ~DispatchValueCollection()
    {
        for (Platform::VARIANT& value : this->m_coll)
            Platform::VariantClear(&value);
    }
};

// The table entries of the three collection operations.
template <class Interface>
std::vector<DispatchMember> CollectionMembers(Platform::DISPID countId = 1)
{
    return {DispatchGet<&Interface::get_Count>(u"Count", countId),
            DispatchGet<&Interface::get_Item>(u"Item", Platform::DISPID_VALUE),
            DispatchGet<&Interface::get__NewEnum>(u"_NewEnum", Platform::DISPID_NEWENUM)};
}

} // namespace VorskCOM
