#include "COMFixedResultsForQueries.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMFixedResultsForQueries::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<IFixedResultsForQueries>(),
                                               {VorskCOM::DispatchMethod<&IFixedResultsForQueries::Add>(u"Add", 6)});
    return table;
}

Platform::HRESULT COMFixedResultsForQueries::Add(Platform::BSTR address, IFixedResultForQueries** document)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        if (address == nullptr || document == nullptr)
            ThrowError(Platform::E_POINTER);
        if (*address == u'\0' || Platform::SysStringLen(address) == 0)
            ThrowError(Platform::E_INVALIDARG);
        *document = nullptr;
        const std::u16string text(address, Platform::SysStringLen(address));
        COMFixedResultForQueries* created = nullptr;
        AddElementUndoable(&created, std::u16string(), false, [&](COMFixedResultForQueries& added) {
            VorskNetwork::URI::SCHEME_TYPE scheme = VorskNetwork::URI::SCHEME_NONE;
            bool parsed = true;
            try {
                scheme = VorskNetwork::URI(text, false, true).SchemeType();
            } catch (const VorskNetwork::NetworkInvalidURIException&) {
                parsed = false;
            }
            if (!parsed)
                KytoAdmin::ReportError<COMFixedResultsForQueries>(KYTOADMIN_MESSAGE(Messages::INVALID_VALUE, text),
                                                                  KYTOADMIN_E_INVALID_ADDRESS);
            if (scheme == VorskNetwork::URI::SCHEME_MAPI)
                KytoAdmin::ReportError<COMFixedResultsForQueries>(
                    KYTOADMIN_MESSAGE(Messages::MAPI_ADDRESSES_NOT_SUPPORTED), KYTOADMIN_E_INVALID_ADDRESS);
            if (Platform::FAILED(added.put_URI(address)))
                KytoAdmin::ReportError<COMFixedResultsForQueries>(KYTOADMIN_MESSAGE(Messages::INVALID_VALUE, text),
                                                                  KYTOADMIN_E_INVALID_ADDRESS);
        });
        *document = created;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
