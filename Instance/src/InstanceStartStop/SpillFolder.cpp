#include <KytoInstance/SpillFolder.h>

#include <KytoInstance/Instance.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <Platform/Accounts.h>
#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include <VorskBase/VorskMessageInfo.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolvan {

namespace {

constexpr char SPILL_FOLDER[] = "spill";

[[noreturn]] void Refuse(const std::string& folder, const std::string& reason)
{
    throw Instance::InstanceException(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::SPILL_FOLDER_REFUSED,
                                                         Instance::MESSAGE_CONTEXT, __LINE__,
                                                         Platform::WidenUtf8(folder), Platform::WidenUtf8(reason)));
}

} // namespace

std::string PrepareSpillFolder(const std::string& converterFilesPath)
{
    std::string folder = converterFilesPath;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder += "/";
    folder += SPILL_FOLDER;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        Refuse(folder, Platform::SystemErrorTextUtf8(errno));
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        Refuse(folder, Platform::SystemErrorTextUtf8(errno == ELOOP ? ENOTDIR : errno));
    struct stat status;
    int error = ::fstat(descriptor, &status) != 0 ? errno : 0;
    std::string reason;
    if (error == 0 && status.st_uid != ::geteuid()) {
        Platform::UserAccount owner;
        reason = "it belongs to " + (Platform::FindUser(status.st_uid, owner) == 0
                                         ? owner.name
                                         : "the account " + std::to_string(status.st_uid));
    } else if (error == 0 && (status.st_mode & 07777) != 0700 && ::fchmod(descriptor, 0700) != 0) {
        error = errno;
    }
    ::close(descriptor);
    if (error != 0)
        Refuse(folder, Platform::SystemErrorTextUtf8(error));
    if (!reason.empty())
        Refuse(folder, reason);
    return folder;
}

} // namespace Tolvan
