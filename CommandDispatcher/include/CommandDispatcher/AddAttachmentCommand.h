#pragma once
// The attachments of a converted parent document that are still to be
// indexed (type ADD_ATTACHMENT). The spool keeps the streamed attachment
// documents beside it and turns them into internal add commands one by one.
//
// Built from its parent: the parent's source key, case sensitivity and
// original-casing URI (folded again when not case sensitive), depth, URI
// caption and its document's retrieved date, and a fresh log entry. The
// parent URI and caption name the top-level document: the parent's own
// when the parent is an add command, the parent's parent's when it is an
// internal add command, however deep the nesting.
//
// Record tail: depth (uint32), URI caption (string), retrieved date (int32),
// collection name, parent URI, parent URI caption (strings).
//
// It also shares its parent's attachment budget (AttachmentBudget.h), and
// its documents lie one level below the parent. Neither is part of the
// record: a stopped spool's file saves them beside the records, so that a
// command read back resumes its crawled document's budget; one read back
// without (an older file) gets a new one from the spool, its level counted
// from its address (AttachmentAddress.h).

#include <CommandDispatcher/AttachmentBudget.h>
#include <CommandDispatcher/CommandDispatcherExport.h>
#include <CommandDispatcher/Command.h>
#include <Tolvan/Document.h>
#include <VorskCore/VorskDateTime.h>

namespace Tolvan {

class AddCommand;
class InternalAddCommand;

class COMMANDDISPATCHER_EXPORT AddAttachmentCommand : public Command {
public:
    AddAttachmentCommand(const AddCommand& parent, const std::u16string& collectionName);
    AddAttachmentCommand(const InternalAddCommand& parent, const std::u16string& collectionName);
    // Reads a record into a fresh log entry.
    explicit AddAttachmentCommand(Vorsk::BinaryStream& stream);

    CommandType GetType() const override { return ADD_ATTACHMENT; }
    void SaveToStream(Vorsk::BinaryStream& stream) const override;

    const std::u16string& GetURICaption() const { return m_URICaption; }
    std::uint32_t GetDepth() const { return m_Depth; }
    const Vorsk::DateTime& GetRetrievedDate() const { return m_RetrievedDate; }
    const std::u16string& GetCollectionName() const { return m_CollectionName; }
    const std::u16string& GetParentURI() const { return m_ParentURI; }
    const std::u16string& GetParentURICaption() const { return m_ParentURICaption; }

    // The account owning the parent document (AddCommand::GetOwnerAccount),
    // which its attachment documents take; Document::NO_OWNER for one read
    // back from a spool file.
    std::uint32_t GetOwnerAccount() const { return m_OwnerAccount; }

    // The budget of the crawled document (its parent's, or the one saved
    // with it; null until the spool gives one), and the level of the
    // attachment documents below that crawled document.
    const AttachmentBudgetPtr& GetAttachmentBudget() const { return m_AttachmentBudget; }
    std::uint32_t GetAttachmentLevel() const { return m_AttachmentLevel; }
    void SetAttachmentBudget(const AttachmentBudgetPtr& budget, std::uint32_t level)
    {
        m_AttachmentBudget = budget;
        m_AttachmentLevel = level;
    }

private:
    AddAttachmentCommand(const AddCommand& parent, const std::u16string& collectionName,
                         const std::u16string& parentURI, const std::u16string& parentURICaption);

    std::uint32_t m_Depth = 0;
    std::u16string m_URICaption;
    Vorsk::DateTime m_RetrievedDate;
    std::u16string m_CollectionName;
    std::u16string m_ParentURI;
    std::u16string m_ParentURICaption;
    AttachmentBudgetPtr m_AttachmentBudget;
    std::uint32_t m_AttachmentLevel = 1;
    std::uint32_t m_OwnerAccount = Document::NO_OWNER;
};

using AddAttachmentCommandPtr = Vorsk::SmartPtr<AddAttachmentCommand>;

} // namespace Tolvan
