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

#include <CommandDispatcher/Command.h>
#include <VorskCore/VorskDateTime.h>

namespace Tolvan {

class AddCommand;
class InternalAddCommand;

class AddAttachmentCommand : public Command {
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

private:
    AddAttachmentCommand(const AddCommand& parent, const std::u16string& collectionName,
                         const std::u16string& parentURI, const std::u16string& parentURICaption);

    std::uint32_t m_Depth = 0;
    std::u16string m_URICaption;
    Vorsk::DateTime m_RetrievedDate;
    std::u16string m_CollectionName;
    std::u16string m_ParentURI;
    std::u16string m_ParentURICaption;
};

using AddAttachmentCommandPtr = Vorsk::SmartPtr<AddAttachmentCommand>;

} // namespace Tolvan
