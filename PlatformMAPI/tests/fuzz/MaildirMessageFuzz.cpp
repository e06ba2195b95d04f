// A Maildir message file of any bytes, read as the Maildir stores read it,
// down to its embedded messages: the reader must show what it can and
// leave the rest out, never fail, read out of bounds or run unbounded.

#include <PlatformMAPI/MAPITags.h>
#include <PlatformMAPI/MailModel.h>
#include <PlatformMAPI/MaildirProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace Platform::MailModel;

// Reads every property of the message and of its attachments, as a crawler
// would.
std::size_t Touch(Message& message, int depth)
{
    if (depth > 16)
        std::abort();  // the reader's embedding limit did not hold
    std::size_t total = 0;
    for (std::uint32_t tag : {Platform::PR_SUBJECT_W, Platform::PR_SENDER_NAME_W, Platform::PR_DISPLAY_TO_W,
                              Platform::PR_DISPLAY_CC_W, Platform::PR_BODY_W})
        if (const Value* value = message.properties.Find(tag))
            total += value->text.size();
    for (const auto& attachment : message.Attachments()) {
        if (const Value* value = attachment->properties.Find(Platform::PR_ATTACH_DATA_BIN))
            total += value->bytes.size();
        if (attachment->embedded)
            total += Touch(*attachment->embedded, depth + 1);
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::shared_ptr<World> world = World::Create();
    static Store& store = world->AddStore(u"Fuzz");
    Message message(*world, store, nullptr);
    Platform::ReadMaildirMessage(message, std::string(reinterpret_cast<const char*>(data), size));
    volatile std::size_t total = Touch(message, 0);
    (void)total;
    return 0;
}
