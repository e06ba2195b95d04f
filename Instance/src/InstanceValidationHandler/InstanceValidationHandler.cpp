// Requests 24 and 26: what an administrator needs to fill in the starting
// addresses of sources as the server sees them. Code 24 lists the mail
// profiles of the machine and the message stores of the instance's
// profile; code 26 checks a file or mail-store address and answers it in
// the form the crawlers will use.
//
// Both hold the state lock for reading for their whole work, mail logons
// included, and open a mail session of their own on the connection's
// thread when they need one, released when the work ends.
//
// File addresses are POSIX paths. Their case is the file system's, which
// keeps it: the path as given. No path is a mapped network drive, so the
// published form is the path itself, network mounts included (the crawlers
// open a mount by its local path).

#include "../Instance/InstanceRequestFrame.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMAPIExceptions.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskProfiles.h>
#include <VorskMAPI/VorskSession.h>

#include <VorskNetworkHelper/VorskURI.h>
#include <VorskFile/VorskPath.h>
#include <VorskWindows/VorskService.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>

#include <string>
#include <vector>

namespace Tolvan {

namespace {
namespace AddressValidation {

constexpr char VALIDATION_CONTEXT[] = "Instance\\src\\InstanceValidationHandler";
const std::u16string MAPI_SCHEME_TEXT = u"mapi://";

// A new mail session, in service mode unless the process runs
// interactively.
VorskMAPI::SessionPtr OpenSession()
{
    return VorskMAPI::SessionPtr(new VorskMAPI::Session(VorskWindows::Service::GetProcessType() !=
                                                        VorskWindows::Service::RUNS_INTERACTIVE));
}

// The text of the mail-store address "mapi://" followed by `text`.
std::u16string MailAddress(const std::u16string& text)
{
    return VorskNetwork::URI(VorskNetwork::URI::SCHEME_MAPI, text).Text();
}

// The pieces of `text` between "/", empty ones dropped.
std::vector<std::u16string> Pieces(const std::u16string& text)
{
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(ConfigHelpers::SECTION_SEPARATOR, start), text.size());
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The stored names of the store and folders that `pieces` (the scheme, the
// store's name, then folder names) name, as a mail-store address; false
// when the store or a folder cannot be opened.
bool StoredAddress(VorskMAPI::Session& session, const std::vector<std::u16string>& pieces, std::u16string& address)
{
    try {
        const VorskMAPI::MessageStorePtr store = session.OpenMsgStore(pieces[1]);
        std::u16string text;
        store->GetName(text);
        if (pieces.size() > 2) {
            VorskMAPI::Folder folder = store->GetIPMRootFolder();
            for (std::size_t piece = 2; piece < pieces.size(); ++piece) {
                folder = folder.OpenSubFolder(pieces[piece]);
                std::u16string name;
                folder.GetName(name);
                text += ConfigHelpers::SECTION_SEPARATOR + name;
            }
        }
        address = MailAddress(text);
        return true;
    } catch (const VorskMAPI::MAPIException&) {
        return false;
    } catch (const VorskMAPI::MAPICOMException&) {
        return false;
    }
}

} // namespace AddressValidation
} // namespace

std::u16string Instance::MAPIProfileOrFailure(ResultDefaultCommand& result) const
{
    const std::u16string profile = GlobalSection()->GetConstValue(ConfigHelpers::MAPI_PROFILE_NAME)->AsWString();
    if (profile.empty())
        SetFailure(result, Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::MAPI_PROFILE_EMPTY,
                                              AddressValidation::VALIDATION_CONTEXT, __LINE__));
    return profile;
}

void Instance::HandleRequestMAPIInfo(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestMAPIInfo, ResultMAPIInfo>(
        pipe, stream, InstanceMessages::RequestMAPIInfo, [this](const RequestMAPIInfo& request, ResultMAPIInfo& result) {
            const std::uint32_t wanted = request.GetRequestedInformation();
            const VorskMAPI::SessionPtr session = AddressValidation::OpenSession();
            if ((wanted & (RequestMAPIInfo::PROFILES | RequestMAPIInfo::DEFAULT_PROFILE)) != 0) {
                const VorskMAPI::ProfileAdmin profiles = session->OpenProfileAdmin();
                if ((wanted & RequestMAPIInfo::PROFILES) != 0) {
                    std::vector<std::u16string> names;
                    profiles.GetProfiles(names);
                    result.SetProfiles(names);
                }
                if ((wanted & RequestMAPIInfo::DEFAULT_PROFILE) != 0) {
                    std::u16string name;
                    profiles.GetDefaultProfile(name);
                    result.SetDefaultProfile(name);
                }
            }
            if ((wanted & (RequestMAPIInfo::MESSAGE_STORES | RequestMAPIInfo::DEFAULT_MESSAGE_STORE)) == 0)
                return;
            // What was filled above is not sent with the error.
            const std::u16string profile = MAPIProfileOrFailure(result);
            if (profile.empty())
                return;
            session->Logon(profile);
            if ((wanted & RequestMAPIInfo::MESSAGE_STORES) != 0) {
                std::vector<std::u16string> stores;
                session->GetMsgStores(stores);
                result.SetMessageStores(stores);
            }
            if ((wanted & RequestMAPIInfo::DEFAULT_MESSAGE_STORE) != 0) {
                std::u16string name;
                session->OpenDefaultMsgStore()->GetName(name);
                result.SetDefaultMessageStore(name);
            }
        });
}

void Instance::HandleValidateURI(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestValidateURI, ResultValidateURI>(
        pipe, stream, InstanceMessages::ValidateURI,
        [this](const RequestValidateURI& request, ResultValidateURI& result) {
            // Escapes are decoded; a text that is no address raises the
            // parser's error.
            const VorskNetwork::URI uri(request.URI(), false, true);
            switch (uri.SchemeType()) {
            case VorskNetwork::URI::SCHEME_FILE: ValidateAndExpandFileURI(uri, result); break;
            case VorskNetwork::URI::SCHEME_MAPI: ValidateAndExpandMAPIURI(uri, request.ValidateURI(), result); break;
            default: break;
            }
        });
}

void Instance::ValidateAndExpandFileURI(const VorskNetwork::URI& uri, ResultValidateURI& result)
{
    VorskFile::PathT<char16_t> path;
    uri.GetPath(path);
    result.IsValid(path.Exists());
    if (!result.IsValid())
        return;
    result.IsFile(path.IsFile());
    path.RetrieveCasing();
    result.OriginalURI(VorskNetwork::URI(path, true, true).Text());
}

void Instance::ValidateAndExpandMAPIURI(const VorskNetwork::URI& uri, bool validate, ResultValidateURI& result) const
{
    using namespace AddressValidation;
    result.IsFile(false);
    result.IsValid(false);
    const VorskMAPI::SessionPtr session = OpenSession();
    const std::u16string profile = MAPIProfileOrFailure(result);
    if (profile.empty())
        return;
    session->Logon(profile);

    // The address with its store: the server part is the store's name; a
    // path whose first segment names a store (in any case) keeps it as
    // written; any other path goes below the default store.
    std::u16string expanded;
    if (!uri.Server().empty()) {
        expanded = uri.Text();
    } else {
        const std::u16string& path = uri.Path();
        std::u16string first;
        if (!path.empty())
            first = path.substr(1, path.find(ConfigHelpers::SECTION_SEPARATOR, 1) - 1);
        bool named = false;
        if (!first.empty()) {
            std::vector<std::u16string> stores;
            session->GetMsgStores(stores);
            for (const std::u16string& store : stores)
                named = named || Vorsk::WNoCase::IsEqual(first, store);
        }
        if (named) {
            expanded = MailAddress(path.substr(1));
        } else {
            std::u16string store;
            session->OpenDefaultMsgStore()->GetName(store);
            expanded = MailAddress(store + path);
        }
    }

    // Without a store's name (a default store without one, and no path)
    // there is nothing to crawl.
    const std::vector<std::u16string> pieces = Pieces(expanded);
    if (pieces.size() < 2)
        return;
    if (!validate) {
        result.OriginalURI(expanded);
        result.IsValid(true);
        return;
    }
    std::u16string stored;
    if (!StoredAddress(*session, pieces, stored))
        return;
    result.OriginalURI(stored);
    result.IsValid(true);
}

} // namespace Tolvan
