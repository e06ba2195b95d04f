#pragma once
// What tests that convert with the real conversion step share: one
// temporary folder for the process (the conversion step's proxy manager
// keeps the folder it was made with), which the conversion module's
// account may use: as root the module runs as "nobody", and the folder is
// prepared for it by the platform's account folders, as the service does.

#include <Tolvan/Document.h>

#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <Platform/AccountFolder.h>
#include <Platform/Logon.h>

#include "VorskTestSupport.h"

#include "AdoptedProcesses.h"

#include <unistd.h>

#include <string>

namespace Tolvan::Testing {

// The account the tests' conversion modules run under (when they switch).
inline constexpr char MODULE_ACCOUNT[] = "nobody";

inline const std::string& ConversionFolder()
{
    static Vorsk::Testing::ScratchDirectory folder;
    static const bool set = [] {
        // Prepared for the account as the service prepares its cache folder.
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount()) {
            Platform::Credentials account;
            Platform::AccountFolderFailure failure;
            if (Platform::UserCredentials(MODULE_ACCOUNT, account) != 0 ||
                Platform::PrepareAccountFolder(folder.Path(), account, failure) != 0)
                return false;
        }
        Document::SetTemporaryPath(folder.Path());
        return true;
    }();
    (void)set;
    return folder.Path();
}

} // namespace Tolvan::Testing
