#include "COMPhysicalIndex.h"
#include "COMThesaurus.h"

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/ThesaurusRecords.h>

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

const VorskCOM::DispatchTable& COMPhysicalIndex::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IPhysicalIndex::get_Name>(u"Name", 1),
        DispatchGet<&IPhysicalIndex::get_ID>(u"ID", 2),
        DispatchGet<&IPhysicalIndex::get_Mirrors>(u"Mirrors", 3),
        DispatchGet<&IPhysicalIndex::get_Collections>(u"Collections", 4),
        DispatchGet<&IPhysicalIndex::get_FieldAliases>(u"FieldAliases", 5),
        DispatchGet<&IPhysicalIndex::get_FixedResults>(u"FixedResults", 6),
        DispatchMethod<&IPhysicalIndex::GetAdvancedProperty>(u"GetAdvancedProperty", 7),
        DispatchMethod<&IPhysicalIndex::SetAdvancedProperty>(u"SetAdvancedProperty", 8),
        DispatchMethod<&IPhysicalIndex::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 9),
        DispatchGet<&IPhysicalIndex::get_Thesaurus>(u"Thesaurus", 10),
    };
    return table;
}

Platform::HRESULT COMPhysicalIndex::get_Name(Platform::BSTR* name)
{
    return GetTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMPhysicalIndex::put_Name(Platform::BSTR name)
{
    return PutTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMPhysicalIndex::GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetAdvancedValue(name, value);
}

Platform::HRESULT COMPhysicalIndex::SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value)
{
    return SetAdvancedValue(name, value);
}

Platform::HRESULT COMPhysicalIndex::GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetDefaultValue(name, value);
}

// ---- Children: no validity check, so that a discarded index still
// hands out its (emptied) collections ----

Platform::HRESULT COMPhysicalIndex::get_Mirrors(Platform::IDispatch** mirrors)
{
    return MethodBoundary(*this, [&] {
        ChildCollection(m_Mirrors, ConfigHelpers::SECTION_TYPE_MIRRORS, ConfigHelpers::SECTION_TYPE_MIRROR);
        HandOutChild<IMirrors>(m_Mirrors, mirrors);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMPhysicalIndex::get_Collections(Platform::IDispatch** collections)
{
    return MethodBoundary(*this, [&] {
        ChildCollection(m_Collections, ConfigHelpers::SECTION_TYPE_COLLECTIONS, ConfigHelpers::SECTION_TYPE_COLLECTION);
        HandOutChild<ICollections>(m_Collections, collections);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMPhysicalIndex::get_FieldAliases(Platform::IDispatch** aliases)
{
    return MethodBoundary(*this, [&] {
        ChildCollection(m_FieldAliases, ConfigHelpers::SECTION_TYPE_FIELD_ALIASES,
                        ConfigHelpers::SECTION_TYPE_FIELD_ALIAS);
        HandOutChild<IFieldAliases>(m_FieldAliases, aliases);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMPhysicalIndex::get_FixedResults(Platform::IDispatch** results)
{
    return MethodBoundary(*this, [&] {
        ChildCollection(m_FixedResults, ConfigHelpers::SECTION_TYPE_FIXEDRESULTS,
                        ConfigHelpers::SECTION_TYPE_FIXEDRESULT);
        HandOutChild<IFixedResults>(m_FixedResults, results);
        return Platform::S_OK;
    });
}

// The section name read as an unsigned decimal number, cut to its low 16
// bits: "65548" names index 12 too.
std::uint16_t COMPhysicalIndex::ThesaurusIndexID() const
{
    std::uint32_t number = 0;
    const std::u16string& name = Section()->UniqueID();
    std::size_t at = 0;
    while (at < name.size() && (name[at] == u' ' || name[at] == u'\t'))
        ++at;
    for (; at < name.size() && name[at] >= u'0' && name[at] <= u'9'; ++at)
        number = number * 10 + static_cast<std::uint32_t>(name[at] - u'0');
    return static_cast<std::uint16_t>(number & 0xFFFF);
}

Platform::HRESULT COMPhysicalIndex::get_Thesaurus(Platform::IDispatch** thesaurus)
{
    return MethodBoundary(*this, [&] {
        const std::uint16_t id = ThesaurusIndexID();
        Tolvan::RequestLoadThesaurus request;
        request.PhysicalIndexID(id);
        Tolvan::ResultLoadThesaurus result;
        try {
            SendInstanceRequest(Tolvan::InstanceMessages::LoadThesaurus, request, result, this, Connection());
        } catch (const VorskCOM::Exception& failed) {
            // A broken pipe is the load's failure: its text stays the error
            // description.
            if (failed.Error() == KYTOADMIN_E_PIPE_FAILED)
                ThrowError(Platform::E_FAIL);
            throw;
        }
        std::u16string error;
        if (result.GetError(error))
            KytoAdmin::ReportError<COMPhysicalIndex>(error, Platform::E_FAIL);
        COMThesaurus* created = nullptr;
        VorskCOM::Check(COMThesaurus::CreateInstance(&created));
        const Vorsk::SmartPtr<COMThesaurus> made(created, false);
        try {
            made->Initialize(result.ThesaurusAsXML(), result.StemmingType(), Connection(), id);
        } catch (const VorskLanguage::ThesaurusException& refused) {
            KytoAdmin::ReportError<COMPhysicalIndex>(refused.What(), Platform::E_FAIL);
        }
        VorskCOM::CheckPointer(thesaurus);
        IThesaurus* face = made.Get();
        face->AddRef();
        *thesaurus = face;
        return Platform::S_OK;
    });
}

// ---- Hooks ----

void COMPhysicalIndex::InvalidateChildren()
{
    // Pinned results stay valid and filled: a script may still edit them.
    if (!m_Collections.IsNull())
        m_Collections->Invalidate();
    if (!m_Mirrors.IsNull())
        m_Mirrors->Invalidate();
    if (!m_FieldAliases.IsNull())
        m_FieldAliases->Invalidate();
}

void COMPhysicalIndex::ChangesApplied()
{
    if (!m_Collections.IsNull())
        m_Collections->ChangesApplied();
    if (!m_Mirrors.IsNull())
        m_Mirrors->ChangesApplied();
    if (!m_FieldAliases.IsNull())
        m_FieldAliases->ChangesApplied();
}

} // namespace KytoAdmin
