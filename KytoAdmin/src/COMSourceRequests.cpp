// The crawl control of a source, at once and outside the pending changes:
// refresh, stop, pause and resume (codes 6 to 9), one address refreshed or
// deleted (10, 11), live indexing (29) and the source's information (15).
// Every request names the source by its section's full path.

#include "COMSource.h"
#include "COMSourceInfo.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValidateURI.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskBase/VorskString.h>

namespace KytoAdmin {

namespace COMSourceRequestsDetail {

using Messages = Tolvan::InstanceMessages;
using URI = VorskNetwork::URI;

std::u16string Text(Platform::BSTR text)
{
    return std::u16string(text != nullptr ? text : u"", Platform::SysStringLen(text));
}

bool EndsWithSeparator(const std::u16string& text)
{
    return !text.empty() && text.back() == Tolvan::ConfigHelpers::SECTION_SEPARATOR[0];
}

} // namespace COMSourceRequestsDetail

std::u16string COMSource::SourceID() const
{
    return Section()->Path() + Section()->UniqueID();
}

std::u16string COMSource::NormalizeAddress(Platform::BSTR address)
{
    namespace D = COMSourceRequestsDetail;
    const std::u16string given = D::Text(address);
    const auto refuse = [&] {
        KytoAdmin::ReportError<COMSource>(KYTOADMIN_MESSAGE(Messages::INVALID_ADDRESS, given), KYTOADMIN_E_INVALID_ADDRESS);
    };
    D::URI uri;
    if (given.empty() || !MakeSourceURI(given, SchemeType(), uri))
        refuse();
    if (uri.Server().empty() && uri.Path().empty() && uri.Query().empty())
        refuse();
    std::u16string text;
    bool isFile = false;
    switch (uri.SchemeType()) {
    case D::URI::SCHEME_HTTP:
    case D::URI::SCHEME_HTTPS: text = uri.GetEscapedURI(); break;
    case D::URI::SCHEME_FILE: return uri.GetUnescapedURI();
    case D::URI::SCHEME_MAPI:
        if (!SendRequestValidateURI(uri, this, Connection(), isFile, text, false))
            refuse();
        break;
    default: text = uri.GetUnescapedURI(); break;
    }
    if (isFile) {
        if (D::EndsWithSeparator(text))
            text.pop_back();
        return text;
    }
    const bool web = uri.SchemeType() == D::URI::SCHEME_HTTP || uri.SchemeType() == D::URI::SCHEME_HTTPS;
    // A web page or a query keeps its text; a folder ends with "/".
    if (web && (!uri.Query().empty() || !uri.Extension().empty()))
        return text;
    if (!D::EndsWithSeparator(text))
        text += Tolvan::ConfigHelpers::SECTION_SEPARATOR;
    return text;
}

Tolvan::SourceInfo COMSource::AskSourceInfo()
{
    Tolvan::RequestGetSourceInfo request;
    request.SourceID(SourceID());
    Tolvan::ResultGetSourceInfo result;
    SendInstanceRequest(COMSourceRequestsDetail::Messages::GetSourceInfo, request, result, this, Connection());
    std::u16string error;
    if (result.GetError(error))
        KytoAdmin::ReportError<COMSource>(error, result.GetCode() != 0 ? result.GetCode() : Platform::E_FAIL);
    // A short answer ends in the readers' end-of-data exception: nothing is
    // handed out.
    return ReadSourceInfo(result.GetStreamedSourceInfo());
}

namespace COMSourceRequestsDetail {

// A plain command: its error answer's text with E_FAIL.
template <class Request>
void Command(const COMSource& source, std::uint32_t code, Request& request)
{
    Tolvan::ResultDefaultCommand result;
    SendInstanceRequest(code, request, result, &source, source.Connection());
    std::u16string error;
    if (result.GetError(error))
        KytoAdmin::ReportError<COMSource>(error, Platform::E_FAIL);
}

// The answer to code 10 or 11: an address the instance does not take for
// this source (a code of the shared range) gives message 16 naming it as
// given; another code its text with E_FAIL; code 0 is a success.
void CheckAddressAnswer(const Tolvan::ResultDefaultCommand& result, const std::u16string& given)
{
    if (result.GetCode() == 0)
        return;
    if (IsSharedCode(result.GetCode()))
        KytoAdmin::ReportError<COMSource>(KYTOADMIN_MESSAGE(KytoAdmin::Messages::INVALID_ADDRESS_FOR_SOURCE, given),
                                          KYTOADMIN_E_INVALID_ADDRESS);
    std::u16string error;
    result.GetError(error);
    KytoAdmin::ReportError<COMSource>(error, Platform::E_FAIL);
}

} // namespace COMSourceRequestsDetail

Platform::HRESULT COMSource::Refresh(Platform::VARIANT_BOOL forceRefresh)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        Tolvan::RequestRefreshSource request;
        request.SourceID(SourceID());
        request.ForceRefresh(forceRefresh != 0);
        COMSourceRequestsDetail::Command(*this, COMSourceRequestsDetail::Messages::RefreshSource, request);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::StopRefresh()
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        Tolvan::RequestStopRefresh request;
        request.SourceID(SourceID());
        COMSourceRequestsDetail::Command(*this, COMSourceRequestsDetail::Messages::StopRefresh, request);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::PauseRefresh()
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        Tolvan::RequestPauseRefresh request;
        request.SourceID(SourceID());
        COMSourceRequestsDetail::Command(*this, COMSourceRequestsDetail::Messages::PauseRefresh, request);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::ResumeRefresh()
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        Tolvan::RequestResumeRefresh request;
        request.SourceID(SourceID());
        COMSourceRequestsDetail::Command(*this, COMSourceRequestsDetail::Messages::ResumeRefresh, request);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::RefreshURI(Platform::BSTR address, Platform::VARIANT_BOOL recursive,
                                        Platform::VARIANT_BOOL forceRefresh, Platform::VARIANT_BOOL commit)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        Tolvan::RequestRefreshURI request;
        request.SourceID(SourceID());
        request.URI(NormalizeAddress(address));
        request.Recursive(recursive != 0);
        request.ForceRefresh(forceRefresh != 0);
        request.Commit(commit != 0);
        Tolvan::ResultDefaultCommand result;
        SendInstanceRequest(COMSourceRequestsDetail::Messages::RefreshURI, request, result, this, Connection());
        COMSourceRequestsDetail::CheckAddressAnswer(result, COMSourceRequestsDetail::Text(address));
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::DeleteURI(Platform::BSTR address, Platform::VARIANT_BOOL recursive,
                                       Platform::VARIANT_BOOL commit, Platform::VARIANT_BOOL* deleted)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        Tolvan::RequestDeleteURI request;
        request.SourceID(SourceID());
        request.URI(NormalizeAddress(address));
        request.Recursive(recursive != 0);
        request.Commit(commit != 0);
        Tolvan::ResultDeleteURI result;
        SendInstanceRequest(COMSourceRequestsDetail::Messages::DeleteURI, request, result, this, Connection());
        COMSourceRequestsDetail::CheckAddressAnswer(result, COMSourceRequestsDetail::Text(address));
        VorskCOM::CheckPointer(deleted);
        *deleted = result.URIDeleted() ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::put_LiveIndexing(Platform::VARIANT_BOOL enabled)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        // The web and mail crawlers watch nothing: turning live indexing on
        // for their sources would be answered as done and read back off.
        const std::u16string kind = SchemeType();
        if (enabled == Platform::VARIANT_TRUE &&
            (Vorsk::WNoCase::IsEqual(kind, Tolvan::ConfigHelpers::SOURCE_SCHEME_WEB) ||
             Vorsk::WNoCase::IsEqual(kind, Tolvan::ConfigHelpers::SOURCE_SCHEME_EXCHANGE)))
            KytoAdmin::ReportError<COMSource>(KYTOADMIN_MESSAGE(KytoAdmin::Messages::NOT_WATCHED_LIVE, kind),
                                              KYTOADMIN_E_INVALID_VALUE);
        Tolvan::RequestEnableLiveIndexing request;
        request.SourceID(SourceID());
        request.Enable(enabled == Platform::VARIANT_TRUE);
        Tolvan::ResultDefaultCommand result;
        SendInstanceRequest(COMSourceRequestsDetail::Messages::EnableLiveIndexing, request, result, this, Connection());
        std::u16string error;
        if (result.GetError(error))
            KytoAdmin::ReportError<COMSource>(error, result.GetCode() != 0 ? result.GetCode() : Platform::E_FAIL);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::get_LiveIndexing(Platform::VARIANT_BOOL* enabled)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        const Tolvan::SourceInfo info = AskSourceInfo();
        VorskCOM::CheckPointer(enabled);
        *enabled = info.IsLiveIndexingEnabled() ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::get_SourceInfo(Platform::IDispatch** info)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        const Vorsk::SmartPtr<COMSourceInfo> snapshot = MakeSourceInfoSnapshot(AskSourceInfo());
        VorskCOM::CheckPointer(info);
        ISourceInfo* face = snapshot.Get();
        face->AddRef();
        *info = face;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
