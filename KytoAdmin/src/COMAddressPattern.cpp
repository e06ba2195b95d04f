/*
 * Presents one address pattern of a source as an automation object backed by its configuration
 * section. The property methods run their work inside MethodBoundary, check the object's state by
 * throwing, then read the section, or write it together with the pending changes. A new expression
 * first passes through NormalizeAddressPattern, which puts the source's scheme in front. The
 * dispatch table ties the names and ids that scripts use to the interface's methods.
 */
#include "COMAddressPattern.h"

#include <KytoAdmin/AddressPatternText.h>
#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>

#include <KytoInstance/ConfigHelpers.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskBase/VorskString.h>

#include <algorithm>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

namespace COMAddressPatternDetail {

bool SameLetters(const std::u16string& left, const std::u16string& right)
{
    return Vorsk::WNoCase::IsEqual(left, right);
}

// The text begins with `prefix`, letter case ignored.
bool BeginsWith(const std::u16string& text, const std::u16string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Vorsk::ToLower(text[i]) != Vorsk::ToLower(prefix[i]))
            return false;
    return true;
}

// A BSTR for one call.
class Bstr {
public:
    // The length is passed explicitly, so embedded null characters survive. The BSTR lives only as
    // long as this object, and the conversion below merely lends it.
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

} // namespace COMAddressPatternDetail

std::u16string NormalizeAddressPattern(const std::u16string& text, const std::u16string& sourceScheme)
{
    namespace D = COMAddressPatternDetail;
    std::u16string prefix;
    const bool files = D::SameLetters(sourceScheme, ConfigHelpers::SOURCE_SCHEME_FILES);
    // https is chosen only where the text already has that scheme, so such a pattern is recognised
    // below and does not get http in front.
    if (D::SameLetters(sourceScheme, ConfigHelpers::SOURCE_SCHEME_WEB))
        prefix = VorskNetwork::URI::GetSchemeType(text) == VorskNetwork::URI::SCHEME_HTTPS ? u"https" : u"http";
    else if (files)
        prefix = u"file";
    else if (D::SameLetters(sourceScheme, ConfigHelpers::SOURCE_SCHEME_EXCHANGE))
        prefix = u"mapi";
    prefix += ConfigHelpers::COLON + ConfigHelpers::SECTION_SEPARATOR + ConfigHelpers::SECTION_SEPARATOR;

    std::u16string result = text;
    Vorsk::StripLeadingBlanks(result);
    Vorsk::StripTrailingBlanks(result);
    // Empty text stays empty rather than turning into a bare prefix. Text that has the prefix
    // keeps its own letter case and slashes.
    if (result.empty() || D::BeginsWith(result, prefix))
        return result;
    if (files) {
        // Must come before the tests below, which look for a network path by its forward slashes.
        std::replace(result.begin(), result.end(), ConfigHelpers::BACKSLASH[0], ConfigHelpers::SECTION_SEPARATOR[0]);
        if (result.size() >= 2) {
            // A drive path needs a third slash, as the host part of its URI is empty. A network
            // path loses its two, because the prefix brings them.
            if (result[1] == ConfigHelpers::COLON[0])
                result.insert(0, ConfigHelpers::SECTION_SEPARATOR);
            else if (result[0] == ConfigHelpers::SECTION_SEPARATOR[0] && result[1] == ConfigHelpers::SECTION_SEPARATOR[0])
                result.erase(0, 2);
        }
    }
    return prefix + result;
}

const VorskCOM::DispatchTable& COMAddressPattern::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    // Built once and shared by all objects. The getter and setter of a property share one id, and
    // clients may bind by id, so existing numbers must stay. Allowed states VT_BOOL explicitly
    // because VARIANT_BOOL is by type just a short integer.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IAddressPattern::get_ID>(u"ID", 1),
        DispatchGet<&IAddressPattern::get_Expression>(u"Expression", 2),
        DispatchPut<&IAddressPattern::put_Expression>(u"Expression", 2),
        DispatchGet<&IAddressPattern::get_PatternType>(u"PatternType", 3),
        DispatchPut<&IAddressPattern::put_PatternType>(u"PatternType", 3),
        DispatchGet<&IAddressPattern::get_Allowed>(u"Allowed", 4).Returns(Platform::VT_BOOL),
        DispatchPut<&IAddressPattern::put_Allowed>(u"Allowed", 4).Param(0, Platform::VT_BOOL),
        DispatchMethod<&IAddressPattern::GetAdvancedPropertyDefault>(u"GetAdvancedPropertyDefault", 5),
    };
    return table;
}

void COMAddressPattern::CheckConnectedAndValid() const
{
    // The connection is tested first, so an object that is both disconnected and invalid reports
    // the missing connection.
    if (Connection().IsNull())
        ThrowError(KYTOADMIN_E_NOT_CONNECTED);
    CheckValid();
}

Platform::HRESULT COMAddressPattern::get_Expression(Platform::BSTR* expression)
{
    return MethodBoundary(*this, [&] {
        // Here validity comes first, the reverse of CheckConnectedAndValid, which changes the
        // error reported when both tests would fail.
        CheckValid();
        if (Connection().IsNull())
            ThrowError(KYTOADMIN_E_NOT_CONNECTED);
        GetConfigValue(Section(), ConfigHelpers::EXPRESSION_NAME, this, expression);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAddressPattern::put_Expression(Platform::BSTR expression)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(expression);
        const SectionPtr& section = Section();
        // The pattern's own section holds the scheme type of its source. Without it no prefix can
        // be chosen, so the call fails before anything is written.
        if (section.IsNull() || !section->ValueExists(ConfigHelpers::SCHEME_TYPE_NAME, true))
            ThrowError(Platform::E_UNEXPECTED);
        const std::u16string scheme = section->GetConstValue(ConfigHelpers::SCHEME_TYPE_NAME)->WSValue();
        const std::u16string given(expression, Platform::SysStringLen(expression));
        // A named object, so the BSTR stays allocated until PutConfigValue has returned.
        const COMAddressPatternDetail::Bstr normalized(NormalizeAddressPattern(given, scheme));
        PutConfigValue(section, PendingChanges(), ConfigHelpers::EXPRESSION_NAME, this, normalized);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAddressPattern::get_PatternType(Platform::BSTR* type)
{
    return MethodBoundary(*this, [&] {
        CheckConnectedAndValid();
        GetConfigValue(Section(), ConfigHelpers::PATTERN_TYPE_NAME, this, type);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAddressPattern::put_PatternType(Platform::BSTR type)
{
    return MethodBoundary(*this, [&] {
        CheckConnectedAndValid();
        // The type is handed on as given; this method neither normalizes it nor compares it with
        // known types.
        PutConfigValue(Section(), PendingChanges(), ConfigHelpers::PATTERN_TYPE_NAME, this, type);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAddressPattern::get_Allowed(Platform::VARIANT_BOOL* allowed)
{
    return MethodBoundary(*this, [&] {
        CheckConnectedAndValid();
        GetConfigBool(Section(), ConfigHelpers::ALLOWED_NAME, this, allowed);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAddressPattern::put_Allowed(Platform::VARIANT_BOOL allowed)
{
    return MethodBoundary(*this, [&] {
        CheckConnectedAndValid();
        PutConfigBool(Section(), PendingChanges(), ConfigHelpers::ALLOWED_NAME, this, allowed);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAddressPattern::GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value)
{
    return MethodBoundary(*this, [&] {
        CheckConnectedAndValid();
        // Needs the connection besides the section, unlike the getters above, which pass only the
        // section.
        GetDefaultConfigValue(Section(), Connection(), name, this, value);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
