#pragma once
// The collections a client may search, as the instance describes them
// (request 1002): COMSearchCollections of COMSearchCollection (name and
// description) for the first search object, COMSearchCollections2 of
// COMSearchCollection2 (with the collection's id and its physical index)
// for the second; both collections answer ISearchCollections. They are
// filled once, in the reply's order (name, then id), and keep no reference
// to the search object.

#include <KytoSearch/KytoSearchExport.h>
#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include <InstanceHelper/CollectionResults.h>

#include <VorskCOMHelper/VorskCollections.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace KytoSearch {

class KYTOSEARCH_EXPORT COMSearchCollection
    : public VorskCOM::DispatchObject<COMSearchCollection, SearchCollection, ISearchCollection, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchCollection> Create(const std::u16string& name, const std::u16string& description);

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_Description(Platform::BSTR* description) override;

private:
    std::u16string m_Name;
    std::u16string m_Description;
};

class KYTOSEARCH_EXPORT COMSearchCollection2
    : public VorskCOM::DispatchObject<COMSearchCollection2, SearchCollection2, ISearchCollection2, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchCollection2> Create(const std::u16string& name, const std::u16string& description,
                                                        std::int32_t id, std::uint16_t physicalIndexId);

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_Description(Platform::BSTR* description) override;
    Platform::HRESULT get_ID(std::int32_t* id) override;
    Platform::HRESULT get_PhysicalIndexID(std::int32_t* id) override;

private:
    std::u16string m_Name;
    std::u16string m_Description;
    std::int32_t m_ID = 0;
    std::uint16_t m_PhysicalIndexID = 0;
};

class KYTOSEARCH_EXPORT COMSearchCollections
    : public VorskCOM::DispatchCollection<COMSearchCollections, SearchCollections, ISearchCollections,
                                          COMSearchCollection, ISearchCollection> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchCollections> Create(const Tolvan::ResultEnumCollectionsDescription& result);
};

class KYTOSEARCH_EXPORT COMSearchCollections2
    : public VorskCOM::DispatchCollection<COMSearchCollections2, SearchCollections2, ISearchCollections,
                                          COMSearchCollection2, ISearchCollection2> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchCollections2> Create(const Tolvan::ResultEnumCollectionsDescription& result);
};

} // namespace KytoSearch
