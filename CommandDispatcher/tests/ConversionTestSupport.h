#pragma once
// What tests that convert with the real conversion step share: one
// temporary folder for the process (the conversion step's proxy manager
// keeps the folder it was made with), which the conversion module's
// account may use: as root the module runs as "nobody".

#include <Tolvan/Document.h>

#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <Platform/Accounts.h>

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
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount()) {
            Platform::UserAccount account;
            if (Platform::FindUser(MODULE_ACCOUNT, account) == 0 &&
                ::chown(folder.Path().c_str(), account.uid, account.gid) != 0)
                return false;
        }
        Document::SetTemporaryPath(folder.Path());
        return true;
    }();
    (void)set;
    return folder.Path();
}

} // namespace Tolvan::Testing
