#pragma once
// One use of what a message holds (Message::AddUse), for as long as the
// object that keeps it lives: the library's objects over a message, its
// attachments and their tables keep one each, so that a message read by a
// provider is let go of once the last of them is released.

#include <PlatformMAPI/MailModel.h>

#include <mutex>
#include <utility>

namespace Platform::MailModel {

class MessageUse {
public:
    // Loads the message when it is not.
    explicit MessageUse(Message& message) : m_Message(&message)
    {
        std::lock_guard<std::recursive_mutex> guard(message.GetWorld().Lock());
        message.AddUse();
    }
    ~MessageUse()
    {
        if (m_Message != nullptr) {
            std::lock_guard<std::recursive_mutex> guard(m_Message->GetWorld().Lock());
            m_Message->EndUse();
        }
    }
    MessageUse(MessageUse&& other) noexcept : m_Message(std::exchange(other.m_Message, nullptr)) {}
    MessageUse(const MessageUse&) = delete;
    MessageUse& operator=(const MessageUse&) = delete;
    MessageUse& operator=(MessageUse&&) = delete;

private:
    Message* m_Message;
};

} // namespace Platform::MailModel
