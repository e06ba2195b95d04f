#pragma once
// The add command of a document extracted from a converted parent document
// (an attachment; type INTERNAL_ADD).
//
// It names the top-level parent document and may point to the spool's
// attachment places (a semaphore it does not own): Lock takes one place,
// blocking while none is free, and the command gives it back when it is
// destroyed. A command that never called Lock leaves the semaphore alone.
//
// Record tail: the add command's tail, then parent URI and parent URI
// caption (strings). The semaphore is never written.

#include <CommandDispatcher/AddCommand.h>

namespace VorskThread {
class Semaphore;
}

namespace Tolvan {

class InternalAddCommand : public AddCommand {
public:
    // A non-null entry gets the field "size": the document's original size.
    InternalAddCommand(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                       const Vorsk::SmartPtr<Document>& document, const std::u16string& uriCaption,
                       std::uint32_t depth, const std::u16string& parentURI, const std::u16string& parentURICaption,
                       VorskThread::Semaphore* semaphore, const LogEntryPtr& entry);
    InternalAddCommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry);
    ~InternalAddCommand() override;

    CommandType GetType() const override { return INTERNAL_ADD; }
    void SaveToStream(Vorsk::BinaryStream& stream) const override;

    const std::u16string& GetParentURI() const { return m_ParentURI; }
    const std::u16string& GetParentURICaption() const { return m_ParentURICaption; }
    // Takes one place of the semaphore (none when there is no semaphore).
    // Called at most once, by the one thread that queues the command.
    void Lock();
    bool HoldsSemaphore() const { return m_HoldsSemaphore; }

private:
    std::u16string m_ParentURI;
    std::u16string m_ParentURICaption;
    VorskThread::Semaphore* m_Semaphore = nullptr;
    bool m_HoldsSemaphore = false;
};

} // namespace Tolvan
