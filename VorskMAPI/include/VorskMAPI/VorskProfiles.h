#pragma once
// Mail profiles: the profile administration lists the profiles of the
// machine's current user and tells the default one; the profile section
// reads the logged-on profile's name and home server.

#include <VorskMAPI/VorskMAPIExport.h>

#include <PlatformMAPI/MAPIInterfaces.h>

#include <VorskBase/VorskSmartPtr.h>

#include <string>
#include <vector>

namespace VorskMAPI {

class VORSKMAPI_EXPORT ProfileAdmin : public Vorsk::RefCounted {
public:
    // `unicode`: the administration was obtained with MAPI_UNICODE.
    ProfileAdmin(const Vorsk::SmartPtr<Platform::IProfAdmin>& admin, bool unicode);
    ProfileAdmin(const ProfileAdmin&) = default;
    ProfileAdmin& operator=(const ProfileAdmin&) = default;
    ~ProfileAdmin() override;

    // Appends every profile name, then sorts the whole vector without
    // regard to letter case.
    void GetProfiles(std::vector<std::u16string>& profiles) const;
    // The default profile's name; MAPICOMException (MAPI_E_NOT_FOUND) when
    // no profile is the default.
    void GetDefaultProfile(std::u16string& profile) const;
    bool IsUnicode() const { return m_Unicode; }

private:
    // The profile table and whether its texts are Unicode.
    Vorsk::SmartPtr<Platform::IMAPITable> ProfileTable(bool& unicode) const;

    Vorsk::SmartPtr<Platform::IProfAdmin> m_Admin;
    bool m_Unicode;
};

class VORSKMAPI_EXPORT ProfileSection : public Vorsk::RefCounted {
public:
    explicit ProfileSection(const Vorsk::SmartPtr<Platform::IProfSect>& section);
    ProfileSection(const ProfileSection&) = default;
    ProfileSection& operator=(const ProfileSection&) = default;
    ~ProfileSection() override;

    // Empty when absent.
    void GetProfile(std::u16string& profile) const;
    void GetHomeServer(std::u16string& server) const;

private:
    Vorsk::SmartPtr<Platform::IProfSect> m_Section;
};

} // namespace VorskMAPI
