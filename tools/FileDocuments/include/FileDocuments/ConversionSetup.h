#pragma once
// How the tools convert: as the server does, through the command dispatcher
// and the conversion step, whose conversions run in the conversion module
// program beside the libraries. One setup lives while a process converts,
// made before the first converter (the conversion step's proxy manager
// keeps the folder and account it is given first):
//   - a private folder for the documents' buffers (removed at the end),
//     which the module's account gets when the process runs as root, as the
//     instance gives it its cache folder (Platform/AccountFolder.h: the
//     account's own, and a way through the folders above it);
//   - the module's account as root: the server's converter account
//     ("kyto-convert", or KYTO_CONVERT_USER) when it exists, else "nobody"
//     (said on the standard error): no document parser runs as root;
//   - the process's notification object (the one before comes back at the
//     end), which turns the dispatcher's request to shut down (its local
//     converter cannot start) into an error of the caller waiting for its
//     documents (CheckRunning).

#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>
#include <Converter/ConvertersConfig.h>

#include <FileDocuments/FileTypes.h>

#include <Platform/AccountFolder.h>
#include <Platform/Accounts.h>
#include <Platform/Utf8.h>

#include <Tolvan/Document.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>
#include <Tolvan/SourceKey.h>

#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskSmartPtr.h>

#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

namespace FileDocuments {

class ConversionSetup {
public:
    // The account the module runs as when the server's converter account
    // does not exist.
    static constexpr char FALLBACK_ACCOUNT[] = "nobody";

    ConversionSetup() : m_Folder(MakePrivateFolder()), m_Notifications(new Notifications())
    {
        try {
            if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
                ChooseAccount();
        } catch (...) {
            RemoveFolder();
            throw;
        }
        Tolvan::Document::SetTemporaryPath(m_Folder);
        m_Previous = Vorsk::GlobalNotifications::SetNotificationInterface(
            Vorsk::SmartPtr<Vorsk::GlobalNotifications>(m_Notifications.Get()));
    }
    ~ConversionSetup()
    {
        Vorsk::GlobalNotifications::SetNotificationInterface(m_Previous);
        // The module would end once its pipe closes; it goes now, before its
        // folder.
        if (ZorvoConvertersNS::ProxyManager* manager = Tolvan::Converter::SharedProxyManager())
            manager->Kill();
        RemoveFolder();
    }
    ConversionSetup(const ConversionSetup&) = delete;
    ConversionSetup& operator=(const ConversionSetup&) = delete;

    // The global conversion configuration of one source: the default
    // source settings (summaries as the documents ask), spelling-corrector
    // words for the slices' did-you-mean, and texts of every language
    // indexed with their words (notes in any language, indexes of names).
    static Tolvan::ConvertersConfig Config(const Tolvan::SourceKey& key)
    {
        Tolvan::ConvertersConfig config;
        Tolvan::ConverterConfigPtr source(new Tolvan::ConverterConfig());
        source->ExtMapping(DefaultMapping());
        config.AddConverterConfig(key, source);
        config.SetGenerateWordCorrectorLexicon(true);
        config.SetLangToleranceSize(0xFFFFFFFF);
        return config;
    }

    // Called once the first converter exists: gives the module its account.
    void ConvertersMade()
    {
        if (m_Account.empty())
            return;
        if (ZorvoConvertersNS::ProxyManager* manager = Tolvan::Converter::SharedProxyManager())
            manager->Account(m_Account);
    }
    // Raises std::runtime_error with the dispatcher's reason once it asked
    // the process to shut down.
    void CheckRunning() const
    {
        const std::u16string reason = m_Notifications->Reason();
        if (!reason.empty())
            throw std::runtime_error(Platform::NarrowToUtf8(reason));
    }

    const std::string& Folder() const { return m_Folder; }

    // The default definitions' document types as a mapping (FileTypes.h):
    // the extensions bound to their converters, by reference on error;
    // every other name, and none, detected.
    static Tolvan::ExtensionMappingConstPtr DefaultMapping()
    {
        Vorsk::SmartPtr<Tolvan::ExtensionMapping> mapping(new Tolvan::ExtensionMapping());
        for (const ExtensionConverter& entry : DEFAULT_EXTENSIONS)
            mapping->AddExtension(u"." + Platform::WidenUtf8(entry.Extension),
                                  Tolvan::ExtensionSettingsPtr(new Tolvan::ExtensionSettings(
                                      Tolvan::ExtensionSettings::Retrieve, Tolvan::ExtensionSettings::ReferenceOnError,
                                      false, entry.Converter, false, VorskCOM::ScriptFile())));
        mapping->EmptyExtensionSettings(Tolvan::ExtensionMapping::NewDefaultSettings());
        return Tolvan::ExtensionMappingConstPtr(mapping.Get());
    }

private:
    class Notifications : public Vorsk::GlobalNotifications {
    public:
        void ForceShutdown(const std::u16string& reason) override
        {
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

    static std::string MakePrivateFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kyto-convert-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "cannot make a folder for the conversions");
        return pattern;
    }

    void ChooseAccount()
    {
        const char* configured = std::getenv("KYTO_CONVERT_USER");
        m_Account = configured != nullptr && *configured != '\0' ? configured
                                                                 : ZorvoConvertersNS::ProxyManager::DEFAULT_ACCOUNT;
        Platform::UserAccount account;
        if (Platform::FindUser(m_Account, account) != 0) {
            std::cerr << "no account " << m_Account << " for the conversion module: it runs as " << FALLBACK_ACCOUNT
                      << '\n';
            m_Account = FALLBACK_ACCOUNT;
            if (Platform::FindUser(m_Account, account) != 0)
                throw std::runtime_error(std::string("no account ") + FALLBACK_ACCOUNT +
                                         " either: the conversion module cannot run");
        }
        Platform::AccountFolderFailure failure;
        if (Platform::PrepareAccountFolder(m_Folder, m_Account, failure) != 0)
            throw std::runtime_error("cannot give " + m_Folder + " to " + m_Account + " (" + failure.folder + ": " +
                                     failure.reason + ")");
    }

    void RemoveFolder() const
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    std::string m_Folder;
    std::string m_Account;
    Vorsk::SmartPtr<Notifications> m_Notifications;
    Vorsk::SmartPtr<Vorsk::GlobalNotifications> m_Previous;
};

} // namespace FileDocuments
