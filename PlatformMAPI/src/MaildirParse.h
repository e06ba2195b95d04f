#pragma once
// A Maildir message file read into plain values, away from any world:
// what ReadMaildirMessage puts into a message, parsed first so that it can
// be done on another thread (the store's read-ahead) and put into the
// message later, under the world's lock, at little cost.

#include <PlatformMAPI/MailModel.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Platform::MailModel {

struct ParsedAttachment;

struct ParsedMessage {
    // Every property but the named ones.
    PropertyBag properties;
    // The header fields (lower-case name, unfolded value), named properties
    // of the internet headers set once put into a message.
    std::vector<std::pair<std::u16string, std::u16string>> headers;
    // Numbered 0, 1, ... in this order.
    std::vector<ParsedAttachment> attachments;
};

struct ParsedAttachment {
    std::uint32_t method = 0;
    // Every property but those the attachment is made with (its number,
    // object type and method).
    PropertyBag properties;
    // The message of an embedded attachment.
    std::unique_ptr<ParsedMessage> embedded;
};

// The bytes of a message file read as ReadMaildirMessage says; `leftOut`
// parts of it were left out before (counted in PR_KYTO_PARTS_LEFT_OUT with
// those the parse leaves out). Takes the text, and lets go of it as soon
// as the MIME classes hold their own copy.
ParsedMessage ParseMaildirMessage(std::string&& text, std::uint32_t leftOut = 0);

// The bytes a parsed message holds, its records included (an estimate of
// the memory it takes until it is put into a message).
std::uint64_t HeldBytes(const ParsedMessage& parsed);

// Puts what was parsed into `message`: its properties over those it holds,
// its named properties mapped in the message's world, its attachments after
// those it has. Takes what `parsed` holds.
void PutParsedMessage(Message& message, ParsedMessage&& parsed);

} // namespace Platform::MailModel
