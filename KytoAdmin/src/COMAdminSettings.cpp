// The instance-wide settings of the root: the Global values by dedicated
// property or by name, the running state, and the two account lists.

#include "COMAdmin.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>

#include <VorskCore/VorskUtilities.h>

#include <algorithm>

namespace KytoAdmin {

namespace COMAdminSettingsDetail {

using ConfigHelpers = Tolvan::ConfigHelpers;

std::u16string Text(Platform::BSTR text)
{
    return std::u16string(text != nullptr ? text : u"", Platform::SysStringLen(text));
}

} // namespace COMAdminSettingsDetail

// Shared by the dedicated properties read and written through the value
// helpers: the name registered first, then the connection and the
// object's validity checked.
#define KYTOADMIN_DEDICATED(name)                                                                                      \
    RegisterDedicated(name);                                                                                           \
    RequireConnection();                                                                                               \
    CheckValid()

void COMAdmin::RegisterDedicated(const std::u16string& name)
{
    if (std::find(m_DedicatedProperties.begin(), m_DedicatedProperties.end(), name) == m_DedicatedProperties.end())
        m_DedicatedProperties.push_back(name);
}

void COMAdmin::CheckValid() const
{
    if (!m_IsValid)
        KytoAdmin::ReportError<COMAdmin>(KYTOADMIN_MESSAGE(Messages::OBJECT_INVALID), KYTOADMIN_E_OBJECT_INVALID);
}

Platform::HRESULT COMAdmin::GetGlobalBool(const std::u16string& name, Platform::VARIANT_BOOL* flag)
{
    return MethodBoundary(*this, [&] {
        KYTOADMIN_DEDICATED(name);
        GetConfigBool(m_GlobalSection, name, this, flag);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::PutGlobalBool(const std::u16string& name, Platform::VARIANT_BOOL flag)
{
    return MethodBoundary(*this, [&] {
        KYTOADMIN_DEDICATED(name);
        PutConfigBool(m_GlobalSection, m_PendingChanges, name, this, flag);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::GetGlobalText(const std::u16string& name, Platform::BSTR* text)
{
    return MethodBoundary(*this, [&] {
        KYTOADMIN_DEDICATED(name);
        GetConfigValue(m_GlobalSection, name, this, text);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::PutGlobalText(const std::u16string& name, Platform::BSTR text)
{
    return MethodBoundary(*this, [&] {
        KYTOADMIN_DEDICATED(name);
        PutConfigValue(m_GlobalSection, m_PendingChanges, name, this, text);
        return Platform::S_OK;
    });
}

#undef KYTOADMIN_DEDICATED

Platform::HRESULT COMAdmin::get_QueriesDisabled(Platform::VARIANT_BOOL* disabled)
{
    return GetGlobalBool(Tolvan::ConfigHelpers::QUERIES_DISABLED_NAME, disabled);
}

Platform::HRESULT COMAdmin::put_QueriesDisabled(Platform::VARIANT_BOOL disabled)
{
    return PutGlobalBool(Tolvan::ConfigHelpers::QUERIES_DISABLED_NAME, disabled);
}

Platform::HRESULT COMAdmin::get_CrawlingPaused(Platform::VARIANT_BOOL* paused)
{
    return GetGlobalBool(Tolvan::ConfigHelpers::CRAWLING_PAUSED_NAME, paused);
}

Platform::HRESULT COMAdmin::put_CrawlingPaused(Platform::VARIANT_BOOL paused)
{
    return PutGlobalBool(Tolvan::ConfigHelpers::CRAWLING_PAUSED_NAME, paused);
}

Platform::HRESULT COMAdmin::get_LogFilesPath(Platform::BSTR* path)
{
    return GetGlobalText(Tolvan::ConfigHelpers::LOG_FILES_PATH_NAME, path);
}

Platform::HRESULT COMAdmin::put_LogFilesPath(Platform::BSTR path)
{
    return PutGlobalText(Tolvan::ConfigHelpers::LOG_FILES_PATH_NAME, path);
}

Platform::HRESULT COMAdmin::get_IndexFilesPath(Platform::BSTR* path)
{
    return GetGlobalText(Tolvan::ConfigHelpers::INDEX_FILES_PATH_NAME, path);
}

Platform::HRESULT COMAdmin::put_IndexFilesPath(Platform::BSTR path)
{
    return PutGlobalText(Tolvan::ConfigHelpers::INDEX_FILES_PATH_NAME, path);
}

Platform::HRESULT COMAdmin::get_ConverterFilesPath(Platform::BSTR* path)
{
    return GetGlobalText(Tolvan::ConfigHelpers::CONVERTER_FILES_PATH, path);
}

Platform::HRESULT COMAdmin::put_ConverterFilesPath(Platform::BSTR path)
{
    return PutGlobalText(Tolvan::ConfigHelpers::CONVERTER_FILES_PATH, path);
}

Platform::HRESULT COMAdmin::get_CrawlerFilesPath(Platform::BSTR* path)
{
    return GetGlobalText(Tolvan::ConfigHelpers::CRAWLER_FILES_PATH, path);
}

Platform::HRESULT COMAdmin::put_CrawlerFilesPath(Platform::BSTR path)
{
    return PutGlobalText(Tolvan::ConfigHelpers::CRAWLER_FILES_PATH, path);
}

Platform::HRESULT COMAdmin::get_MAPIProfileName(Platform::BSTR* name)
{
    return GetGlobalText(Tolvan::ConfigHelpers::MAPI_PROFILE_NAME, name);
}

Platform::HRESULT COMAdmin::put_MAPIProfileName(Platform::BSTR name)
{
    return PutGlobalText(Tolvan::ConfigHelpers::MAPI_PROFILE_NAME, name);
}

Platform::HRESULT COMAdmin::get_SupportSiteUser(Platform::BSTR* user)
{
    return GetGlobalText(Tolvan::ConfigHelpers::SUPPORT_SITE_USER_NAME, user);
}

Platform::HRESULT COMAdmin::put_SupportSiteUser(Platform::BSTR user)
{
    return PutGlobalText(Tolvan::ConfigHelpers::SUPPORT_SITE_USER_NAME, user);
}

Platform::HRESULT COMAdmin::get_SupportSitePassword(Platform::BSTR* password)
{
    return MethodBoundary(*this, [&] {
        RequireConnection();
        VorskCOM::CheckPointer(password);
        if (m_GlobalSection.IsNull())
            ThrowError(Platform::E_FAIL);
        const std::u16string& name = Tolvan::ConfigHelpers::SUPPORT_SITE_PASSWORD_NAME;
        if (!m_GlobalSection->ValueExists(name, true))
            KytoAdmin::ReportError<COMAdmin>(KYTOADMIN_MESSAGE(Messages::PROPERTY_DOES_NOT_EXIST, name),
                                             KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
        std::u16string text = m_GlobalSection->GetConstValue(name)->WSValue();
        // A scrambled password comes back in the clear.
        if (!text.empty() && text[0] == u':')
            text = Tolvan::ConfigHelpers::EncryptedStringToString(text);
        *password = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
        if (*password == nullptr)
            ThrowError(Platform::E_OUTOFMEMORY);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::put_SupportSitePassword(Platform::BSTR password)
{
    return PutGlobalText(Tolvan::ConfigHelpers::SUPPORT_SITE_PASSWORD_NAME, password);
}

Platform::HRESULT COMAdmin::get_State(std::int32_t* state)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(state);
        // Waiting for its first-time setup: no instance to ask.
        if (!SetupPipe().IsNull()) {
            *state = 0;
            return Platform::S_OK;
        }
        const InstanceConnectionPtr connection = RequireConnection();
        Tolvan::ResultGetState result;
        result.State(Tolvan::ResultGetState::OtherState);
        SendInstanceRequest(Tolvan::InstanceMessages::GetStates, Tolvan::RequestEmptyParameters(), result, this,
                            connection);
        std::u16string error;
        if (result.GetError(error))
            KytoAdmin::ReportError<COMAdmin>(error, Platform::E_FAIL);
        *state = static_cast<std::int32_t>(result.State());
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::put_State(std::int32_t state)
{
    return MethodBoundary(*this, [&] {
        RequireConnection();
        const std::u16string& name = Tolvan::ConfigHelpers::READONLY_NAME;
        if (m_GlobalSection.IsNull() || !m_GlobalSection->ValueExists(name, true))
            KytoAdmin::ReportError<COMAdmin>(KYTOADMIN_MESSAGE(Messages::PROPERTY_DOES_NOT_EXIST, name),
                                             KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
        if (state != 1 && state != 2)
            ThrowError(Platform::E_INVALIDARG);
        const ValuePtr value = m_GlobalSection->GetValue(name);
        AssignConfigValue<COMAdmin>(*value, [&](VorskConfig::XMLConfig::Value& target) { target = state == 2; });
        // Recorded whether or not the value changed: the state is asked for.
        RecordValueUpdate(m_PendingChanges, *value);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::GetAccounts(const std::u16string& name, Platform::BSTR* accounts)
{
    return MethodBoundary(*this, [&] {
        RequireConnection();
        VorskCOM::CheckPointer(accounts);
        if (m_GlobalSection.IsNull())
            ThrowError(Platform::E_FAIL);
        if (!m_GlobalSection->ValueExists(name, true))
            KytoAdmin::ReportError<COMAdmin>(KYTOADMIN_MESSAGE(Messages::PROPERTY_DOES_NOT_EXIST, name),
                                             KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
        std::u16string display;
        Tolvan::ConfigHelpers::ConvertSIDToUserDomain(m_GlobalSection->GetConstValue(name)->WSValue(), display);
        *accounts = Platform::SysAllocStringLen(display.data(), static_cast<std::uint32_t>(display.size()));
        if (*accounts == nullptr)
            ThrowError(Platform::E_OUTOFMEMORY);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::PutAccounts(const std::u16string& name, Platform::BSTR accounts)
{
    return MethodBoundary(*this, [&] {
        RequireConnection();
        VorskCOM::CheckPointer(accounts);
        if (m_GlobalSection.IsNull() || !m_GlobalSection->ValueExists(name, true))
            KytoAdmin::ReportError<COMAdmin>(KYTOADMIN_MESSAGE(Messages::PROPERTY_DOES_NOT_EXIST, name),
                                             KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
        const ValuePtr value = m_GlobalSection->GetValue(name);
        const std::u16string old = value->WSValue();
        std::u16string refusal;
        try {
            *value = COMAdminSettingsDetail::Text(accounts);
            Tolvan::ConfigHelpers::CheckUserDomain(m_GlobalSection, name, true);
            Tolvan::ConfigHelpers::ConvertUserDomainToSID(m_GlobalSection, name);
        } catch (const Tolvan::ConfigHelpers::InvalidConversionException& error) {
            refusal = error.What();
            if (refusal.empty())
                refusal = Vorsk::GetLastErrorMessage(Platform::E_INVALIDARG);
        } catch (const VorskConfig::XMLConfig::InvalidConversionException& error) {
            refusal = error.What();
            if (refusal.empty())
                refusal = Vorsk::GetLastErrorMessage(Platform::E_INVALIDARG);
        } catch (const VorskConfig::XMLConfig::InvalidValueException& error) {
            refusal = error.What();
        } catch (const Tolvan::ConfigHelpers::InvalidConfigException& error) {
            refusal = error.What();
        } catch (const VorskConfig::XMLConfig::InvalidConfigException& error) {
            refusal = error.What();
        }
        if (!refusal.empty() || value->WSValue() == old) {
            // A refused list leaves the stored identifiers as they were:
            // never names where identifiers belong.
            if (value->WSValue() != old)
                *value = old;
            if (!refusal.empty())
                KytoAdmin::ReportError<COMAdmin>(refusal, Platform::E_INVALIDARG);
            return Platform::S_OK;
        }
        RecordValueUpdate(m_PendingChanges, *value);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::get_Administrators(Platform::BSTR* accounts)
{
    return GetAccounts(Tolvan::ConfigHelpers::ADMINISTRATORS_NAME, accounts);
}

Platform::HRESULT COMAdmin::put_Administrators(Platform::BSTR accounts)
{
    return PutAccounts(Tolvan::ConfigHelpers::ADMINISTRATORS_NAME, accounts);
}

Platform::HRESULT COMAdmin::get_Impersonators(Platform::BSTR* accounts)
{
    return GetAccounts(Tolvan::ConfigHelpers::IMPERSONATORS_NAME, accounts);
}

Platform::HRESULT COMAdmin::put_Impersonators(Platform::BSTR accounts)
{
    return PutAccounts(Tolvan::ConfigHelpers::IMPERSONATORS_NAME, accounts);
}

void COMAdmin::CheckNotDedicated(Platform::BSTR name) const
{
    VorskCOM::CheckPointer(name);
    const std::u16string key = COMAdminSettingsDetail::Text(name);
    if (std::find(m_DedicatedProperties.begin(), m_DedicatedProperties.end(), key) != m_DedicatedProperties.end())
        KytoAdmin::ReportError<COMAdmin>(KYTOADMIN_MESSAGE(Messages::USE_DEDICATED_PROPERTY, key), Platform::E_FAIL);
}

Platform::HRESULT COMAdmin::GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return MethodBoundary(*this, [&] {
        RequireConnection();
        CheckValid();
        CheckNotDedicated(name);
        GetConfigProperty(m_GlobalSection, name, this, value);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value)
{
    return MethodBoundary(*this, [&] {
        RequireConnection();
        CheckValid();
        CheckNotDedicated(name);
        PutConfigProperty(m_GlobalSection, m_PendingChanges, name, this, value);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value)
{
    return MethodBoundary(*this, [&] {
        const InstanceConnectionPtr connection = RequireConnection();
        CheckValid();
        // Reserved names are not refused here.
        GetDefaultConfigValue(m_GlobalSection, connection, name, this, value);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
