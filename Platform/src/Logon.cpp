#include <Platform/Logon.h>

#include <Platform/Accounts.h>

#include <dlfcn.h>
#include <security/pam_appl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Platform {

namespace LogonDetail {

// The identity a thread had before it first impersonated someone.
struct OwnIdentity {
    bool saved = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

thread_local OwnIdentity t_Own;

// Answers PAM's prompts: the password for hidden input, nothing otherwise.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (replies == nullptr)
        return PAM_BUF_ERR;
    const char* password = static_cast<const char*>(data);
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) {
            replies[i].resp = ::strdup(password);
            if (replies[i].resp == nullptr) {
                for (int j = 0; j < i; ++j)
                    std::free(replies[j].resp);
                std::free(replies);
                return PAM_BUF_ERR;
            }
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// The thread's own ids, changed by raw calls: each call touches this thread
// only.
int SetThreadIds(uid_t uid, gid_t gid, const std::vector<gid_t>& groups)
{
    // Root's effective id first, so that the group calls are allowed.
    if (::syscall(SYS_setresuid, -1, 0, -1) != 0 && ::geteuid() != uid)
        return errno;
    if (::syscall(SYS_setgroups, groups.size(), groups.data()) != 0)
        return errno;
    if (::syscall(SYS_setresgid, -1, gid, -1) != 0)
        return errno;
    if (::syscall(SYS_setresuid, -1, uid, -1) != 0)
        return errno;
    return 0;
}

// PAM, opened at the first password check rather than when this library
// loads: libpam brings libaudit and libcap-ng into every program otherwise,
// and few programs check a password.
struct PamLibrary {
    decltype(&::pam_start) start;
    decltype(&::pam_authenticate) authenticate;
    decltype(&::pam_acct_mgmt) accountManagement;
    decltype(&::pam_end) end;
};

// Null when libpam cannot be opened (or lacks a function); kept for the
// life of the process either way.
const PamLibrary* Pam()
{
    static const PamLibrary* const pam = []() -> const PamLibrary* {
        void* library = ::dlopen(VORSK_LIBPAM_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return nullptr;
        static PamLibrary functions{
            reinterpret_cast<decltype(&::pam_start)>(::dlsym(library, "pam_start")),
            reinterpret_cast<decltype(&::pam_authenticate)>(::dlsym(library, "pam_authenticate")),
            reinterpret_cast<decltype(&::pam_acct_mgmt)>(::dlsym(library, "pam_acct_mgmt")),
            reinterpret_cast<decltype(&::pam_end)>(::dlsym(library, "pam_end")),
        };
        if (functions.start == nullptr || functions.authenticate == nullptr || functions.accountManagement == nullptr ||
            functions.end == nullptr)
            return nullptr;
        return &functions;
    }();
    return pam;
}

} // namespace LogonDetail

int CheckPassword(const std::string& user, const std::string& password)
{
    const LogonDetail::PamLibrary* pam = LogonDetail::Pam();
    if (pam == nullptr)
        return ENOSYS;
    pam_conv conversation{LogonDetail::Converse, const_cast<char*>(password.c_str())};
    pam_handle_t* handle = nullptr;
    int status = pam->start("kyto", user.c_str(), &conversation, &handle);
    if (status != PAM_SUCCESS)
        return ENOSYS;
    status = pam->authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS)
        status = pam->accountManagement(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    pam->end(handle, status);
    switch (status) {
    case PAM_SUCCESS: return 0;
    case PAM_BUF_ERR: return ENOMEM;
    case PAM_SYSTEM_ERR:
    case PAM_ABORT:
    case PAM_CONV_ERR: return EIO;
    default: return EACCES;
    }
}

int UserCredentials(const std::string& user, Credentials& credentials)
{
    UserAccount account;
    if (const int error = FindUser(user, account))
        return error;
    std::vector<std::uint32_t> gids;
    if (const int error = UserGroupIds(account.name, account.gid, gids))
        return error;
    credentials.uid = account.uid;
    credentials.gid = account.gid;
    credentials.groups.assign(gids.begin(), gids.end());
    return 0;
}

int ImpersonateOnThread(const Credentials& credentials)
{
    LogonDetail::OwnIdentity& own = LogonDetail::t_Own;
    if (!own.saved) {
        const int count = ::getgroups(0, nullptr);
        if (count < 0)
            return errno;
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        if (::getgroups(count, groups.data()) < 0)
            return errno;
        own.uid = ::geteuid();
        own.gid = ::getegid();
        own.groups = std::move(groups);
        own.saved = true;
    }
    const std::vector<gid_t> groups(credentials.groups.begin(), credentials.groups.end());
    if (const int error = LogonDetail::SetThreadIds(credentials.uid, credentials.gid, groups)) {
        LogonDetail::SetThreadIds(own.uid, own.gid, own.groups);
        return error;
    }
    SetThreadImpersonates(true);
    return 0;
}

int RevertThreadToSelf()
{
    LogonDetail::OwnIdentity& own = LogonDetail::t_Own;
    if (!own.saved)
        return 0;
    if (const int error = LogonDetail::SetThreadIds(own.uid, own.gid, own.groups))
        return error;
    SetThreadImpersonates(false);
    return 0;
}

} // namespace Platform
