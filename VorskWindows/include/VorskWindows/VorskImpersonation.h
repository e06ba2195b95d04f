#pragma once
// A counted scope that logs an account on and makes the calling thread act
// as it until the scope ends: the scheduler runs a job under its user.
//
// The password is checked with PAM (service "kyto") and never logged or
// kept. Only the calling thread changes identity; the scope must end on
// that thread, which then returns to its own identity (not to one that an
// earlier scope put in force). Needs the privilege to change ids (a service
// running as root); without it the constructor raises WindowsException
// with EPERM's text.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskBase/VorskSmartPtr.h>

#include <string>

namespace VorskWindows {

class VORSKWINDOWS_EXPORT Impersonation : public Vorsk::RefCounted {
public:
    // `domain` must be empty, "." or this computer's name.
    Impersonation(const std::u16string& domain, const std::u16string& user, const std::u16string& password);
    ~Impersonation() override;
    Impersonation(const Impersonation&) = delete;
    Impersonation& operator=(const Impersonation&) = delete;
};

} // namespace VorskWindows
