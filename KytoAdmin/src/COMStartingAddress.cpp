#include "COMStartingAddress.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValidateURI.h>
#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <KytoInstance/ConfigHelpers.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

namespace COMStartingAddressDetail {

using URI = VorskNetwork::URI;

std::u16string Text(Platform::BSTR text)
{
    return std::u16string(text != nullptr ? text : u"", Platform::SysStringLen(text));
}

// A BSTR for one call.
class Bstr {
public:
    explicit Bstr(const std::u16string& text)
        : m_Text(Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size())))
    {
        if (m_Text == nullptr)
            ThrowError(Platform::E_OUTOFMEMORY);
    }
    ~Bstr() { Platform::SysFreeString(m_Text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator Platform::BSTR() const { return m_Text; }

private:
    Platform::BSTR m_Text;
};

// A stored address as a script reads it: its escapes decoded. A text the
// parser refuses is shown as it is stored.
std::u16string Readable(const std::u16string& stored)
{
    if (stored.empty())
        return stored;
    try {
        return URI(stored, false, true).GetUnescapedURI();
    } catch (const VorskNetwork::NetworkInvalidURIException&) {
        return stored;
    }
}

} // namespace COMStartingAddressDetail

const VorskCOM::DispatchTable& COMStartingAddress::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IStartingAddress::get_ID>(u"ID", 1),
        DispatchGet<&IStartingAddress::get_Address>(u"Address", 2),
        DispatchPut<&IStartingAddress::put_Address>(u"Address", 2),
        DispatchMethod<&IStartingAddress::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 3),
    };
    return table;
}

Platform::HRESULT COMStartingAddress::get_Address(Platform::BSTR* address)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(address);
        const SectionPtr& section = Section();
        if (section.IsNull())
            ThrowError(Platform::E_FAIL);
        if (!section->ValueExists(ConfigHelpers::ADDRESS_NAME, true))
            KytoAdmin::ReportError<COMStartingAddress>(
                KYTOADMIN_MESSAGE(Messages::PROPERTY_DOES_NOT_EXIST, ConfigHelpers::ADDRESS_NAME),
                KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
        if (Connection().IsNull())
            ThrowError(KYTOADMIN_E_NOT_CONNECTED);
        const std::u16string shown =
            COMStartingAddressDetail::Readable(section->GetConstValue(ConfigHelpers::ADDRESS_NAME)->WSValue());
        const Platform::BSTR text = Platform::SysAllocStringLen(shown.data(), static_cast<std::uint32_t>(shown.size()));
        if (text == nullptr)
            ThrowError(Platform::E_OUTOFMEMORY);
        *address = text;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMStartingAddress::put_Address(Platform::BSTR address)
{
    namespace D = COMStartingAddressDetail;
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(address);
        const std::u16string given = D::Text(address);
        const auto refuse = [&] {
            KytoAdmin::ReportError<COMStartingAddress>(KYTOADMIN_MESSAGE(Messages::INVALID_STARTING_ADDRESS, given),
                                                       Platform::E_FAIL);
        };
        const SectionPtr& section = Section();
        std::u16string scheme;
        if (!section.IsNull() && section->ValueExists(ConfigHelpers::SCHEME_TYPE_NAME, true))
            scheme = section->GetConstValue(ConfigHelpers::SCHEME_TYPE_NAME)->WSValue();
        D::URI uri;
        if (!MakeSourceURI(given, scheme, uri))
            refuse();
        if (uri.Server().empty() && uri.Path().empty() && uri.Query().empty())
            refuse();
        const bool web = uri.SchemeType() == D::URI::SCHEME_HTTP || uri.SchemeType() == D::URI::SCHEME_HTTPS;
        std::u16string text;
        bool isFile = false;
        if (web) {
            text = uri.GetEscapedURI();
        } else if (uri.SchemeType() == D::URI::SCHEME_FILE || uri.SchemeType() == D::URI::SCHEME_MAPI) {
            // The instance knows whether it exists, and how it writes it.
            if (!SendRequestValidateURI(uri, this, Connection(), isFile, text, true))
                refuse();
        } else {
            text = uri.GetUnescapedURI();
        }
        const bool endsWithSlash = !text.empty() && text.back() == ConfigHelpers::SECTION_SEPARATOR[0];
        if (isFile) {
            if (endsWithSlash)
                text.pop_back();
        } else if (!(web && (!uri.Query().empty() || !uri.Extension().empty())) && !endsWithSlash) {
            // A folder ends with "/"; a web page or a query keeps its text.
            text += ConfigHelpers::SECTION_SEPARATOR;
        }
        PutConfigValue(section, PendingChanges(), ConfigHelpers::ADDRESS_NAME, this, D::Bstr(text));
        return Platform::S_OK;
    });
}

Platform::HRESULT COMStartingAddress::GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return MethodBoundary(*this, [&] {
        if (Connection().IsNull())
            ThrowError(KYTOADMIN_E_NOT_CONNECTED);
        CheckValid();
        GetDefaultConfigValue(Section(), Connection(), name, this, value);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
