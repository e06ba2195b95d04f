#pragma once
// How kie converts: as the server does, through the command dispatcher and
// the conversion step, whose conversions run in the conversion module
// program beside the libraries. Made by the one index a kie process writes,
// before the first converter (the conversion step's proxy manager keeps
// the folder and account it is given first), and gone with it:
//   - a private folder for the documents' buffers (removed at the end),
//     which the module's account owns when kie runs as root;
//   - the module's account as root: the server's converter account
//     ("kyto-convert", or KYTO_CONVERT_USER) when it exists, else "nobody"
//     (kie says so): no document parser runs as root;
//   - the process's notification object (the one before comes back at the
//     end), which turns the dispatcher's request to shut down (its local
//     converter cannot start) into an error of the run waiting for its
//     documents.

#include <Tolvan/SourceKey.h>

#include <VorskBase/VorskSmartPtr.h>

#include <memory>
#include <string>

namespace Tolvan {
class ConvertersConfig;
}

namespace Vorsk {
class GlobalNotifications;
}

namespace Kie {

class ConversionSetup {
public:
    ConversionSetup();
    ~ConversionSetup();
    ConversionSetup(const ConversionSetup&) = delete;
    ConversionSetup& operator=(const ConversionSetup&) = delete;

    // The global conversion configuration of kie's one source: the default
    // source settings (summaries on), with spelling-corrector words for
    // the slices' did-you-mean, and texts of every language accepted.
    static Tolvan::ConvertersConfig Config(const Tolvan::SourceKey& key);

    // Called once the first converter exists: gives the module its account.
    void ConvertersMade();
    // Raises std::runtime_error with the dispatcher's reason when it asked
    // the process to shut down.
    void CheckRunning() const;

    const std::string& Folder() const { return m_Folder; }

private:
    class Notifications;

    std::string m_Folder;
    std::string m_Account;
    bool m_AccountSet = false;
    Vorsk::SmartPtr<Notifications> m_Notifications;
    Vorsk::SmartPtr<Vorsk::GlobalNotifications> m_Previous;
};

} // namespace Kie
