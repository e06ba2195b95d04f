#include "COMAdmin.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/CreateClientPipe.h>
#include <InstanceHelper/HostNames.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestFirstTimeSetup.h>

#include <VorskXML/VorskXMLFormatRules.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskUtilities.h>

#include <Platform/Utf8.h>

namespace KytoAdmin {

namespace COMAdminDetail {

// GetQueryStatistics takes its dates and index id by reference: the table
// converts the script's values, and the call gets their addresses.
VorskCOM::DispatchMember QueryStatisticsMember(Platform::DISPID id)
{
    VorskCOM::DispatchMember member;
    member.name = u"GetQueryStatistics";
    member.id = id;
    member.kind = VorskCOM::MemberKind::METHOD;
    member.parameters = {Platform::VT_DATE, Platform::VT_DATE, Platform::VT_VARIANT, Platform::VT_I2};
    member.result = Platform::VT_DISPATCH;
    member.invoke = [](void* face, Platform::VARIANT* arguments, Platform::VARIANT* result) {
        Platform::DATE begin = arguments[0].date;
        Platform::DATE end = arguments[1].date;
        std::int16_t physicalIndexId = arguments[3].iVal;
        return static_cast<IAdmin*>(face)->GetQueryStatistics(&begin, &end, arguments[2], &physicalIndexId,
                                                              &result->pdispVal);
    };
    return member;
}

std::u16string Text(Platform::BSTR text)
{
    return std::u16string(text != nullptr ? text : u"", Platform::SysStringLen(text));
}

// The instance's word for a change type; null outside 1 to 5.
const std::u16string* ChangeTypeWord(std::uint32_t type)
{
    using ConfigHelpers = Tolvan::ConfigHelpers;
    switch (type) {
    case Tolvan::ResultChangeConfig::None: return &ConfigHelpers::CHANGE_TYPE_NONE;
    case Tolvan::ResultChangeConfig::Recrawl: return &ConfigHelpers::CHANGE_TYPE_RECRAWL;
    case Tolvan::ResultChangeConfig::RecrawlCollection: return &ConfigHelpers::CHANGE_TYPE_RECRAWLCOLLECTION;
    case Tolvan::ResultChangeConfig::RecrawlMAPI: return &ConfigHelpers::CHANGE_TYPE_RECRAWLMAPI;
    case Tolvan::ResultChangeConfig::Restart: return &ConfigHelpers::CHANGE_TYPE_RESTART;
    default: return nullptr;
    }
}

} // namespace COMAdminDetail

const VorskCOM::DispatchTable& COMAdmin::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchMethod<&IAdmin::Connect>(u"Connect", 1).Param(2, Platform::VT_BOOL),
        DispatchMethod<&IAdmin::Disconnect>(u"Disconnect", 2),
        DispatchMethod<&IAdmin::FirstTimeSetup>(u"FirstTimeSetup", 3),
        DispatchMethod<&IAdmin::ApplyChanges>(u"ApplyChanges", 4),
        DispatchMethod<&IAdmin::DiscardChanges>(u"DiscardChanges", 5),
        DispatchGet<&IAdmin::get_PhysicalIndexes>(u"PhysicalIndexes", 6),
        DispatchGet<&IAdmin::get_Converters>(u"Converters", 7),
        DispatchGet<&IAdmin::get_Connected>(u"Connected", 8).Returns(Platform::VT_BOOL),
        DispatchGet<&IAdmin::get_Configured>(u"Configured", 9).Returns(Platform::VT_BOOL),
        DispatchGet<&IAdmin::get_State>(u"State", 10),
        DispatchPut<&IAdmin::put_State>(u"State", 10),
        DispatchGet<&IAdmin::get_QueriesDisabled>(u"QueriesDisabled", 11).Returns(Platform::VT_BOOL),
        DispatchPut<&IAdmin::put_QueriesDisabled>(u"QueriesDisabled", 11).Param(0, Platform::VT_BOOL),
        DispatchGet<&IAdmin::get_CrawlingPaused>(u"CrawlingPaused", 12).Returns(Platform::VT_BOOL),
        DispatchPut<&IAdmin::put_CrawlingPaused>(u"CrawlingPaused", 12).Param(0, Platform::VT_BOOL),
        DispatchGet<&IAdmin::get_Administrators>(u"Administrators", 13),
        DispatchPut<&IAdmin::put_Administrators>(u"Administrators", 13),
        DispatchGet<&IAdmin::get_Impersonators>(u"Impersonators", 14),
        DispatchPut<&IAdmin::put_Impersonators>(u"Impersonators", 14),
        DispatchGet<&IAdmin::get_LogFilesPath>(u"LogFilesPath", 15),
        DispatchPut<&IAdmin::put_LogFilesPath>(u"LogFilesPath", 15),
        DispatchGet<&IAdmin::get_IndexFilesPath>(u"IndexFilesPath", 16),
        DispatchPut<&IAdmin::put_IndexFilesPath>(u"IndexFilesPath", 16),
        DispatchGet<&IAdmin::get_ConverterFilesPath>(u"ConverterFilesPath", 17),
        DispatchPut<&IAdmin::put_ConverterFilesPath>(u"ConverterFilesPath", 17),
        DispatchGet<&IAdmin::get_CrawlerFilesPath>(u"CrawlerFilesPath", 18),
        DispatchPut<&IAdmin::put_CrawlerFilesPath>(u"CrawlerFilesPath", 18),
        DispatchGet<&IAdmin::get_MAPIProfileName>(u"MAPIProfileName", 19),
        DispatchPut<&IAdmin::put_MAPIProfileName>(u"MAPIProfileName", 19),
        DispatchGet<&IAdmin::get_Schedules>(u"Schedules", 20),
        DispatchGet<&IAdmin::get_CustomConverters>(u"CustomConverters", 21),
        DispatchGet<&IAdmin::get_SupportSiteUser>(u"SupportSiteUser", 22),
        DispatchPut<&IAdmin::put_SupportSiteUser>(u"SupportSiteUser", 22),
        DispatchGet<&IAdmin::get_SupportSitePassword>(u"SupportSitePassword", 23),
        DispatchPut<&IAdmin::put_SupportSitePassword>(u"SupportSitePassword", 23),
        DispatchMethod<&IAdmin::GetAdvancedProperty>(u"GetAdvancedProperty", 24),
        DispatchMethod<&IAdmin::SetAdvancedProperty>(u"SetAdvancedProperty", 25),
        DispatchGet<&IAdmin::get_Statistics>(u"Statistics", 26).Param(0, Platform::VT_BOOL),
        DispatchGet<&IAdmin::get_Version>(u"Version", 27),
        DispatchGet<&IAdmin::get_BuildNumber>(u"BuildNumber", 28),
        DispatchMethod<&IAdmin::UpdateURIInitialValue>(u"UpdateURIInitialValue", 29),
        DispatchMethod<&IAdmin::RefreshLinksRanking>(u"RefreshLinksRanking", 30),
        DispatchMethod<&IAdmin::CommitCurrentTransaction>(u"CommitCurrentTransaction", 31),
        DispatchMethod<&IAdmin::ShrinkIndexes>(u"ShrinkIndexes", 32),
        DispatchMethod<&IAdmin::CancelShrinkIndexes>(u"CancelShrinkIndexes", 33),
        DispatchMethod<&IAdmin::FlushAllDocuments>(u"FlushAllDocuments", 34),
        DispatchMethod<&IAdmin::Shutdown>(u"Shutdown", 35),
        DispatchMethod<&IAdmin::UpdateFileSecurityCache>(u"UpdateFileSecurityCache", 36),
        DispatchGet<&IAdmin::get_MAPIProfiles>(u"MAPIProfiles", 37),
        DispatchGet<&IAdmin::get_DefaultMAPIProfile>(u"DefaultMAPIProfile", 38),
        COMAdminDetail::QueryStatisticsMember(39),
        DispatchMethod<&IAdmin::GetAdvancedPropertyDefault>(u"GetAdvancedPropertyDefault", 40),
        DispatchGet<&IAdmin::get_QueryHighlighterConfig>(u"QueryHighlighterConfig", 41),
        DispatchGet<&IAdmin::get_ServiceDomain>(u"ServiceDomain", 42),
        DispatchGet<&IAdmin::get_ServiceUser>(u"ServiceUser", 43),
        DispatchGet<&IAdmin::get_ServiceRunningUnderLSA>(u"ServiceRunningUnderLSA", 44).Returns(Platform::VT_BOOL),
        DispatchMethod<&IAdmin::TestMailAlert>(u"TestMailAlert", 45),
        DispatchMethod<&IAdmin::RefreshCustomConverter>(u"RefreshCustomConverter", 46),
        DispatchMethod<&IAdmin::RefreshPostConversion>(u"RefreshPostConversion", 47),    };
    return table;
}

COMAdmin::COMAdmin() = default;

COMAdmin::~COMAdmin()
{
    // A root released while connected ends its session first.
    try {
        std::lock_guard<std::recursive_mutex> lock(ObjectLock());
        EndSession();
    } catch (...) {
    }
}

// ---- State ----

InstanceConnectionPtr COMAdmin::Connection() const
{
    std::lock_guard<std::mutex> guard(m_Guard);
    return m_Connection;
}

void COMAdmin::SetConnection(const InstanceConnectionPtr& connection)
{
    std::lock_guard<std::mutex> guard(m_Guard);
    m_Connection = connection;
}

Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> COMAdmin::SetupPipe() const
{
    std::lock_guard<std::mutex> guard(m_Guard);
    return m_FirstTimeSetupPipe;
}

void COMAdmin::SetSetupPipe(const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe>& pipe)
{
    std::lock_guard<std::mutex> guard(m_Guard);
    m_FirstTimeSetupPipe = pipe;
}

InstanceConnectionPtr COMAdmin::RequireConnection() const
{
    InstanceConnectionPtr connection = Connection();
    if (connection.IsNull())
        ThrowError(KYTOADMIN_E_NOT_CONNECTED);
    return connection;
}

RootCollection& COMAdmin::ChildField(Child child)
{
    switch (child) {
    case Child::PHYSICAL_INDEXES: return m_PhysicalIndexes;
    case Child::CONVERTERS: return m_Converters;
    case Child::SCHEDULES: return m_Schedules;
    case Child::CUSTOM_CONVERTERS: return m_CustomConverters;
    }
    return m_PhysicalIndexes;
}

void COMAdmin::KeepChild(Child child, RootCollection collection)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    ChildField(child) = std::move(collection);
}

const RootCollection& COMAdmin::KeptChild(Child child) const
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    return const_cast<COMAdmin*>(this)->ChildField(child);
}

// ---- Sections ----

SectionPtr COMAdmin::FetchSection(const std::u16string& path)
{
    const InstanceConnectionPtr connection = RequireConnection();
    Tolvan::ResultRetrieveConfigSection result;
    std::u16string failure;
    {
        InstanceConnectionLock lock(*connection);
        try {
            const auto pipe = connection->GetPipe();
            if (pipe.IsNull())
                throw VorskWindows::NamedPipe::BrokenPipeException();
            SendRequestRetrieveConfigSection(path, *pipe, result);
        } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
            failure = error.What();
        }
    }
    if (!failure.empty() || result.Section().IsNull()) {
        if (failure.empty())
            failure = Vorsk::GetLastErrorMessage(Platform::E_FAIL);
        KytoAdmin::ReportError<COMAdmin>(failure, Platform::E_FAIL);
    }
    std::u16string error;
    if (result.GetError(error))
        KytoAdmin::ReportError<COMAdmin>(error, result.GetCode() != 0 ? result.GetCode() : Platform::E_UNEXPECTED);
    return result.Section();
}

void COMAdmin::LoadRootSection()
{
    m_RootSection.Reset();
    m_RootSection = FetchSection(Tolvan::ConfigHelpers::SECTION_SEPARATOR);
}

void COMAdmin::LoadGlobalSection()
{
    m_GlobalSection.Reset();
    if (m_RootSection.IsNull())
        ThrowError(Platform::E_FAIL);
    m_GlobalSection = FetchSection(m_RootSection->Path() + m_RootSection->UniqueID() +
                                   Tolvan::ConfigHelpers::SECTION_SEPARATOR + Tolvan::ConfigHelpers::SECTION_NAME_GLOBAL);
}

// ---- Connection ----

void COMAdmin::EndSession()
{
    if (const InstanceConnectionPtr connection = Connection(); !connection.IsNull()) {
        try {
            InstanceConnectionLock lock(*connection);
            const auto pipe = connection->GetPipe();
            if (!pipe.IsNull()) {
                Vorsk::BinaryStream stream(*pipe);
                stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::END_OF_CONVERSATION);
                pipe->EndMessage();
            }
        } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
            // The instance went: the session is over either way.
        }
        SetConnection(InstanceConnectionPtr());
    } else {
        SetSetupPipe(Vorsk::SmartPtr<VorskWindows::ClientNamedPipe>());
    }
}

Platform::HRESULT COMAdmin::Connect(Platform::BSTR host, Platform::BSTR instance, Platform::VARIANT_BOOL impersonate,
                                    Platform::BSTR clientText)
{
    return MethodBoundary(*this, [&] {
        if (host == nullptr || instance == nullptr || clientText == nullptr)
            ThrowError(Platform::E_POINTER);
        const std::u16string hostText = COMAdminDetail::Text(host);
        const std::u16string instanceText = COMAdminDetail::Text(instance);
        const std::u16string client = COMAdminDetail::Text(clientText);
        const bool declare = impersonate != 0;
        if (declare && client.empty())
            ThrowError(Platform::E_INVALIDARG);
        if (!Connection().IsNull() || !SetupPipe().IsNull())
            Disconnect();
        if (!VorskXML::XMLValidationRuleForHostname().IsDataValid(hostText))
            ThrowError(KYTOADMIN_E_INVALID_VALUE);
        if (instanceText.empty())
            ThrowError(KYTOADMIN_E_EMPTY_INSTANCE);
        m_Host = Platform::NarrowToUtf8(hostText);
        m_Instance = Platform::NarrowToUtf8(instanceText);
        m_Impersonate = declare;
        m_ClientText = client;
        if (!Tolvan::ImpersonationProperlySet(m_Host, m_Impersonate))
            ThrowError(KYTOADMIN_E_IMPERSONATION_UNSUITED);
        m_Host = Tolvan::NormalizeHostName(m_Host);

        std::u16string instanceFailure;
        try {
            SetConnection(InstanceConnectionPtr(new InstanceConnection(m_Host, m_Instance, m_Impersonate, m_ClientText)));
        } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
            instanceFailure = error.What();
            if (instanceFailure.empty())
                instanceFailure = Vorsk::GetLastErrorMessage(KYTOADMIN_E_CANNOT_OPEN_PIPE);
        }
        if (instanceFailure.empty()) {
            LoadRootSection();
            LoadGlobalSection();
            return Platform::S_OK;
        }
        // No instance: the service may wait for its first-time setup.
        SetConnection(InstanceConnectionPtr());
        try {
            const Tolvan::CreateClientPipe opened(
                Tolvan::CreatePipePool(), Tolvan::InstanceMessages::FIRST_TIME_SETUP_NAMED_PIPE_NAME + m_Instance,
                m_Host, false, std::u16string(), nullptr);
            SetSetupPipe(opened.GetClientPipe());
        } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
            KytoAdmin::ReportError<COMAdmin>(instanceFailure, KYTOADMIN_E_CANNOT_OPEN_PIPE);
        }
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::Disconnect()
{
    return MethodBoundary(*this, [&] {
        EndSession();
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::get_Connected(Platform::VARIANT_BOOL* connected)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(connected);
        *connected = Platform::VARIANT_FALSE;
        try {
            if (const InstanceConnectionPtr connection = Connection(); !connection.IsNull()) {
                InstanceConnectionLock lock(*connection);
                const auto pipe = connection->GetPipe();
                if (!pipe.IsNull()) {
                    pipe->Ping();
                    *connected = Platform::VARIANT_TRUE;
                }
            } else if (const auto setup = SetupPipe(); !setup.IsNull()) {
                setup->Ping();
                *connected = Platform::VARIANT_TRUE;
            }
        } catch (const Vorsk::Exception&) {
            *connected = Platform::VARIANT_FALSE;
        }
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::get_Configured(Platform::VARIANT_BOOL* configured)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(configured);
        const bool setup = !SetupPipe().IsNull();
        if (Connection().IsNull() && !setup)
            ThrowError(KYTOADMIN_E_NOT_CONNECTED);
        *configured = setup ? Platform::VARIANT_FALSE : Platform::VARIANT_TRUE;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::FirstTimeSetup(Platform::BSTR indexFilesPath, Platform::BSTR logFilesPath,
                                           Platform::BSTR converterFilesPath, Platform::BSTR crawlerFilesPath,
                                           Platform::BSTR cacheFilesPath, Platform::BSTR configFilesPath)
{
    return MethodBoundary(*this, [&] {
        if (!Connection().IsNull())
            ThrowError(KYTOADMIN_E_ALREADY_CONFIGURED);
        const auto setup = SetupPipe();
        if (setup.IsNull())
            ThrowError(KYTOADMIN_E_NOT_CONNECTED);
        for (const Platform::BSTR path : {indexFilesPath, logFilesPath, converterFilesPath, crawlerFilesPath,
                                          cacheFilesPath, configFilesPath}) {
            if (path == nullptr)
                ThrowError(Platform::E_POINTER);
            if (Platform::SysStringLen(path) == 0)
                ThrowError(KYTOADMIN_E_INVALID_PATH);
        }
        Tolvan::RequestFirstTimeSetup request;
        request.SetIndexFilesPath(COMAdminDetail::Text(indexFilesPath));
        request.SetLogFilesPath(COMAdminDetail::Text(logFilesPath));
        request.SetConverterFilesPath(COMAdminDetail::Text(converterFilesPath));
        request.SetCrawlerFilesPath(COMAdminDetail::Text(crawlerFilesPath));
        request.SetCacheFilesPath(COMAdminDetail::Text(cacheFilesPath));
        request.SetConfigFilesPath(COMAdminDetail::Text(configFilesPath));
        Tolvan::ResultDefaultCommand result;
        std::u16string failure;
        try {
            Vorsk::BinaryStream stream(*setup);
            stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::FirstTimeSetup) << request;
            setup->EndMessage();
            stream >> result;
            setup->EndMessage();
        } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
            failure = error.What();
            KytoAdmin::ReportError<COMAdmin>(failure, KYTOADMIN_E_PIPE_FAILED);
        }
        // A refusal keeps the setup pipe for another attempt; an error flag
        // without a text is a refusal too.
        std::u16string error;
        if (result.GetError(error))
            KytoAdmin::ReportError<COMAdmin>(error, result.GetCode() != 0 ? result.GetCode() : Platform::E_UNEXPECTED);

        SetSetupPipe(Vorsk::SmartPtr<VorskWindows::ClientNamedPipe>());
        try {
            SetConnection(InstanceConnectionPtr(new InstanceConnection(m_Host, m_Instance, m_Impersonate, m_ClientText)));
        } catch (const VorskWindows::NamedPipe::NamedPipeException& opening) {
            failure = opening.What();
            KytoAdmin::ReportError<COMAdmin>(failure, KYTOADMIN_E_CANNOT_OPEN_PIPE);
        }
        LoadRootSection();
        LoadGlobalSection();
        return Platform::S_OK;
    });
}

// ---- Changes ----

Platform::HRESULT COMAdmin::ApplyChanges(Platform::BSTR* changeType)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(changeType);
        const InstanceConnectionPtr connection = RequireConnection();
        Tolvan::ResultChangeConfig result;
        result.SetChangeType(Tolvan::ResultChangeConfig::None);
        SendInstanceRequest(Tolvan::InstanceMessages::ChangeConfig, *m_PendingChanges, result, this, connection);
        // A refusal keeps every entry, section and object as they are.
        std::u16string error;
        if (result.GetError(error))
            KytoAdmin::ReportError<COMAdmin>(error, result.GetCode() != 0 ? result.GetCode() : Platform::E_FAIL);
        if (const std::u16string* word = COMAdminDetail::ChangeTypeWord(result.GetChangeType())) {
            const Platform::BSTR text =
                Platform::SysAllocStringLen(word->data(), static_cast<std::uint32_t>(word->size()));
            if (text == nullptr)
                ThrowError(Platform::E_OUTOFMEMORY);
            *changeType = text;
        }
        m_PendingChanges->Clear();
        for (RootCollection* collection : {&m_PhysicalIndexes, &m_Converters})
            if (collection->Loaded() && collection->changesApplied)
                collection->changesApplied();
        return Platform::S_OK;
    });
}

Platform::HRESULT COMAdmin::DiscardChanges()
{
    return MethodBoundary(*this, [&] {
        RequireConnection();
        m_PendingChanges->Clear();
        for (RootCollection* collection : {&m_PhysicalIndexes, &m_Converters, &m_CustomConverters, &m_Schedules})
            if (collection->Loaded() && collection->invalidate)
                collection->invalidate();
        for (RootCollection* collection : {&m_PhysicalIndexes, &m_Converters, &m_Schedules, &m_CustomConverters})
            *collection = RootCollection();
        m_ServiceDomain.clear();
        m_ServiceUser.clear();
        m_ServiceRunningUnderLSA = false;
        m_ServiceAccountLoaded = false;
        LoadRootSection();
        LoadGlobalSection();
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
