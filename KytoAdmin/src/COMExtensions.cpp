#include "COMExtensions.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/ConfigSectionRecords.h>

#include <VorskCore/VorskVariant.h>

#include <climits>
#include <mutex>

namespace KytoAdmin {

namespace COMExtensionsDetail {

// A value's name read as a decimal number, as the section's names are
// read (a minus sign anywhere negates it), past the 32-bit range
// INT32_MAX or INT32_MIN rather than a wrapped number.
std::int32_t NameNumber(const std::u16string& name)
{
    std::int64_t number = 0;
    bool negative = false;
    for (const char16_t c : name) {
        if (c == u'-') {
            negative = !negative;
        } else if (c >= u'0' && c <= u'9') {
            number = number * 10 + (c - u'0');
            if (number > INT32_MAX)
                number = std::int64_t{INT32_MAX} + 1;
        }
    }
    if (negative)
        return number > INT32_MAX ? INT32_MIN : static_cast<std::int32_t>(-number);
    return number > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(number);
}

} // namespace COMExtensionsDetail

const VorskCOM::DispatchTable& COMExtensions::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<IExtensions>(3),
                                               {VorskCOM::DispatchMethod<&IExtensions::Add>(u"Add", 4),
                                                VorskCOM::DispatchMethod<&IExtensions::Remove>(u"Remove", 5),
                                                VorskCOM::DispatchMethod<&IExtensions::RemoveAll>(u"RemoveAll", 6)});
    return table;
}

void COMExtensions::Load(SectionPtr section, bool isNew, const InstanceConnectionPtr& connection,
                         const ChangeRequestPtr& changes)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    if (m_Section != section)
        m_Section = section;
    if (m_Connection != connection)
        m_Connection = connection;
    if (m_PendingChanges != changes)
        m_PendingChanges = changes;
    m_HighestNumber = 0;
    if (isNew)
        return;
    if (connection.IsNull())
        ThrowError(KYTOADMIN_E_NOT_CONNECTED);
    InstanceConnectionLock exchange(*connection);
    const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = connection->GetPipe();
    if (pipe.IsNull())
        throw VorskWindows::NamedPipe::BrokenPipeException();
    Tolvan::ResultRetrieveConfigSection result;
    SendRequestRetrieveConfigSection(section->Path() + section->UniqueID() + Tolvan::ConfigHelpers::SECTION_SEPARATOR,
                                     *pipe, result);
    std::u16string error;
    if (result.GetError(error))
        KytoAdmin::ReportError<COMExtensions>(error, Platform::E_FAIL);
    if (result.Section().IsNull())
        KytoAdmin::ReportError<COMExtensions>(std::u16string(), Platform::E_FAIL);
    m_Section = result.Section();
    std::vector<std::u16string> names;
    m_Section->EnumValues(names);
    for (const std::u16string& name : names) {
        const Vorsk::Variant text(m_Section->GetValue(name)->AsWString());
        m_coll.push_back(text.AsWindowsVariant());
        const std::int32_t number = COMExtensionsDetail::NameNumber(name);
        if (number > m_HighestNumber)
            m_HighestNumber = number;
    }
}

// ---- Still to come with the settings of document types ----

Platform::HRESULT COMExtensions::Add(Platform::BSTR, std::int32_t*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMExtensions::Remove(std::int32_t)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMExtensions::RemoveAll()
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
