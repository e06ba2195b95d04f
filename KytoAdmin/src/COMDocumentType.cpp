/*
 * Serves one document type of a source: its plain properties go straight to the shared property
 * helpers, while the custom converter's number and the two lists need steps of their own. The
 * lists are made at their first read, kept in members, and given the type's connection and pending
 * changes, so that what is changed through a list is recorded along with the type's own changes.
 * Later reads hand out the same list object.
 */
#include "COMDocumentType.h"

#include <KytoAdmin/AdminElementProperties.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/RequestChangeConfig.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

namespace COMDocumentTypeDetail {

const std::u16string ACTION = u"Action";
const std::u16string ACTION_ON_ERROR = u"ActionOnError";
const std::u16string BIND_TO_CONVERTER = u"BindToConverter";
const std::u16string CUSTOM_CONVERTER = u"CustomConverter";

// What CustomConverter reads while the type names no custom converter.
constexpr std::int32_t NO_CUSTOM_CONVERTER = -1;

} // namespace COMDocumentTypeDetail

namespace D = COMDocumentTypeDetail;

const VorskCOM::DispatchTable& COMDocumentType::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    // Extensions and ContentTypes have a get entry but no put: a caller never replaces a list, it
    // changes the one it is given. Custom converters are named here by number, so that property is
    // an integer while its neighbours are texts.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IDocumentType::get_Name>(u"Name", 1),
        DispatchGet<&IDocumentType::get_ID>(u"ID", 2),
        DispatchGet<&IDocumentType::get_Action>(u"Action", 3),
        DispatchPut<&IDocumentType::put_Action>(u"Action", 3),
        DispatchGet<&IDocumentType::get_ActionOnError>(u"ActionOnError", 4),
        DispatchPut<&IDocumentType::put_ActionOnError>(u"ActionOnError", 4),
        DispatchGet<&IDocumentType::get_BindToConverter>(u"BindToConverter", 5),
        DispatchPut<&IDocumentType::put_BindToConverter>(u"BindToConverter", 5),
        DispatchGet<&IDocumentType::get_CustomConverter>(u"CustomConverter", 6),
        DispatchPut<&IDocumentType::put_CustomConverter>(u"CustomConverter", 6),
        DispatchGet<&IDocumentType::get_Extensions>(u"Extensions", 7),
        DispatchGet<&IDocumentType::get_ContentTypes>(u"ContentTypes", 8),
        DispatchMethod<&IDocumentType::GetAdvancedProperty>(u"GetAdvancedProperty", 9),
        DispatchMethod<&IDocumentType::SetAdvancedProperty>(u"SetAdvancedProperty", 10),
        DispatchMethod<&IDocumentType::GetPropertyDefault>(u"GetPropertyDefault", 11),
    };
    return table;
}

Platform::HRESULT COMDocumentType::get_Name(Platform::BSTR* name)
{
    return GetTypedText(*this, ConfigHelpers::NAME, name);
}

Platform::HRESULT COMDocumentType::get_Action(Platform::BSTR* action)
{
    return GetTypedText(*this, D::ACTION, action);
}

Platform::HRESULT COMDocumentType::put_Action(Platform::BSTR action)
{
    return PutTypedText(*this, D::ACTION, action);
}

Platform::HRESULT COMDocumentType::get_ActionOnError(Platform::BSTR* action)
{
    return GetTypedText(*this, D::ACTION_ON_ERROR, action);
}

Platform::HRESULT COMDocumentType::put_ActionOnError(Platform::BSTR action)
{
    return PutTypedText(*this, D::ACTION_ON_ERROR, action);
}

Platform::HRESULT COMDocumentType::get_BindToConverter(Platform::BSTR* converter)
{
    return GetTypedText(*this, D::BIND_TO_CONVERTER, converter);
}

Platform::HRESULT COMDocumentType::put_BindToConverter(Platform::BSTR converter)
{
    return PutTypedText(*this, D::BIND_TO_CONVERTER, converter);
}

Platform::HRESULT COMDocumentType::get_CustomConverter(std::int32_t* converter)
{
    // Written out step by step, where the other getters use one helper call, because the stored
    // text may be empty and an empty text is no number. The existence check has to come before
    // GetConstValue, whose result is used at once without a test. An empty text answers -1 and
    // returns early; a text such as "4" goes on to GetConfigInt.
    return MethodBoundary(*this, [&] {
        TypedPropertyFrame(*this, D::CUSTOM_CONVERTER);
        VorskCOM::CheckPointer(converter);
        ValueHelpersDetail::CheckSection(Section());
        ValueHelpersDetail::CheckValueExists<COMDocumentType>(*Section(), D::CUSTOM_CONVERTER);
        // The instance reads the text as the name of a custom converter's
        // section; empty names none.
        if (Section()->GetConstValue(D::CUSTOM_CONVERTER)->WSValue().empty()) {
            *converter = D::NO_CUSTOM_CONVERTER;
            return Platform::S_OK;
        }
        GetConfigInt(Section(), D::CUSTOM_CONVERTER, this, converter);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMDocumentType::put_CustomConverter(std::int32_t converter)
{
    return PutTypedInt(*this, D::CUSTOM_CONVERTER, converter);
}

template <class L, class I>
Platform::HRESULT COMDocumentType::List(Vorsk::SmartPtr<L>& list, const std::u16string& name, I** out)
{
    // Under the type's lock from creation to hand-out: one list, loaded
    // once, whatever the threads.
    return MethodBoundary(*this, [&] {
        if (list.IsNull()) {
            L* created = nullptr;
            VorskCOM::Check(L::CreateInstance(&created));
            // The new list is held locally until it is loaded, so a failure in between releases
            // it.
            const Vorsk::SmartPtr<L> made(created, false);
            ValueHelpersDetail::CheckSection(Section());
            // Asked before the section is created, as the answer is needed twice: to choose the
            // branch and to tell Load that the section is new.
            const bool isNew = !Section()->SectionExists(name);
            SectionPtr section;
            if (isNew) {
                section = Section()->CreateSection(name, std::u16string());
                // The flag is set on the section in memory and again on the recorded change below;
                // the two must agree, or the stored configuration would get a different kind of
                // section from the one this object works on.
                section->IsValueSequence(true);
                Tolvan::RequestChangeConfig::ChangeConfig change;
                change.Action(Tolvan::RequestChangeConfig::CreateSection);
                change.Name(name);
                change.Path(section->Path());
                change.IsValueSequence(true);
                PendingChanges()->AddChange(change);
            } else {
                section = Section()->GetSection(name);
            }
            made->Load(section, isNew, Connection(), PendingChanges());
            // Assigned only after Load has come through. If it were set earlier, a failed load
            // would leave a half-made list in the member, and the next read would hand it out
            // without trying again.
            list = made;
        }
        VorskCOM::CheckPointer(out);
        I* face = list.Get();
        // The member keeps its reference and the caller gets another, so a list stays alive for
        // the type when the caller releases it, and for the caller when the type goes away first.
        face->AddRef();
        *out = face;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMDocumentType::get_Extensions(IExtensions** extensions)
{
    // The template arguments are spelled out because this pairing is what ties the member, the
    // section name and the interface together; get_ContentTypes does the same for its own three.
    return List<COMExtensions, IExtensions>(m_Extensions, ConfigHelpers::SECTION_TYPE_EXTENSION, extensions);
}

Platform::HRESULT COMDocumentType::get_ContentTypes(IContentTypes** types)
{
    return List<COMContentTypes, IContentTypes>(m_ContentTypes, ConfigHelpers::SECTION_TYPE_CONTENT_TYPE, types);
}

Platform::HRESULT COMDocumentType::GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetPropertyByName(*this, name, value);
}

Platform::HRESULT COMDocumentType::SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value)
{
    return SetPropertyByName(*this, name, value);
}

Platform::HRESULT COMDocumentType::GetPropertyDefault(Platform::BSTR name, Platform::VARIANT* value)
{
    return KytoAdmin::GetPropertyDefault(*this, name, value);
}

} // namespace KytoAdmin
