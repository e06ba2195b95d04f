/*
 * Adds a document together with its parent's URI and caption, and can hold a place in a shared
 * semaphore from Lock until destruction. Only the parent strings join the base data in the stream;
 * the semaphore and the held place do not.
 */
#include <CommandDispatcher/InternalAddCommand.h>

#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskThread/VorskSemaphore.h>

namespace Tolvan {

InternalAddCommand::InternalAddCommand(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                                       const Vorsk::SmartPtr<Document>& document, const std::u16string& uriCaption,
                                       std::uint32_t depth, const std::u16string& parentURI,
                                       const std::u16string& parentURICaption, VorskThread::Semaphore* semaphore,
                                       const LogEntryPtr& entry)
    : AddCommand(key, uri, isCaseSensitive, document, uriCaption, depth, entry),
      m_ParentURI(parentURI),
      m_ParentURICaption(parentURICaption),
      m_Semaphore(semaphore)
{
    if (entry && document)
        entry->SetField(LoggingFields::FIELD_CRAWLER_SIZE, document->OriginalSize());
}

InternalAddCommand::InternalAddCommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry)
    : AddCommand(stream, entry)
{
    ReadRest([&] { stream >> m_ParentURI >> m_ParentURICaption; });
}

InternalAddCommand::~InternalAddCommand()
{
    // The semaphore is not owned, so it must outlive a command that holds a place.
    if (m_HoldsSemaphore) {
        try {
            m_Semaphore->Unlock();
        } catch (...) {
            // Unlock fails only when nobody holds a place, which this
            // command's own place rules out.
        }
    }
}

void InternalAddCommand::Lock()
{
    // Without a semaphore the command is unrestricted and Lock does nothing.
    if (m_Semaphore == nullptr)
        return;
    m_Semaphore->Lock();
    // Set only after Lock returns, so a throwing Lock leaves nothing for the destructor to
    // release. The flag stands for one place, so call this once per command.
    m_HoldsSemaphore = true;
}

void InternalAddCommand::SaveToStream(Vorsk::BinaryStream& stream) const
{
    AddCommand::SaveToStream(stream);
    stream << m_ParentURI << m_ParentURICaption;
}

} // namespace Tolvan
