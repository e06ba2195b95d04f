#include "COMAddressPatterns.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <KytoInstance/ConfigHelpers.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMAddressPatterns::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IAddressPatterns>(),
                                               {VorskCOM::DispatchMethod<&IAddressPatterns::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMAddressPatterns::Add(Platform::BSTR expression, IAddressPattern** pattern)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(expression);
        VorskCOM::CheckPointer(pattern);
        *pattern = nullptr;
        const std::u16string given(expression, Platform::SysStringLen(expression));
        if (given.empty())
            ThrowError(Platform::E_INVALIDARG);
        COMAddressPattern* created = nullptr;
        AddElement(&created, std::u16string(), false);
        const Vorsk::SmartPtr<COMAddressPattern> added(created, false);
        // A refused value takes the new pattern out again, its removal
        // recorded after its creation.
        const auto undo = [&](Platform::HRESULT failure, bool filter) {
            std::int32_t id = -1;
            if (Platform::SUCCEEDED(added->get_ID(&id)))
                AdminIDCollection::Remove(id);
            if (filter)
                KytoAdmin::ReportError<COMAddressPatterns>(KYTOADMIN_MESSAGE(Messages::INVALID_FILTER, given),
                                                           KYTOADMIN_E_INVALID_FILTER);
            ThrowError(failure);
        };
        if (Platform::FAILED(added->put_Expression(expression)))
            undo(KYTOADMIN_E_INVALID_FILTER, true);
        Platform::BSTR wildcard = Platform::SysAllocString(Tolvan::ConfigHelpers::ADDRESS_PATTERN_WILDCARD.c_str());
        const Platform::HRESULT typed = added->put_PatternType(wildcard);
        Platform::SysFreeString(wildcard);
        if (Platform::FAILED(typed))
            undo(Platform::E_FAIL, false);
        if (Platform::FAILED(added->put_Allowed(Platform::VARIANT_TRUE)))
            undo(Platform::E_FAIL, false);
        added->AddRef();
        *pattern = added.Get();
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
