// The Maildir provider.

#include "Provider.h"

namespace Platform::MailModel {

namespace {

class MaildirProvider : public Provider {
public:
    std::shared_ptr<World> OpenWorld(HRESULT&) override { return World::Create(); }
};

} // namespace

std::unique_ptr<Provider> NewMaildirProvider() { return std::make_unique<MaildirProvider>(); }

} // namespace Platform::MailModel
