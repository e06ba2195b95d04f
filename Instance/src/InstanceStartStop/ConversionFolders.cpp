#include <KytoInstance/ConversionFolders.h>

#include <KytoInstance/Instance.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <Platform/AccountFolder.h>
#include <Platform/Logon.h>
#include <Platform/ServiceControl.h>
#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include <VorskBase/VorskMessageInfo.h>

#include <cerrno>

namespace Tolvan {

void PrepareConversionFolder(const std::string& folder)
{
    // Only a starter that switches to the account runs the module as
    // someone else.
    if (!ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
        return;
    const std::string account = Platform::ConverterAccountName();
    Platform::Credentials credentials;
    Platform::AccountFolderFailure failure;
    int error = Platform::UserCredentials(account, credentials);
    if (error == ENOENT)
        return;
    if (error != 0) {
        failure.folder = folder;
        failure.reason = Platform::SystemErrorTextUtf8(error);
    } else {
        error = Platform::PrepareAccountFolder(folder, credentials, failure);
    }
    if (error != 0)
        throw Instance::InstanceException(Vorsk::MakeMessage(
            InstanceMsg::MODULE, InstanceMsg::CONVERSION_FOLDER_REFUSED, Instance::MESSAGE_CONTEXT, __LINE__,
            Platform::WidenUtf8(failure.folder), Platform::WidenUtf8(account), Platform::WidenUtf8(failure.reason),
            Platform::WidenUtf8(folder)));
}

} // namespace Tolvan
