#include <VorskScheduler/VorskUserInfo.h>

#include "VorskPasswordProtection.h"

#include <VorskWindows/VorskImpersonation.h>

namespace VorskSchedulerNS {

VORSK_DEFINE_EXCEPTION(UserInfo::ProtectionException)

UserInfo::~UserInfo() = default;

void UserInfo::Save(VorskConfig::XMLConfig::Section& section) const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    section.CreateValue(u"Domain", m_Domain);
    section.CreateValue(u"UserName", m_UserName);
    section.CreateValue(u"Password", m_Password);
    section.CreateValue(u"Enabled", m_Enabled);
}

void UserInfo::Load(VorskConfig::XMLConfig::Section& section)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    m_Domain = section.GetValue(u"Domain")->AsWString();
    m_UserName = section.GetValue(u"UserName")->AsWString();
    m_Password = section.GetValue(u"Password")->AsWString();
    m_Enabled = section.GetValue(u"Enabled")->AsBool();
}

void UserInfo::Put(const std::u16string& domain, const std::u16string& userName, const std::u16string& password)
{
    std::u16string protectedText = EncryptString(password);
    VorskThread::CriticalSectionLock lock(m_Lock);
    m_Domain = domain;
    m_UserName = userName;
    m_Password.swap(protectedText);
}

void UserInfo::Get(std::u16string& domain, std::u16string& userName) const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    domain = m_Domain;
    userName = m_UserName;
}

bool UserInfo::GetEnabled() const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    return m_Enabled;
}

void UserInfo::PutEnabled(bool enabled)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    m_Enabled = enabled;
}

Vorsk::SmartPtr<VorskWindows::Impersonation> UserInfo::Impersonate() const
{
    // The logon runs outside the lock: a refused password takes PAM seconds,
    // during which the account must stay readable (and savable).
    std::u16string domain;
    std::u16string userName;
    PasswordProtection::ClearText password;
    {
        VorskThread::CriticalSectionLock lock(m_Lock);
        domain = m_Domain;
        userName = m_UserName;
        UnencryptString(m_Password, password.Text);
    }
    return Vorsk::SmartPtr<VorskWindows::Impersonation>(
        new VorskWindows::Impersonation(domain, userName, password.Text));
}

void UserInfo::PutStateDirectory(const std::string& directory)
{
    PasswordProtection::PutStateDirectory(directory);
}

std::string UserInfo::GetStateDirectory()
{
    return PasswordProtection::GetStateDirectory();
}

std::u16string UserInfo::EncryptString(const std::u16string& text)
{
    return PasswordProtection::Protect(text);
}

void UserInfo::UnencryptString(const std::u16string& protectedText, std::u16string& text)
{
    PasswordProtection::Recover(protectedText, text);
}

} // namespace VorskSchedulerNS
