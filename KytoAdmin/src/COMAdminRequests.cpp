// The root's requests that forward a command or a query to the instance,
// and the two fixed numbers of the server itself.

#include "COMAdmin.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <VorskCore/VorskUtilities.h>

#include <Platform/ComSafeArray.h>
#include <Platform/Utf8.h>

#include <cmath>

namespace KytoAdmin {

namespace COMAdminRequestsDetail {

using Messages = Tolvan::InstanceMessages;

// What the server answers of itself.
constexpr char VERSION[] = "3.50";
constexpr std::int32_t BUILD_NUMBER = 1016;

// Which records the profiles request asks for.
constexpr std::uint32_t PROFILE_NAMES = 4;
constexpr std::uint32_t DEFAULT_PROFILE = 8;

Platform::BSTR NewBstr(const std::u16string& text)
{
    const Platform::BSTR result = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (result == nullptr)
        ThrowError(Platform::E_OUTOFMEMORY);
    return result;
}

} // namespace COMAdminRequestsDetail

void COMAdmin::CheckAnswer(const Tolvan::ResultDefaultCommand& result, AnswerRule rule) const
{
    std::u16string error;
    if (!result.GetError(error))
        return;
    switch (rule) {
    case AnswerRule::FAIL:
        KytoAdmin::ReportError<COMAdmin>(error, Platform::E_FAIL);
        break;
    case AnswerRule::OWN_CODE:
        KytoAdmin::ReportError<COMAdmin>(error, result.GetCode() != 0 ? result.GetCode() : Platform::E_FAIL);
        break;
    case AnswerRule::IF_TEXT:
        if (!error.empty())
            KytoAdmin::ReportError<COMAdmin>(error, result.GetCode() != 0 ? result.GetCode() : Platform::E_UNEXPECTED);
        break;
    }
}

template <class Request>
void COMAdmin::Command(std::uint32_t code, const Request& request, AnswerRule rule)
{
    const InstanceConnectionPtr connection = RequireConnection();
    Tolvan::ResultDefaultCommand result;
    SendInstanceRequest(code, request, result, this, connection);
    CheckAnswer(result, rule);
}

Platform::HRESULT COMAdmin::get_Version(Platform::BSTR* version)
{
    return MethodBoundary(*this, [&] {
        RequireConnection();
        VorskCOM::CheckPointer(version);
        *version = COMAdminRequestsDetail::NewBstr(Platform::WidenUtf8(COMAdminRequestsDetail::VERSION));
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::get_BuildNumber(std::int32_t* build)
{
    return MethodBoundary(*this, [&] {
        RequireConnection();
        VorskCOM::CheckPointer(build);
        *build = COMAdminRequestsDetail::BUILD_NUMBER;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::UpdateURIInitialValue(Platform::BSTR uri, float initialValue)
{
    return MethodBoundary(*this, [&] {
        RequireConnection();
        VorskCOM::CheckPointer(uri);
        const std::u16string text(uri, Platform::SysStringLen(uri));
        try {
            const VorskNetwork::URI parsed(text, false, true);
            static_cast<void>(parsed);
        } catch (const VorskNetwork::NetworkInvalidURIException& error) {
            std::u16string refusal = error.What();
            if (refusal.empty())
                refusal = Vorsk::GetLastErrorMessage(KYTOADMIN_E_INVALID_ADDRESS);
            KytoAdmin::ReportError<COMAdmin>(refusal, KYTOADMIN_E_INVALID_ADDRESS);
        }
        if (std::isnan(initialValue) || initialValue < 0)
            ThrowError(KYTOADMIN_E_INVALID_INITIAL_VALUE);
        Tolvan::RequestUpdateURIInitialValue request;
        request.URI(text);
        request.InitialValue(initialValue);
        Command(COMAdminRequestsDetail::Messages::UpdateURIInitialValue, request, AnswerRule::OWN_CODE);
        return Platform::S_OK;
    });
}

#define KYTOADMIN_COMMAND(method, code, rule)                                                                          \
    Platform::HRESULT COMAdmin::method()                                                                               \
    {                                                                                                                  \
        return MethodBoundary(*this, [&] {                                                                             \
            Command(COMAdminRequestsDetail::Messages::code, Tolvan::RequestEmptyParameters(), AnswerRule::rule);       \
            return Platform::S_OK;                                                                                     \
        });                                                                                                            \
    }

KYTOADMIN_COMMAND(RefreshLinksRanking, RefreshLinksRanking, FAIL)
KYTOADMIN_COMMAND(CommitCurrentTransaction, CommitCurrentTrn, FAIL)
KYTOADMIN_COMMAND(CancelShrinkIndexes, CancelShrinkIndexes, FAIL)
KYTOADMIN_COMMAND(FlushAllDocuments, FlushAllDocuments, FAIL)
KYTOADMIN_COMMAND(Shutdown, Shutdown, FAIL)
KYTOADMIN_COMMAND(UpdateFileSecurityCache, UpdateFileSecurityCache, FAIL)
KYTOADMIN_COMMAND(TestMailAlert, TestMailAlert, IF_TEXT)
KYTOADMIN_COMMAND(RefreshPostConversion, RefreshPostConversion, IF_TEXT)

#undef KYTOADMIN_COMMAND

// A compaction runs long: it holds only the connection's lock, so the
// root's other methods go on meanwhile. The connection is taken under the
// root's small guard, never while it is replaced.
Platform::HRESULT COMAdmin::ShrinkIndexes()
{
    return VorskCOM::RunGuarded([&] {
        Command(COMAdminRequestsDetail::Messages::ShrinkIndexes, Tolvan::RequestEmptyParameters(), AnswerRule::FAIL);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::RefreshCustomConverter(Platform::BSTR name)
{
    return MethodBoundary(*this, [&] {
        Tolvan::RequestRefreshCustomConverter request;
        request.Name(std::u16string(name != nullptr ? name : u"", Platform::SysStringLen(name)));
        Command(COMAdminRequestsDetail::Messages::RefreshCustomConverter, request, AnswerRule::IF_TEXT);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::get_MAPIProfiles(Platform::SAFEARRAY** profiles)
{
    return MethodBoundary(*this, [&] {
        const InstanceConnectionPtr connection = RequireConnection();
        VorskCOM::CheckPointer(profiles);
        Tolvan::RequestMAPIInfo request;
        request.SetRequestedInformation(COMAdminRequestsDetail::PROFILE_NAMES);
        Tolvan::ResultMAPIInfo result;
        SendInstanceRequest(COMAdminRequestsDetail::Messages::RequestMAPIInfo, request, result, this, connection);
        CheckAnswer(result, AnswerRule::FAIL);
        const std::vector<std::u16string>& names = result.GetProfiles();
        Platform::SAFEARRAY* array =
            Platform::SafeArrayCreateVector(Platform::VT_VARIANT, 0, static_cast<std::uint32_t>(names.size()));
        if (array == nullptr)
            ThrowError(Platform::E_OUTOFMEMORY);
        for (std::size_t i = 0; i < names.size(); ++i) {
            Platform::VARIANT name;
            Platform::VariantInit(&name);
            name.vt = Platform::VT_BSTR;
            name.bstrVal = Platform::SysAllocStringLen(names[i].data(), static_cast<std::uint32_t>(names[i].size()));
            const std::int32_t index = static_cast<std::int32_t>(i);
            const Platform::HRESULT stored = Platform::SafeArrayPutElement(array, &index, &name);
            Platform::VariantClear(&name);
            if (Platform::FAILED(stored)) {
                Platform::SafeArrayDestroy(array);
                ThrowError(stored);
            }
        }
        *profiles = array;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::get_DefaultMAPIProfile(Platform::BSTR* profile)
{
    return MethodBoundary(*this, [&] {
        const InstanceConnectionPtr connection = RequireConnection();
        VorskCOM::CheckPointer(profile);
        Tolvan::RequestMAPIInfo request;
        request.SetRequestedInformation(COMAdminRequestsDetail::DEFAULT_PROFILE);
        Tolvan::ResultMAPIInfo result;
        SendInstanceRequest(COMAdminRequestsDetail::Messages::RequestMAPIInfo, request, result, this, connection);
        CheckAnswer(result, AnswerRule::FAIL);
        *profile = COMAdminRequestsDetail::NewBstr(result.GetDefaultProfile());
        return Platform::S_OK;
    });
}

void COMAdmin::LoadServiceAccount()
{
    if (m_ServiceAccountLoaded)
        return;
    const InstanceConnectionPtr connection = RequireConnection();
    Tolvan::ResultRetrieveDomainUser result;
    SendInstanceRequest(COMAdminRequestsDetail::Messages::RetrieveServiceDomainUser, Tolvan::RequestEmptyParameters(),
                        result, this, connection);
    CheckAnswer(result, AnswerRule::FAIL);
    m_ServiceDomain = result.GetDomain();
    m_ServiceUser = result.GetUser();
    m_ServiceRunningUnderLSA = result.GetRunningUnderLSA();
    m_ServiceAccountLoaded = true;
}

Platform::HRESULT COMAdmin::get_ServiceDomain(Platform::BSTR* domain)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(domain);
        LoadServiceAccount();
        *domain = COMAdminRequestsDetail::NewBstr(m_ServiceDomain);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::get_ServiceUser(Platform::BSTR* user)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(user);
        LoadServiceAccount();
        *user = COMAdminRequestsDetail::NewBstr(m_ServiceUser);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::get_ServiceRunningUnderLSA(Platform::VARIANT_BOOL* system)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(system);
        LoadServiceAccount();
        *system = m_ServiceRunningUnderLSA ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
