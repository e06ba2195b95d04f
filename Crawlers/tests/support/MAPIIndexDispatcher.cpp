/*
 * Records each command given to AddCommand, passes it to the in-memory index, then unpacks an add
 * command's attached documents and indexes them as internal add commands. The hook runs last,
 * after the attachments are handed on. One mutex guards the command list and the query count.
 */
#include "MAPIIndexDispatcher.h"

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/InternalAddCommand.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan::MAPITesting {

void MAPIIndexDispatcher::AddCommand(const Vorsk::SmartPtr<Command>& command)
{
    {
        // Held only for the push, so the hook can call CrawlerCommands without deadlock.
        std::lock_guard<std::mutex> lock(m_OwnLock);
        m_CrawlerCommands.push_back(command);
    }
    Testing::MemoryIndexDispatcher::AddCommand(command);
    if (command->GetType() == Command::ADD) {
        const auto& add = static_cast<const Tolvan::AddCommand&>(*command);
        const Vorsk::SmartPtrToConst<Document> document = add.GetDocument();
        if (!document.IsNull()) {
            // A copy, so that the command's document keeps its read positions.
            Document parent(*document);
            Vorsk::BinaryStreamBuf& attached = parent.AttachmentBuffer();
            attached.SeekG(0);
            Vorsk::BinaryStream stream(attached);
            // Documents lie back to back; an empty buffer adds nothing.
            while (attached.TellG() < attached.Size()) {
                Vorsk::SmartPtr<Document> attachment(new Document());
                stream >> *attachment;
                // Calls the base version, so attachments stay out of m_CrawlerCommands and do not
                // reach the hook.
                Testing::MemoryIndexDispatcher::AddCommand(CommandPtr(new InternalAddCommand(
                    command->GetSourceKey(), attachment->URI(), command->GetIsCaseSensitive(), attachment,
                    add.GetURICaption(), add.GetDepth(), command->GetURI(), add.GetURICaption(), nullptr,
                    LogEntryPtr())));
            }
        }
    }
    if (onCommand)
        onCommand(command);
}

void MAPIIndexDispatcher::GetPendingCommands(const SourceKey& key, PendingCommands& commands)
{
    {
        std::lock_guard<std::mutex> lock(m_OwnLock);
        ++m_PendingQueries;
    }
    MemoryIndexDispatcher::GetPendingCommands(key, commands);
}

std::vector<CommandPtr> MAPIIndexDispatcher::CrawlerCommands() const
{
    std::lock_guard<std::mutex> lock(m_OwnLock);
    return m_CrawlerCommands;
}

std::vector<CommandPtr> MAPIIndexDispatcher::CrawlerCommands(Command::CommandType type) const
{
    std::vector<CommandPtr> found;
    // Filters a copy. Locking m_OwnLock here too would deadlock, as the inner call takes it and
    // std::mutex is not recursive.
    for (const CommandPtr& command : CrawlerCommands())
        if (command->GetType() == type)
            found.push_back(command);
    return found;
}

std::uint32_t MAPIIndexDispatcher::PendingQueries() const
{
    std::lock_guard<std::mutex> lock(m_OwnLock);
    return m_PendingQueries;
}

} // namespace Tolvan::MAPITesting
