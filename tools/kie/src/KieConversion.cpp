/*
 * Prepares the process for document conversions and undoes that at the end. The constructor makes
 * a temporary folder, picks the account for the conversion module and installs a notification
 * object; the destructor puts the previous object back, kills the module and deletes the folder.
 * The account can be handed over only once a shared proxy manager exists, so ConvertersMade does
 * that later. A shutdown request is kept in the notification object as a reason, which
 * CheckRunning turns into an exception.
 */
#include "KieConversion.h"

#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>
#include <Converter/ConvertersConfig.h>

#include <Platform/Accounts.h>
#include <Platform/Utf8.h>

#include <Tolvan/Document.h>

#include <VorskBase/VorskGlobalNotifications.h>

#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <cstdlib>
#include <unistd.h>

namespace Kie {

namespace {

// The account the module runs as when the server's converter account does
// not exist.
constexpr char FALLBACK_ACCOUNT[] = "nobody";

std::string MakePrivateFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kie-convert-XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real name afterwards, and it opens
    // the folder to its owner alone.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "cannot make a folder for the conversions");
    return pattern;
}

} // namespace

class ConversionSetup::Notifications : public Vorsk::GlobalNotifications {
public:
    void ForceShutdown(const std::u16string& reason) override
    {
        // The lock covers the test and the assignment, so the first reason stays and later ones
        // are dropped. An empty reason gets a text, since an empty m_Reason means that no request
        // came.
        std::lock_guard lock(m_Mutex);
        if (m_Reason.empty())
            m_Reason = reason.empty() ? u"the converters stopped" : reason;
    }
    std::u16string Reason() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Reason;
    }

private:
    mutable std::mutex m_Mutex;
    std::u16string m_Reason;
};

ConversionSetup::ConversionSetup() : m_Folder(MakePrivateFolder()), m_Notifications(new Notifications())
{
    // Without a switch of account m_Account stays empty, which ConvertersMade takes as nothing to
    // do.
    if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount()) {
        const char* configured = std::getenv("KYTO_CONVERT_USER");
        m_Account = configured != nullptr && *configured != '\0' ? configured
                                                                 : ZorvoConvertersNS::ProxyManager::DEFAULT_ACCOUNT;
        Platform::UserAccount account;
        if (Platform::FindUser(m_Account, account) != 0) {
            std::cerr << "kie: no account " << m_Account << " for the conversion module: it runs as "
                      << FALLBACK_ACCOUNT << '\n';
            m_Account = FALLBACK_ACCOUNT;
            if (Platform::FindUser(m_Account, account) != 0)
                throw std::runtime_error(std::string("no account ") + FALLBACK_ACCOUNT +
                                         " either: the conversion module cannot run");
        }
        // The folder admits its owner alone, so without this the module could not use it from its
        // own account.
        if (::chown(m_Folder.c_str(), account.uid, account.gid) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot give " + m_Folder + " to " + m_Account);
    }
    Tolvan::Document::SetTemporaryPath(m_Folder);
    m_Previous = Vorsk::GlobalNotifications::SetNotificationInterface(m_Notifications);
}

ConversionSetup::~ConversionSetup()
{
    Vorsk::GlobalNotifications::SetNotificationInterface(m_Previous);
    // The module would end once its pipe closes; it goes now, before its
    // folder.
    if (ZorvoConvertersNS::ProxyManager* manager = Tolvan::Converter::SharedProxyManager())
        manager->Kill();
    // With an error code remove_all reports a failure instead of throwing, which must not leave a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
}

Tolvan::ConvertersConfig ConversionSetup::Config(const Tolvan::SourceKey& key)
{
    Tolvan::ConvertersConfig config;
    config.AddConverterConfig(key, Tolvan::ConverterConfigPtr(new Tolvan::ConverterConfig()));
    config.SetGenerateWordCorrectorLexicon(true);
    // Notes in any language, and pages whose words tell none (indexes of
    // names), are indexed with their words.
    config.SetLangToleranceSize(0xFFFFFFFF);
    return config;
}

void ConversionSetup::ConvertersMade()
{
    if (m_AccountSet || m_Account.empty())
        return;
    // With no manager yet the flag stays false and a later call tries again; after a success
    // further calls return at once.
    if (ZorvoConvertersNS::ProxyManager* manager = Tolvan::Converter::SharedProxyManager()) {
        manager->Account(m_Account);
        m_AccountSet = true;
    }
}

void ConversionSetup::CheckRunning() const
{
    const std::u16string reason = m_Notifications->Reason();
    if (!reason.empty())
        throw std::runtime_error(Platform::NarrowToUtf8(reason));
}

} // namespace Kie
