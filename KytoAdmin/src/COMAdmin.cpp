#include "COMAdmin.h"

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

COMAdmin::~COMAdmin() = default;

Platform::HRESULT COMAdmin::Connect(Platform::BSTR, Platform::BSTR, Platform::VARIANT_BOOL, Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::Disconnect()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::FirstTimeSetup(Platform::BSTR, Platform::BSTR, Platform::BSTR, Platform::BSTR, Platform::BSTR, Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::ApplyChanges(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::DiscardChanges()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_PhysicalIndexes(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Converters(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Connected(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Configured(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_State(std::int32_t*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_State(std::int32_t)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_QueriesDisabled(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_QueriesDisabled(Platform::VARIANT_BOOL)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_CrawlingPaused(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_CrawlingPaused(Platform::VARIANT_BOOL)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Administrators(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_Administrators(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Impersonators(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_Impersonators(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_LogFilesPath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_LogFilesPath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_IndexFilesPath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_IndexFilesPath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_ConverterFilesPath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_ConverterFilesPath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_CrawlerFilesPath(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_CrawlerFilesPath(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_MAPIProfileName(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_MAPIProfileName(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Schedules(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_CustomConverters(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_SupportSiteUser(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_SupportSiteUser(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_SupportSitePassword(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::put_SupportSitePassword(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::GetAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::SetAdvancedProperty(Platform::BSTR, Platform::VARIANT)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Statistics(Platform::VARIANT_BOOL, Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_Version(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_BuildNumber(std::int32_t*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::UpdateURIInitialValue(Platform::BSTR, float)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::RefreshLinksRanking()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::CommitCurrentTransaction()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::ShrinkIndexes()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::CancelShrinkIndexes()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::FlushAllDocuments()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::Shutdown()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::UpdateFileSecurityCache()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_MAPIProfiles(Platform::SAFEARRAY**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_DefaultMAPIProfile(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::GetQueryStatistics(Platform::DATE*, Platform::DATE*, Platform::VARIANT, std::int16_t*, Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::GetAdvancedPropertyDefault(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_QueryHighlighterConfig(Platform::IDispatch**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_ServiceDomain(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_ServiceUser(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::get_ServiceRunningUnderLSA(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::TestMailAlert()
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::RefreshCustomConverter(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMAdmin::RefreshPostConversion()
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
