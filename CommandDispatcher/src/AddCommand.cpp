/*
 * Carries a document to be added through the spool and describes it while it is pending. The
 * description comes from the attached document or, once KeepInformation has run, from the snapshot
 * it took; both paths hold m_InformationLock. The record tail is only caption and depth, as the
 * spool writes the document itself.
 */
#include <CommandDispatcher/AddCommand.h>

#include <Tolvan/Document.h>
#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

AddCommand::AddCommand(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                       const Vorsk::SmartPtr<Document>& document, const std::u16string& uriCaption,
                       std::uint32_t depth, const LogEntryPtr& entry)
    : CommandWithDocument(key, uri, isCaseSensitive, document, entry),
      m_URICaption(uriCaption),
      m_Depth(depth),
      m_OwnerAccount(document ? document->OwnerAccount() : Document::NO_OWNER)
{
}

AddCommand::AddCommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry)
    : CommandWithDocument(stream, entry), m_OwnerAccount(Document::NO_OWNER)
{
    ReadRest([&] { stream >> m_URICaption >> m_Depth; });
}

namespace {

void FillInformation(const Document& document, bool withSecurity, DocumentInformation& out)
{
    out.SetModifiedDate(document.ModifiedDate());
    out.SetRetrievedDate(document.RetrievedDate());
    out.SetIsReference(document.IsReference());
    out.SetConversionFailed(document.ConversionFailed());
    out.SetDeleteCount(document.DeleteCount());
    out.SetDepth(document.Depth());
    out.SetCRC(document.CRC());
    out.SetETag(document.ETag());
    out.SetURICaption(document.URICaption());
    if (withSecurity)
        out.SetSecurityAccess(document.DocumentSecurity());
}

// FillInformation sets no original casing, so a plain assignment from the snapshot would lose the
// caller's. It is saved first and put back, as is the caller's security access when none was asked
// for.
void CopyInformation(const DocumentInformation& kept, bool withSecurity, DocumentInformation& out)
{
    const std::u16string originalCasing = out.GetOriginalCasingURI();
    const SecurityAccess security = out.GetSecurityAccess();
    out = kept;
    out.SetOriginalCasingURI(originalCasing);
    if (!withSecurity)
        out.SetSecurityAccess(security);
}

} // namespace

bool AddCommand::PendingInformation(bool withSecurity, DocumentInformation& out) const
{
    std::lock_guard lock(m_InformationLock);
    // The snapshot goes before the document, so the answer stays the same when the document is
    // changed or taken away later.
    if (m_KeptInformation) {
        CopyInformation(*m_KeptInformation, withSecurity, out);
        return true;
    }
    const Vorsk::SmartPtrToConst<Document> document = GetDocument();
    // False leaves `out` untouched and tells the caller to look elsewhere, as the dispatcher does
    // in the index.
    if (document.IsNull())
        return false;
    FillInformation(*document, withSecurity, out);
    return true;
}

void AddCommand::KeepInformation()
{
    std::lock_guard lock(m_InformationLock);
    const Vorsk::SmartPtrToConst<Document> document = GetDocument();
    // The first snapshot stays; a further call, or one without a document, changes nothing.
    if (m_KeptInformation || document.IsNull())
        return;
    auto kept = std::make_unique<DocumentInformation>();
    // Security is kept regardless, because a later PendingInformation may ask for it.
    FillInformation(*document, true, *kept);
    m_KeptInformation = std::move(kept);
}

void AddCommand::SaveToStream(Vorsk::BinaryStream& stream) const
{
    Command::SaveToStream(stream);
    stream << m_URICaption << m_Depth;
}

} // namespace Tolvan
