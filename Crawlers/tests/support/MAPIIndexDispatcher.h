#pragma once
// The in-memory index dispatcher as the mail-store crawler's tests need it:
// an add command's attached documents (its document's AttachmentBuffer)
// are indexed beside it as internal add commands, as the conversion step
// does, so that the index holds the addresses of a message's attachments;
// a hook sees every command the crawler hands over; and the commands that
// a stopped process left pending can be given to the crawler.

#include "MemoryIndexDispatcher.h"

#include <functional>
#include <mutex>
#include <vector>

namespace Tolvan::MAPITesting {

class MAPIIndexDispatcher : public Testing::MemoryIndexDispatcher {
public:
    // Called with each command the crawler hands over, after it is applied.
    std::function<void(const CommandPtr&)> onCommand;

    void AddCommand(const Vorsk::SmartPtr<Command>& command) override;
    void GetPendingCommands(const SourceKey& key, PendingCommands& commands) override;

    // What the crawler handed over (the internal add commands left out).
    std::vector<CommandPtr> CrawlerCommands() const;
    // The crawler's commands of one type.
    std::vector<CommandPtr> CrawlerCommands(Command::CommandType type) const;
    // The calls of GetPendingCommands (AddPending gives what they hand back).
    std::uint32_t PendingQueries() const;

private:
    mutable std::mutex m_OwnLock;
    std::vector<CommandPtr> m_CrawlerCommands;
    std::uint32_t m_PendingQueries = 0;
};

} // namespace Tolvan::MAPITesting
