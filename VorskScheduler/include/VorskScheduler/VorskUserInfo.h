#pragma once
// The account a job's tasks run as, when enabled.
//
// The password is kept and saved only in its protected form: AES-256-GCM
// under a 32-byte key file of the state directory, written as hexadecimal
// text (nonce, cipher text, tag). The key file "scheduler.key" is made on
// first need (mode 0600, from the system's random source) and refused when
// others than its owner, the process's user, may use it. The state
// directory is a process-wide setting: by default the first folder of
// STATE_DIRECTORY (set by systemd), else "/var/lib/kyto".
//
// The clear password exists only during a logon (Impersonate), in memory
// wiped afterwards; it is never handed out or logged. A protected form this
// key cannot open fails the logon.

#include <VorskScheduler/VorskSchedulerExport.h>
#include <VorskScheduler/VorskPersistency.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskMem/VorskCriticalSection.h>

#include <string>

namespace VorskWindows {
class Impersonation;
}

namespace VorskSchedulerNS {

class VORSKSCHEDULER_EXPORT UserInfo : public Persistency, public Vorsk::RefCounted {
public:
    // The key file or a protected password could not be used.
    VORSK_DECLARE_EXCEPTION(ProtectionException, Vorsk::Exception);

    UserInfo() = default;
    ~UserInfo() override;
    UserInfo(const UserInfo&) = delete;
    UserInfo& operator=(const UserInfo&) = delete;

    // Writes "Domain", "UserName", "Password" (the protected form) and "Enabled".
    void Save(VorskConfig::XMLConfig::Section& section) const override;
    void Load(VorskConfig::XMLConfig::Section& section) override;

    void Put(const std::u16string& domain, const std::u16string& userName, const std::u16string& password);
    void Get(std::u16string& domain, std::u16string& userName) const;
    bool GetEnabled() const;
    void PutEnabled(bool enabled);

    // Logs the account on and makes the calling thread act as it until the
    // result is released (VorskWindows::WindowsException when the logon or
    // the change of identity fails, ProtectionException when the password
    // cannot be recovered).
    Vorsk::SmartPtr<VorskWindows::Impersonation> Impersonate() const;

    static void PutStateDirectory(const std::string& directory);
    static std::string GetStateDirectory();

private:
    static std::u16string EncryptString(const std::u16string& text);
    static void UnencryptString(const std::u16string& protectedText, std::u16string& text);

    mutable VorskThread::CriticalSection m_Lock{4000};
    bool m_Enabled = false;
    std::u16string m_Domain;
    std::u16string m_UserName;
    std::u16string m_Password; // the protected form
};

} // namespace VorskSchedulerNS
