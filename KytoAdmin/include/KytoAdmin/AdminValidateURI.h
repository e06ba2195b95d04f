#pragma once
// The instance's judgement of an address that only it can resolve (a file
// on its machine, a mail-store folder): code 26 with the address's
// unescaped text and the `validateURI` flag passed on.

#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/InstanceConnection.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <string>

namespace KytoAdmin {

// Whether the instance takes `address`; `isFile` and `originalURI` (the
// address as the instance writes it) receive its answer. An error answer
// is a refusal: false, both outputs untouched, its text dropped. The
// exchange's own failures are SendInstanceRequest's, in the name of T
// (0x80040203 unconnected, 0x80040205 on a pipe failure).
template <class T>
bool SendRequestValidateURI(const VorskNetwork::URI& address, const T* caller, const InstanceConnectionPtr& connection,
                            bool& isFile, std::u16string& originalURI, bool validateURI)
{
    Tolvan::RequestValidateURI request;
    request.URI(address.GetUnescapedURI());
    request.ValidateURI(validateURI);
    Tolvan::ResultValidateURI result;
    SendInstanceRequest(Tolvan::InstanceMessages::ValidateURI, request, result, caller, connection);
    std::u16string error;
    if (result.GetError(error))
        return false;
    isFile = result.IsFile();
    originalURI = result.OriginalURI();
    return result.IsValid();
}

} // namespace KytoAdmin
