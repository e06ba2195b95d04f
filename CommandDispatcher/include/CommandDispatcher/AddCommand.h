#pragma once
// Add or replace one document (type ADD).
//
// Record tail: URI caption (string), depth (uint32). The restricted mark
// (the command holds a conversion place of the spool) starts false and is
// never written: a command read back is unrestricted and has no document.
// Neither is the count of converter hosts its conversions lost, which the
// converting threads keep so that a document that kills its host is not
// retried for ever. Nor is the attachment budget of the crawled document the
// command's document belongs to, with the document's level below it (0 for
// a crawled document), which the spool gives the command before its first
// conversion, and which a stopped spool's file saves beside the records.

#include <CommandDispatcher/AttachmentBudget.h>
#include <CommandDispatcher/CommandDispatcherExport.h>
#include <CommandDispatcher/CommandWithDocument.h>

#include <Tolvan/DocumentInformation.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Tolvan {

class COMMANDDISPATCHER_EXPORT AddCommand : public CommandWithDocument {
public:
    AddCommand(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
               const Vorsk::SmartPtr<Document>& document, const std::u16string& uriCaption, std::uint32_t depth,
               const LogEntryPtr& entry);
    AddCommand(Vorsk::BinaryStream& stream, const LogEntryPtr& entry);

    CommandType GetType() const override { return ADD; }
    bool IsAddCommand() const override { return true; }
    void SaveToStream(Vorsk::BinaryStream& stream) const override;
    void IsRestricted(bool restricted) override { m_Restricted = restricted; }
    bool IsRestricted() const override { return m_Restricted; }

    const std::u16string& GetURICaption() const { return m_URICaption; }
    void SetURICaption(const std::u16string& caption) { m_URICaption = caption; }
    std::uint32_t GetDepth() const { return m_Depth; }
    void SetDepth(std::uint32_t depth) { m_Depth = depth; }
    // One more conversion lost its converter host; the number so far.
    std::uint32_t HostLost() { return ++m_LostHosts; }
    std::uint32_t LostHosts() const { return m_LostHosts; }

    // The attachment budget shared with the other documents of the same
    // crawled document (null until the spool gives one), and the level of
    // this command's document below that crawled document.
    const AttachmentBudgetPtr& GetAttachmentBudget() const { return m_AttachmentBudget; }
    std::uint32_t GetAttachmentLevel() const { return m_AttachmentLevel; }
    void SetAttachmentBudget(const AttachmentBudgetPtr& budget, std::uint32_t level)
    {
        m_AttachmentBudget = budget;
        m_AttachmentLevel = level;
    }

    // The account owning the document (Document::OwnerAccount), read when
    // the command is made: Document::NO_OWNER without a document, and for
    // one read back from a spool file (the stream forms do not carry it).
    std::uint32_t GetOwnerAccount() const { return m_OwnerAccount; }

    // What the document tells of itself while it is pending: its dates,
    // reference and failed-conversion flags, delete count, depth, CRC,
    // entity tag and URI caption, and its access rights with
    // `withSecurity` (otherwise `out`'s are left alone). False without a
    // document. Read from the document until its conversion begins
    // (KeepInformation), from the copy made then afterwards, so that a
    // query never reads a document its converter changes.
    bool PendingInformation(bool withSecurity, DocumentInformation& out) const;
    // Called by the converting thread before it touches the document.
    void KeepInformation();

private:
    std::u16string m_URICaption;
    std::uint32_t m_Depth = 0;
    bool m_Restricted = false;
    std::atomic<std::uint32_t> m_LostHosts{0};
    AttachmentBudgetPtr m_AttachmentBudget;
    std::uint32_t m_AttachmentLevel = 0;
    std::uint32_t m_OwnerAccount;
    mutable std::mutex m_InformationLock;
    std::unique_ptr<DocumentInformation> m_KeptInformation;
};

using AddCommandPtr = Vorsk::SmartPtr<AddCommand>;

} // namespace Tolvan
