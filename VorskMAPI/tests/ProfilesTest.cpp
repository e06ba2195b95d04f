// Profile administration and the profile section.

#include "MailTestSupport.h"

#include <VorskMAPI/VorskProfiles.h>

namespace VorskMAPIProfilesTests {

using namespace VorskMAPITesting;

class ProfilesTest : public MailWorldTest {
protected:
    VorskMAPI::ProfileAdmin Admin(bool unicode)
    {
        Platform::IProfAdmin* admin = nullptr;
        VorskMAPI::CheckMAPI(VorskMAPI::Detail::MAPI().AdminProfiles(unicode ? Platform::MAPI_UNICODE : 0, &admin));
        return VorskMAPI::ProfileAdmin(Vorsk::SmartPtr<Platform::IProfAdmin>(admin, false), unicode);
    }
    VorskMAPI::ProfileSection Section()
    {
        Platform::IProfSect* section = nullptr;
        VorskMAPI::CheckMAPI(
            PlatformSession()->OpenProfileSection(&Platform::pbGlobalProfileSectionGuid, nullptr, 0, &section));
        return VorskMAPI::ProfileSection(Vorsk::SmartPtr<Platform::IProfSect>(section, false));
    }
};

TEST_F(ProfilesTest, ProfilesComeSortedWithoutRegardToCase)
{
    profile->name = u"beta";
    world->AddProfile(u"Alpha");
    world->AddProfile(u"gamma");
    std::vector<std::u16string> names{u"Zed"};
    Admin(true).GetProfiles(names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma", u"Zed"}));
    std::u16string chosen = u"old";
    Admin(true).GetDefaultProfile(chosen);
    EXPECT_EQ(chosen, u"beta");
}

TEST_F(ProfilesTest, NoDefaultProfileIsNotFound)
{
    profile->isDefault = false;
    std::u16string chosen;
    try {
        Admin(true).GetDefaultProfile(chosen);
        ADD_FAILURE();
    } catch (const VorskMAPI::MAPICOMException& error) {
        EXPECT_EQ(error.Error(), Platform::MAPI_E_NOT_FOUND);
    }
}

TEST_F(ProfilesTest, EightBitAdministrationReadsEightBitNamesAtOnce)
{
    profile->name = u"Caf\u00e9";
    world->ClearCalls();
    std::vector<std::u16string> names;
    Admin(false).GetProfiles(names);
    EXPECT_EQ(names, std::vector<std::u16string>{u"Caf\u00e9"});
    EXPECT_EQ(world->Calls("GetProfileTable"), std::vector<std::uint32_t>{0});
    // A Unicode administration whose table refuses Unicode falls back.
    world->Fail({"GetProfileTable", Platform::MAPI_E_BAD_CHARWIDTH, Platform::MAPI_UNICODE});
    std::u16string chosen;
    Admin(true).GetDefaultProfile(chosen);
    EXPECT_EQ(chosen, u"Caf\u00e9");
}

TEST_F(ProfilesTest, SectionNameAndHomeServer)
{
    std::u16string text = u"old";
    Section().GetProfile(text);
    EXPECT_EQ(text, u"Test");
    Section().GetHomeServer(text);
    EXPECT_TRUE(text.empty());
    profile->section.Set(Platform::PR_PROFILE_HOME_SERVER, std::string("mail\xE9"));
    Section().GetHomeServer(text);
    EXPECT_EQ(text, u"mail\u00e9");
}

} // namespace VorskMAPIProfilesTests
