#pragma once
// What the exported functions serve from: the active provider gives the
// world a logon or a profile administration works on.

#include <PlatformMAPI/MailModel.h>

#include <memory>

namespace Platform::MailModel {

class Provider {
public:
    virtual ~Provider() = default;
    // The world of a new session or profile administration; null with a
    // failure code in `result` when there is none.
    virtual std::shared_ptr<World> OpenWorld(HRESULT& result) = 0;
    // The installed world that records calls, if any (the in-memory one).
    virtual std::shared_ptr<World> ScriptedWorld() { return nullptr; }
};

// The Maildir provider: profiles from the profile file.
std::unique_ptr<Provider> NewMaildirProvider();

} // namespace Platform::MailModel
