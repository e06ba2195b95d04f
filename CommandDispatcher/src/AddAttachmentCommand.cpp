/*
 * Builds the command that stands for a converted document's attachments, and writes and reads its
 * spool record. The first constructor copies what it needs from the parent add command; the two
 * shorter ones delegate to it and differ in whose URI they name as parent. Budget, level and owner
 * account are not in the record, so a command read back has to be given its budget and level
 * separately.
 */
#include <CommandDispatcher/AddAttachmentCommand.h>

#include <CommandDispatcher/InternalAddCommand.h>
#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

namespace {

Vorsk::DateTime RetrievedDateOf(const AddCommand& command)
{
    const Vorsk::SmartPtrToConst<Document> document = command.GetDocument();
    return document ? document->RetrievedDate() : Vorsk::DateTime();
}

} // namespace

// The budget pointer is shared with the parent, not renewed, and the level goes one deeper: a
// parent at level 1 gives a command at level 2.
AddAttachmentCommand::AddAttachmentCommand(const AddCommand& parent, const std::u16string& collectionName,
                                           const std::u16string& parentURI, const std::u16string& parentURICaption)
    : Command(parent.GetSourceKey(), parent.GetOriginalCasingURI(), parent.GetIsCaseSensitive(), LogEntryPtr()),
      m_Depth(parent.GetDepth()),
      m_URICaption(parent.GetURICaption()),
      m_RetrievedDate(RetrievedDateOf(parent)),
      m_CollectionName(collectionName),
      m_ParentURI(parentURI),
      m_ParentURICaption(parentURICaption),
      m_AttachmentBudget(parent.GetAttachmentBudget()),
      m_AttachmentLevel(parent.GetAttachmentLevel() + 1),
      m_OwnerAccount(parent.GetOwnerAccount())
{
}

AddAttachmentCommand::AddAttachmentCommand(const AddCommand& parent, const std::u16string& collectionName)
    : AddAttachmentCommand(parent, collectionName, parent.GetOriginalCasingURI(), parent.GetURICaption())
{
}

// An extracted document hands on its own parent's URI and caption, so nested attachments still
// name the top-level document.
AddAttachmentCommand::AddAttachmentCommand(const InternalAddCommand& parent, const std::u16string& collectionName)
    : AddAttachmentCommand(parent, collectionName, parent.GetParentURI(), parent.GetParentURICaption())
{
}

AddAttachmentCommand::AddAttachmentCommand(Vorsk::BinaryStream& stream) : Command(stream, LogEntryPtr())
{
    ReadRest([&] {
        stream >> m_Depth >> m_URICaption >> m_RetrievedDate >> m_CollectionName >> m_ParentURI >>
            m_ParentURICaption;
    });
}

void AddAttachmentCommand::SaveToStream(Vorsk::BinaryStream& stream) const
{
    Command::SaveToStream(stream);
    // The fields carry no tags, so this order must stay that of the reading constructor.
    stream << m_Depth << m_URICaption << m_RetrievedDate << m_CollectionName << m_ParentURI << m_ParentURICaption;
}

} // namespace Tolvan
