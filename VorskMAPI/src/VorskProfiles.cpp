#include <VorskMAPI/VorskProfiles.h>

#include <VorskMAPI/VorskMAPIUtils.h>

#include "VorskMAPIHolders.h"

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPITags.h>

#include <VorskBase/VorskString.h>

#include <algorithm>

namespace VorskMAPI {

ProfileAdmin::ProfileAdmin(const Vorsk::SmartPtr<Platform::IProfAdmin>& admin, bool unicode)
    : m_Admin(admin), m_Unicode(unicode)
{
}

ProfileAdmin::~ProfileAdmin() = default;

Vorsk::SmartPtr<Platform::IMAPITable> ProfileAdmin::ProfileTable(bool& unicode) const
{
    Platform::IMAPITable* table = nullptr;
    unicode = m_Unicode;
    Platform::HRESULT result = Platform::MAPI_E_BAD_CHARWIDTH;
    if (unicode)
        result = m_Admin->GetProfileTable(Platform::MAPI_UNICODE, &table);
    if (result == Platform::MAPI_E_BAD_CHARWIDTH) {
        unicode = false;
        result = m_Admin->GetProfileTable(0, &table);
    }
    CheckMAPI(result);
    return Vorsk::SmartPtr<Platform::IMAPITable>(table, false);
}

void ProfileAdmin::GetProfiles(std::vector<std::u16string>& profiles) const
{
    bool unicode = false;
    const TablePtr table = ProfileTable(unicode);
    const std::atomic<bool> nobodyStops{false};
    MAPIUtils::GetStringsFromTable(table, unicode ? Platform::PR_DISPLAY_NAME_W : Platform::PR_DISPLAY_NAME_A,
                                   unicode, nobodyStops, profiles);
    std::sort(profiles.begin(), profiles.end(), Vorsk::WNoCaseLT);
}

void ProfileAdmin::GetDefaultProfile(std::u16string& profile) const
{
    bool unicode = false;
    const TablePtr table = ProfileTable(unicode);
    const std::uint32_t nameTag = unicode ? Platform::PR_DISPLAY_NAME_W : Platform::PR_DISPLAY_NAME_A;
    CheckMAPI(table->SetColumns(MAPIUtils::PropTagArray(2, Platform::PR_DEFAULT_PROFILE, nameTag).GetPtr(), 0));
    Platform::SPropValue isFalse{};
    isFalse.ulPropTag = Platform::PR_DEFAULT_PROFILE;
    isFalse.Value.b = 0;
    Platform::SRestriction restriction{};
    restriction.rt = Platform::RES_PROPERTY;
    restriction.res.resProperty = {Platform::RELOP_NE, Platform::PR_DEFAULT_PROFILE, &isFalse};
    CheckMAPI(table->FindRow(&restriction, Platform::BOOKMARK_BEGINNING, 0));
    Detail::MAPIRows rows;
    CheckMAPI(table->QueryRows(1, 0, rows.Receive()));
    if (rows.Count() != 0 && rows.Row(0).cValues > 1)
        profile = MAPIUtils::TextOf(rows.Row(0).lpProps[1]);
}

ProfileSection::ProfileSection(const Vorsk::SmartPtr<Platform::IProfSect>& section) : m_Section(section) {}

ProfileSection::~ProfileSection() = default;

void ProfileSection::GetProfile(std::u16string& profile) const
{
    MAPIUtils::GetStringProperty(m_Section.Get(), Platform::PR_PROFILE_NAME_A, Platform::PR_PROFILE_NAME_W, profile);
}

void ProfileSection::GetHomeServer(std::u16string& server) const
{
    server.clear();
    MAPIUtils::PropValue value;
    MAPIUtils::GetPropW(m_Section.Get(), Platform::PR_PROFILE_HOME_SERVER, 0, value);
    if (Platform::PROP_TYPE(value[0].ulPropTag) == Platform::PT_STRING8)
        server = MAPIUtils::TextOf(value[0]);
}

} // namespace VorskMAPI
