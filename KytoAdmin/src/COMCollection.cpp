/*
 * Answers COM calls on one collection by reading and writing the values of its config section.
 * Text and advanced properties are handed to shared helpers, while both account lists run through
 * GetAccounts and PutAccounts, which translate between stored identifiers and shown names. The
 * sources child is made on demand, and the hooks pass invalidation, applied changes and removal on
 * to it. Removal takes two calls: PrepareRemoval leaves schedules in the object, and the next
 * BeforeRemove uses them up.
 */
#include "COMCollection.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <KytoInstance/ConfigHelpers.h>

#include <VorskCore/VorskUtilities.h>

#include <mutex>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

const VorskCOM::DispatchTable& COMCollection::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    // A getter and its putter share one name and number, as both Name entries have 1. Callers may
    // hold on to these numbers, so a new member needs a fresh one rather than a shift of the
    // others.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ICollection::get_Name>(u"Name", 1),
        DispatchPut<&ICollection::put_Name>(u"Name", 1),
        DispatchGet<&ICollection::get_ID>(u"ID", 2),
        DispatchGet<&ICollection::get_Description>(u"Description", 3),
        DispatchPut<&ICollection::put_Description>(u"Description", 3),
        DispatchGet<&ICollection::get_Sources>(u"Sources", 4),
        DispatchGet<&ICollection::get_AllowedUsers>(u"AllowedUsers", 5),
        DispatchPut<&ICollection::put_AllowedUsers>(u"AllowedUsers", 5),
        DispatchGet<&ICollection::get_DeniedUsers>(u"DeniedUsers", 6),
        DispatchPut<&ICollection::put_DeniedUsers>(u"DeniedUsers", 6),
        DispatchMethod<&ICollection::GetAdvancedProperty>(u"GetAdvancedProperty", 7),
        DispatchMethod<&ICollection::SetAdvancedProperty>(u"SetAdvancedProperty", 8),
        DispatchMethod<&ICollection::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 9),
    };
    return table;
}

Platform::HRESULT COMCollection::get_Name(Platform::BSTR* name)
{
    return GetTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMCollection::put_Name(Platform::BSTR name)
{
    return PutTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMCollection::get_Description(Platform::BSTR* description)
{
    return GetTextProperty(ConfigHelpers::DESCRIPTION_NAME, description);
}

Platform::HRESULT COMCollection::put_Description(Platform::BSTR description)
{
    return PutTextProperty(ConfigHelpers::DESCRIPTION_NAME, description);
}

Platform::HRESULT COMCollection::GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetAdvancedValue(name, value);
}

Platform::HRESULT COMCollection::SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value)
{
    return SetAdvancedValue(name, value);
}

Platform::HRESULT COMCollection::GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetDefaultValue(name, value);
}

Platform::HRESULT COMCollection::get_Sources(Platform::IDispatch** sources)
{
    return MethodBoundary(*this, [&] {
        // Has to run before HandOutChild, which hands out whatever m_Sources holds. BeforeRemove
        // makes the same call, so both work on one child.
        ChildCollection(m_Sources, ConfigHelpers::SECTION_TYPE_SOURCES, ConfigHelpers::SECTION_TYPE_SOURCE);
        HandOutChild<ISources>(m_Sources, sources);
        return Platform::S_OK;
    });
}

// ---- Accounts ----

Platform::HRESULT COMCollection::GetAccounts(const std::u16string& name, Platform::BSTR* accounts)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(accounts);
        const SectionPtr& section = Section();
        if (section.IsNull())
            ThrowError(Platform::E_FAIL);
        // An absent value ends here with a bare code, whereas PutAccounts reports the same case
        // with a message that holds the value's name.
        if (!section->ValueExists(name, true))
            ThrowError(Platform::E_UNEXPECTED);
        // Converted into a local first, so a failed conversion leaves the caller's pointer
        // unwritten.
        std::u16string display;
        try {
            ConfigHelpers::ConvertSIDToUserDomain(section->GetConstValue(name)->WSValue(), display);
        } catch (...) {
            ThrowError(Platform::E_UNEXPECTED);
        }
        *accounts = Platform::SysAllocStringLen(display.data(), static_cast<std::uint32_t>(display.size()));
        // An empty list still yields an allocated, zero-length string, so null here means only
        // that memory ran out.
        if (*accounts == nullptr)
            ThrowError(Platform::E_OUTOFMEMORY);
        return Platform::S_OK;
    });
}

// Tries the new list in the section itself and puts the old text back if a step throws. Only a
// list that passed both the check and the conversion can reach the pending changes.
Platform::HRESULT COMCollection::PutAccounts(const std::u16string& name, Platform::BSTR accounts)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(accounts);
        const SectionPtr& section = Section();
        if (section.IsNull())
            ThrowError(Platform::E_FAIL);
        if (!section->ValueExists(name, true))
            KytoAdmin::ReportError<COMCollection>(KYTOADMIN_MESSAGE(Messages::PROPERTY_DOES_NOT_EXIST, name),
                                                  KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
        const ValuePtr value = section->GetValue(name);
        // Copied before the value is overwritten, because it serves both as the text to restore
        // and as the base for detecting a change. Writing back the names that GetAccounts showed
        // counts as a change when they differ from the stored identifiers, even if the converted
        // result is the same.
        const std::u16string old = value->WSValue();
        const std::u16string given(accounts, Platform::SysStringLen(accounts));
        std::u16string refusal;
        // A refusal carries a text for the caller and ends in E_INVALIDARG; any other exception
        // sets failed and ends in E_UNEXPECTED. Flags are used so that the old list is restored
        // before either error is thrown.
        bool refused = false;
        bool failed = false;
        try {
            *value = given;
            // Both helpers take the section and the value's name, not a text, so the given list
            // must already be stored. The check comes first because it is meant for names, which
            // the conversion then replaces with identifiers.
            ConfigHelpers::CheckUserDomain(section, name, true);
            ConfigHelpers::ConvertUserDomainToSID(section, name);
        } catch (const VorskConfig::XMLConfig::InvalidValueException& error) {
            refused = true;
            refusal = error.What();
        } catch (const ConfigHelpers::InvalidConfigException& error) {
            refused = true;
            refusal = error.What();
        } catch (const ConfigHelpers::InvalidConversionException& error) {
            refused = true;
            refusal = error.What();
        } catch (...) {
            failed = true;
        }
        if (refused || failed) {
            // Never names, nor a refused text, where identifiers belong: the
            // section keeps what the pending changes say it holds.
            if (value->WSValue() != old) {
                // An exception from the restore is swallowed so that the caller gets the error
                // that made it necessary.
                try {
                    *value = old;
                } catch (...) {
                }
            }
            if (failed)
                ThrowError(Platform::E_UNEXPECTED);
            // A refusal without a text of its own borrows the system's message for E_INVALIDARG,
            // so the report isn't blank.
            if (refusal.empty())
                refusal = Vorsk::GetLastErrorMessage(Platform::E_INVALIDARG);
            KytoAdmin::ReportError<COMCollection>(refusal, Platform::E_INVALIDARG);
        }
        // The given text, before its conversion, against the stored one.
        if (given != old)
            RecordValueUpdate(PendingChanges(), *value);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMCollection::get_AllowedUsers(Platform::BSTR* accounts)
{
    return GetAccounts(ConfigHelpers::ALLOWED_USERS_NAME, accounts);
}

Platform::HRESULT COMCollection::put_AllowedUsers(Platform::BSTR accounts)
{
    return PutAccounts(ConfigHelpers::ALLOWED_USERS_NAME, accounts);
}

Platform::HRESULT COMCollection::get_DeniedUsers(Platform::BSTR* accounts)
{
    return GetAccounts(ConfigHelpers::DENIED_USERS_NAME, accounts);
}

Platform::HRESULT COMCollection::put_DeniedUsers(Platform::BSTR accounts)
{
    return PutAccounts(ConfigHelpers::DENIED_USERS_NAME, accounts);
}

// ---- Hooks ----

void COMCollection::InvalidateChildren()
{
    // The child is null until get_Sources or BeforeRemove first makes it, and until then there is
    // nothing to pass on.
    if (!m_Sources.IsNull())
        m_Sources->Invalidate();
}

void COMCollection::ChangesApplied()
{
    if (!m_Sources.IsNull())
        m_Sources->ChangesApplied();
}

void COMCollection::PrepareRemoval(const RootSchedules& schedules)
{
    // The schedules and their flag change under one lock, so BeforeRemove can't see one without
    // the other.
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_RemovalSchedules = schedules;
    m_RemovalPrepared = true;
}

void COMCollection::BeforeRemove()
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    // Copied and cleared before anything can fail, so prepared schedules serve one removal only. A
    // later unprepared call asks the root again instead of using old ones.
    RootSchedules schedules = m_RemovalSchedules;
    const bool prepared = m_RemovalPrepared;
    m_RemovalSchedules = RootSchedules();
    m_RemovalPrepared = false;
    COMSources& sources =
        ChildCollection(m_Sources, ConfigHelpers::SECTION_TYPE_SOURCES, ConfigHelpers::SECTION_TYPE_SOURCE);
    // Starts at zero because the result of get_Count is ignored: if the call fails without writing
    // a count, the sources are taken as empty and left alone.
    std::int32_t count = 0;
    sources.get_Count(&count);
    if (count == 0)
        return;
    // Unprepared (an addition taken back), the schedules are asked here.
    if (!prepared)
        schedules = SchedulesOfRoot(Parent());
    // The result is dropped on purpose, so a source that can't be removed doesn't stop the removal
    // of its collection.
    static_cast<void>(sources.RemoveAllWith(schedules));
}

} // namespace KytoAdmin
