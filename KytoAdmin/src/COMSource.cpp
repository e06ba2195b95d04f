#include "COMSource.h"

#include "COMAdmin.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <Platform/ComSafeArray.h>

#include <vector>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

namespace COMSourceDetail {

const std::u16string PROXY_SERVER = u"ProxyServer";
const std::u16string PROXY_PORT = u"ProxyPort";
const std::u16string DESCRIPTION = u"Description";
const std::u16string USER = u"User";
const std::u16string PASSWORD = u"Password";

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

// The interface I of an object handed out as IDispatch (its reference
// taken over), null when it has none.
template <class I>
Vorsk::SmartPtr<I> Take(Platform::IDispatch* object)
{
    const Vorsk::SmartPtr<Platform::IDispatch> held(object, false);
    I* face = nullptr;
    if (!held.IsNull())
        held->QueryInterface(I::uuid, reinterpret_cast<void**>(&face));
    return Vorsk::SmartPtr<I>(face, false);
}

// "<index>.<collection>.<source>": the ids follow the parts
// "PhysicalIndexes" and "Collections" of the source's path (empty where
// the path has none).
std::u16string TaskGroupName(const VorskConfig::XMLConfig::Section& source)
{
    std::vector<std::u16string> parts;
    const std::u16string& path = source.Path();
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find(ConfigHelpers::SECTION_SEPARATOR, start);
        const std::size_t stop = end == std::u16string::npos ? path.size() : end;
        if (stop > start)
            parts.push_back(path.substr(start, stop - start));
        start = stop + 1;
    }
    std::u16string index;
    std::u16string collection;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i + 1 >= parts.size())
            break;
        if (parts[i] == ConfigHelpers::SECTION_NAME_PHYSICAL_INDEXES) {
            index = parts[++i];
        } else if (parts[i] == ConfigHelpers::SECTION_TYPE_COLLECTIONS) {
            collection = parts[++i];
        }
    }
    return index + ConfigHelpers::DOT + collection + ConfigHelpers::DOT + source.UniqueID();
}

// Gives up an array of VARIANTs on every way out.
class ArrayHolder {
public:
    explicit ArrayHolder(Platform::SAFEARRAY* array) : m_Array(array) {}
    ~ArrayHolder() { Platform::SafeArrayDestroy(m_Array); }
    ArrayHolder(const ArrayHolder&) = delete;
    ArrayHolder& operator=(const ArrayHolder&) = delete;

private:
    Platform::SAFEARRAY* m_Array;
};

} // namespace COMSourceDetail

RootSchedules SchedulesOfRoot(COMAdmin* root)
{
    RootSchedules found;
    if (root == nullptr) {
        found.failure = Platform::E_UNEXPECTED;
        return found;
    }
    Platform::IDispatch* schedules = nullptr;
    found.failure = root->get_Schedules(&schedules);
    if (Platform::SUCCEEDED(found.failure)) {
        found.schedules = COMSourceDetail::Take<ISchedules>(schedules);
        if (found.schedules.IsNull())
            found.failure = Platform::E_NOINTERFACE;
    }
    return found;
}

const VorskCOM::DispatchTable& COMSource::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchMethod<&ISource::Refresh>(u"Refresh", 1).Param(0, Platform::VT_BOOL),
        DispatchMethod<&ISource::StopRefresh>(u"StopRefresh", 2),
        DispatchMethod<&ISource::PauseRefresh>(u"PauseRefresh", 3),
        DispatchMethod<&ISource::ResumeRefresh>(u"ResumeRefresh", 4),
        DispatchMethod<&ISource::RefreshURI>(u"RefreshURI", 5)
            .Param(1, Platform::VT_BOOL)
            .Param(2, Platform::VT_BOOL)
            .Param(3, Platform::VT_BOOL),
        DispatchMethod<&ISource::DeleteURI>(u"DeleteURI", 6)
            .Param(1, Platform::VT_BOOL)
            .Param(2, Platform::VT_BOOL)
            .Returns(Platform::VT_BOOL),
        DispatchGet<&ISource::get_Name>(u"Name", 7),
        DispatchPut<&ISource::put_Name>(u"Name", 7),
        DispatchGet<&ISource::get_ID>(u"ID", 8),
        DispatchGet<&ISource::get_Description>(u"Description", 9),
        DispatchPut<&ISource::put_Description>(u"Description", 9),
        DispatchGet<&ISource::get_Fields>(u"Fields", 10),
        DispatchGet<&ISource::get_LiveIndexing>(u"LiveIndexing", 11).Returns(Platform::VT_BOOL),
        DispatchPut<&ISource::put_LiveIndexing>(u"LiveIndexing", 11).Param(0, Platform::VT_BOOL),
        DispatchGet<&ISource::get_User>(u"User", 12),
        DispatchPut<&ISource::put_User>(u"User", 12),
        DispatchPut<&ISource::put_Password>(u"Password", 13),
        DispatchGet<&ISource::get_SourceInfo>(u"SourceInfo", 14),
        DispatchGet<&ISource::get_StartingAddresses>(u"StartingAddresses", 15),
        DispatchGet<&ISource::get_AddressPatterns>(u"AddressPatterns", 16),
        DispatchGet<&ISource::get_DocumentTypes>(u"DocumentTypes", 17),
        DispatchGet<&ISource::get_URIToFileMappings>(u"URIToFileMappings", 18),
        DispatchGet<&ISource::get_XMLIndexing>(u"XMLIndexing", 19),
        DispatchMethod<&ISource::GetAdvancedProperty>(u"GetAdvancedProperty", 20),
        DispatchMethod<&ISource::SetAdvancedProperty>(u"SetAdvancedProperty", 21),
        DispatchMethod<&ISource::GetAdvancedPropertyDefault>(u"GetAdvancedPropertyDefault", 22),
    };
    return table;
}

// ---- Frames ----

void COMSource::PropertyFrame(const std::u16string& name)
{
    RegisterDedicated(name);
    AdvancedFrame();
}

void COMSource::AdvancedFrame() const
{
    if (Connection().IsNull())
        ThrowError(KYTOADMIN_E_NOT_CONNECTED);
    CheckValid();
}

std::u16string COMSource::SchemeType() const
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    const SectionPtr& section = Section();
    if (section.IsNull() || !section->ValueExists(ConfigHelpers::SCHEME_TYPE_NAME, true))
        return std::u16string();
    return section->GetConstValue(ConfigHelpers::SCHEME_TYPE_NAME)->WSValue();
}

// ---- Settings ----

Platform::HRESULT COMSource::GetText(const std::u16string& name, Platform::BSTR* text)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(name);
        GetConfigValue(Section(), name, this, text);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::PutText(const std::u16string& name, Platform::BSTR text)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(name);
        PutConfigValue(Section(), PendingChanges(), name, this, text);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::get_Name(Platform::BSTR* name)
{
    return GetText(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMSource::put_Name(Platform::BSTR name)
{
    return PutText(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMSource::get_Description(Platform::BSTR* description)
{
    return GetText(COMSourceDetail::DESCRIPTION, description);
}

Platform::HRESULT COMSource::put_Description(Platform::BSTR description)
{
    return PutText(COMSourceDetail::DESCRIPTION, description);
}

Platform::HRESULT COMSource::get_User(Platform::BSTR* user)
{
    return GetText(COMSourceDetail::USER, user);
}

Platform::HRESULT COMSource::put_User(Platform::BSTR user)
{
    return PutText(COMSourceDetail::USER, user);
}

Platform::HRESULT COMSource::put_Password(Platform::BSTR password)
{
    return PutText(COMSourceDetail::PASSWORD, password);
}

Platform::HRESULT COMSource::get_ProxyServer(Platform::BSTR* server)
{
    return GetText(COMSourceDetail::PROXY_SERVER, server);
}

Platform::HRESULT COMSource::put_ProxyServer(Platform::BSTR server)
{
    return PutText(COMSourceDetail::PROXY_SERVER, server);
}

Platform::HRESULT COMSource::get_ProxyPort(std::int32_t* port)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(COMSourceDetail::PROXY_PORT);
        GetConfigInt(Section(), COMSourceDetail::PROXY_PORT, this, port);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::put_ProxyPort(std::int32_t port)
{
    return MethodBoundary(*this, [&] {
        PropertyFrame(COMSourceDetail::PROXY_PORT);
        PutConfigInt(Section(), PendingChanges(), COMSourceDetail::PROXY_PORT, this, port);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return MethodBoundary(*this, [&] {
        AdvancedFrame();
        if (name != nullptr)
            CheckNotDedicated(std::u16string(name, Platform::SysStringLen(name)));
        GetConfigProperty(Section(), name, this, value);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value)
{
    return MethodBoundary(*this, [&] {
        AdvancedFrame();
        if (name != nullptr)
            CheckNotDedicated(std::u16string(name, Platform::SysStringLen(name)));
        PutConfigProperty(Section(), PendingChanges(), name, this, value);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value)
{
    return MethodBoundary(*this, [&] {
        AdvancedFrame();
        GetDefaultConfigValue(Section(), Connection(), name, this, value);
        return Platform::S_OK;
    });
}

// ---- Removal ----

void COMSource::PrepareRemoval(const RootSchedules& schedules)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_RemovalSchedules = schedules;
    m_RemovalPrepared = true;
}

bool COMSource::RemoveScheduledTasks(ISchedules& schedules, const std::u16string& group, std::u16string& context,
                                     Platform::HRESULT& failure)
{
    using COMSourceDetail::Bstr;
    Platform::SAFEARRAY* tasks = nullptr;
    failure = schedules.GetTasksForGroup(Bstr(ConfigHelpers::SECTION_TYPE_SOURCE_TASKS), Bstr(group), &tasks);
    if (Platform::FAILED(failure)) {
        context = u"ISchedules->GetTasksForGroup";
        return false;
    }
    const COMSourceDetail::ArrayHolder holder(tasks);
    std::int32_t lower = 0;
    std::int32_t upper = -1;
    if (tasks != nullptr && Platform::SafeArrayGetDim(tasks) == 1) {
        Platform::SafeArrayGetLBound(tasks, 1, &lower);
        Platform::SafeArrayGetUBound(tasks, 1, &upper);
    }
    for (std::int32_t index = lower; index <= upper; ++index) {
        Platform::VARIANT element;
        Platform::VariantInit(&element);
        Platform::SafeArrayGetElement(tasks, &index, &element);
        ITask* found = nullptr;
        if (element.vt == Platform::VT_DISPATCH && element.pdispVal != nullptr)
            element.pdispVal->QueryInterface(ITask::uuid, reinterpret_cast<void**>(&found));
        Platform::VariantClear(&element);
        const Vorsk::SmartPtr<ITask> task(found, false);
        std::int32_t scheduleID = -1;
        failure = task.IsNull() ? Platform::E_NOINTERFACE : task->get_ScheduleID(&scheduleID);
        if (Platform::FAILED(failure)) {
            context = u"ITask->get_ScheduleID";
            return false;
        }
        Platform::VARIANT item;
        Platform::VariantInit(&item);
        failure = schedules.get_Item(scheduleID, &item);
        if (Platform::FAILED(failure)) {
            context = u"ISchedules->get_Item";
            return false;
        }
        ISchedule* schedule = nullptr;
        if (item.vt == Platform::VT_DISPATCH && item.pdispVal != nullptr)
            item.pdispVal->QueryInterface(ISchedule::uuid, reinterpret_cast<void**>(&schedule));
        const Vorsk::SmartPtr<ISchedule> held(schedule, false);
        ITasks* list = nullptr;
        failure = held.IsNull() ? Platform::E_NOINTERFACE : held->get_Tasks(&list);
        Platform::VariantClear(&item);
        const Vorsk::SmartPtr<ITasks> scheduleTasks(list, false);
        if (Platform::FAILED(failure)) {
            context = u"ISchedule->get_Tasks";
            return false;
        }
        std::int32_t id = -1;
        failure = task->get_ID(&id);
        if (Platform::FAILED(failure)) {
            context = u"ITask->get_ID";
            return false;
        }
        failure = scheduleTasks->Remove(id);
        if (Platform::FAILED(failure)) {
            context = u"ITasks->Remove";
            return false;
        }
    }
    return true;
}

void COMSource::BeforeRemove()
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    RootSchedules schedules = m_RemovalPrepared ? m_RemovalSchedules : SchedulesOfRoot(Parent());
    m_RemovalSchedules = RootSchedules();
    m_RemovalPrepared = false;
    if (Platform::FAILED(schedules.failure))
        KytoAdmin::ReportError<COMSource>(KYTOADMIN_MESSAGE(Messages::COM_CALL_FAILED, u"IAdmin->get_Schedules"),
                                          schedules.failure);
    // Prepared without schedules: no tasks to take.
    if (schedules.schedules.IsNull())
        return;
    std::u16string context;
    Platform::HRESULT failure = Platform::S_OK;
    if (!RemoveScheduledTasks(*schedules.schedules, COMSourceDetail::TaskGroupName(*Section()), context, failure))
        KytoAdmin::ReportError<COMSource>(KYTOADMIN_MESSAGE(Messages::COM_CALL_FAILED, context), failure);
}

// ---- Children ----

SectionPtr COMSource::Container(const std::u16string& type, bool& made)
{
    const SectionPtr& section = Section();
    made = !section->SectionExists(type);
    if (!made)
        return section->GetSection(type);
    const SectionPtr container = section->CreateSection(type, std::u16string());
    Tolvan::RequestChangeConfig::ChangeConfig change;
    change.Action(Tolvan::RequestChangeConfig::CreateSection);
    change.Name(container->UniqueID());
    change.Path(container->Path());
    PendingChanges()->AddChange(change);
    return container;
}

template <class C, class I>
Platform::HRESULT COMSource::CollectionChild(Vorsk::SmartPtr<C>& child, const std::u16string& containerType,
                                             const std::u16string& elementType, bool mirrorScheme,
                                             Platform::IDispatch** out)
{
    // Under the source's lock from creation to hand-out: one child, loaded
    // once, whatever the threads.
    return MethodBoundary(*this, [&] {
        if (child.IsNull()) {
            C* created = nullptr;
            VorskCOM::Check(C::CreateInstance(&created));
            child = Vorsk::SmartPtr<C>(created, false);
            bool made = false;
            const SectionPtr container = Container(containerType, made);
            if (mirrorScheme) {
                // The source's scheme, for the addresses and patterns
                // below; the administration copy's alone, never recorded.
                const auto scheme = Section()->GetConstValue(ConfigHelpers::SCHEME_TYPE_NAME);
                const ValuePtr value = container->ValueExists(ConfigHelpers::SCHEME_TYPE_NAME, false)
                                           ? container->GetValue(ConfigHelpers::SCHEME_TYPE_NAME)
                                           : container->CreateValue(ConfigHelpers::SCHEME_TYPE_NAME, std::u16string());
                value->ValidationRule(scheme->ValidationRule());
                *value = scheme->WSValue();
            }
            child->Load(container, made, elementType, Parent(), Connection(), PendingChanges());
        }
        VorskCOM::CheckPointer(out);
        I* face = child.Get();
        face->AddRef();
        *out = face;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSource::get_Fields(Platform::IDispatch** fields)
{
    return CollectionChild<COMFields, IFields>(m_Fields, ConfigHelpers::SECTION_TYPE_FIELDS,
                                               ConfigHelpers::SECTION_TYPE_FIELD, false, fields);
}

Platform::HRESULT COMSource::get_StartingAddresses(Platform::IDispatch** addresses)
{
    return CollectionChild<COMStartingAddresses, IStartingAddresses>(
        m_StartingAddresses, ConfigHelpers::SECTION_TYPE_STARTING_ADDRESSES,
        ConfigHelpers::SECTION_TYPE_STARTING_ADDRESS, true, addresses);
}

Platform::HRESULT COMSource::get_AddressPatterns(Platform::IDispatch** patterns)
{
    return CollectionChild<COMAddressPatterns, IAddressPatterns>(m_AddressPatterns,
                                                                 ConfigHelpers::SECTION_TYPE_ADDRESS_PATTERNS,
                                                                 ConfigHelpers::SECTION_TYPE_ADDRESS_PATTERN, true,
                                                                 patterns);
}

Platform::HRESULT COMSource::get_DocumentTypes(Platform::IDispatch** types)
{
    return CollectionChild<COMDocumentTypes, IDocumentTypes>(m_DocumentTypes,
                                                             ConfigHelpers::SECTION_TYPE_DOCUMENT_TYPES,
                                                             ConfigHelpers::SECTION_TYPE_DOCUMENT_TYPE, false, types);
}

Platform::HRESULT COMSource::get_URIToFileMappings(Platform::IDispatch** mappings)
{
    return CollectionChild<COMURIToFileMappings, IURIToFileMappings>(
        m_URIToFileMappings, ConfigHelpers::SECTION_TYPE_URI_TO_FILE_MAPPINGS,
        ConfigHelpers::SECTION_TYPE_URI_TO_FILE_MAPPING, false, mappings);
}

Platform::HRESULT COMSource::get_XMLIndexing(Platform::IDispatch** indexing)
{
    return MethodBoundary(*this, [&] {
        if (m_XMLIndexing.IsNull()) {
            COMXMLIndexing* created = nullptr;
            VorskCOM::Check(COMXMLIndexing::CreateInstance(&created));
            m_XMLIndexing = Vorsk::SmartPtr<COMXMLIndexing>(created, false);
            bool made = false;
            const SectionPtr section = Container(ConfigHelpers::SECTION_TYPE_XML_INDEXING, made);
            m_XMLIndexing->Load(section, made, Parent(), Connection(), PendingChanges());
        }
        VorskCOM::CheckPointer(indexing);
        IXMLIndexing* face = m_XMLIndexing.Get();
        face->AddRef();
        *indexing = face;
        return Platform::S_OK;
    });
}

void COMSource::InvalidateChildren()
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    if (!m_StartingAddresses.IsNull())
        m_StartingAddresses->Invalidate();
    if (!m_Fields.IsNull())
        m_Fields->Invalidate();
    if (!m_AddressPatterns.IsNull())
        m_AddressPatterns->Invalidate();
}

void COMSource::ChangesApplied()
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    if (!m_StartingAddresses.IsNull())
        m_StartingAddresses->ChangesApplied();
    if (!m_Fields.IsNull())
        m_Fields->ChangesApplied();
    if (!m_AddressPatterns.IsNull())
        m_AddressPatterns->ChangesApplied();
    if (!m_DocumentTypes.IsNull())
        m_DocumentTypes->ChangesApplied();
}

} // namespace KytoAdmin
