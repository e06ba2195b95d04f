#pragma once
// The in-memory provider: the library serves a world that the program
// builds and scripts (MailModel.h), in place of the Maildir provider, while
// it is installed. It is the test double of every user of the mail library:
// tests build profiles, stores, folder trees, messages and the address book,
// script failures, Unicode refusals and table batch sizes, read which calls
// were made with which flags, and raise notifications.
//
// The program that installs a world links this library; the mail library
// that loads it by name gets the same loaded copy, and so the same world.

#include <PlatformMAPI/PlatformMAPIExport.h>
#include <PlatformMAPI/MailModel.h>

#include <memory>

namespace Platform::InMemoryMail {

using namespace Platform::MailModel;

// Serves `world` from now on (replacing any world installed before).
PLATFORMMAPI_EXPORT void Install(const std::shared_ptr<World>& world);
// Goes back to the Maildir provider.
PLATFORMMAPI_EXPORT void Uninstall();
// Initialisations not yet matched by an uninitialisation.
PLATFORMMAPI_EXPORT int InitializeCount();

// Installs a new world for one scope.
class PLATFORMMAPI_EXPORT ScopedWorld {
public:
    ScopedWorld() : m_World(World::Create()) { Install(m_World); }
    ~ScopedWorld() { Uninstall(); }
    ScopedWorld(const ScopedWorld&) = delete;
    ScopedWorld& operator=(const ScopedWorld&) = delete;

    World& operator*() const { return *m_World; }
    World* operator->() const { return m_World.get(); }
    const std::shared_ptr<World>& Get() const { return m_World; }

private:
    std::shared_ptr<World> m_World;
};

} // namespace Platform::InMemoryMail
