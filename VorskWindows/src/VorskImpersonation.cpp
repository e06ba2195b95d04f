/*
 * Makes the calling thread act as another local user for as long as the object lives, after
 * checking that user's password.
 */
#include <VorskWindows/VorskImpersonation.h>

#include <VorskWindows/VorskWindowsExceptions.h>

#include <Platform/Accounts.h>
#include <Platform/Logon.h>
#include <Platform/Utf8.h>

#include <cerrno>

namespace VorskWindows {

Impersonation::Impersonation(const std::u16string& domain, const std::u16string& user, const std::u16string& password)
{
    if (!Platform::IsLocalMachine(domain))
        VORSK_THROW_WINDOWS_ERROR(EHOSTUNREACH);
    const std::string name = Platform::NarrowToUtf8(user);
    if (const int error = Platform::CheckPassword(name, Platform::NarrowToUtf8(password)))
        VORSK_THROW_WINDOWS_ERROR(error);
    Platform::Credentials credentials;
    if (const int error = Platform::UserCredentials(name, credentials))
        VORSK_THROW_WINDOWS_ERROR(error);
    // The switch comes last: a constructor that throws runs no destructor, so a failed check must
    // leave no switch to undo.
    if (const int error = Platform::ImpersonateOnThread(credentials))
        VORSK_THROW_WINDOWS_ERROR(error);
}

Impersonation::~Impersonation()
{
    Platform::RevertThreadToSelf();
}

} // namespace VorskWindows
