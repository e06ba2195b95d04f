// The mail-store crawler's messages and attachments into documents and
// commands. These members run on the worker thread of the refresh command
// that calls them, take no lock of their own and read only the settings the
// command owns; several commands run them at once for different folders.

#include <Crawlers/MAPICrawler.h>

#include "MAPIAttachedFile.h"

#include <Crawlers/MAPIAddress.h>

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <Platform/Utf8.h>
#include <Tolvan/DocumentInformation.h>
#include <Tolvan/ExtensionSettings.h>
#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskMessages.h>
#include <VorskBase/VorskString.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>
#include <VorskCOMHelper/VorskStreamBuffers.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskPath.h>
#include <VorskMAPI/VorskMAPIUtils.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace Tolvan {

namespace {

using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;

constexpr std::uint32_t TAG_SUBJECT_A = 0x0037001E;
constexpr std::uint32_t TAG_SUBJECT_W = 0x0037001F;
constexpr std::uint32_t TAG_MESSAGE_CLASS_A = 0x001A001E;
constexpr std::uint32_t TAG_MESSAGE_CLASS_W = 0x001A001F;
constexpr std::uint32_t TAG_SENDER_NAME_A = 0x0C1A001E;
constexpr std::uint32_t TAG_SENDER_NAME_W = 0x0C1A001F;
constexpr std::uint32_t TAG_SENDER_ADDRESS_A = 0x0C1F001E;
constexpr std::uint32_t TAG_SENDER_ADDRESS_W = 0x0C1F001F;

// The classes whose items show a date of their own.
constexpr char16_t CLASS_NOTE[] = u"ipm.note";
constexpr char16_t CLASS_APPOINTMENT[] = u"ipm.appointment";
constexpr char16_t CLASS_CONTACT[] = u"ipm.contact";
constexpr char16_t CLASS_ACTIVITY[] = u"ipm.activity";
constexpr char16_t CLASS_STICKY_NOTE[] = u"ipm.stickynote";
constexpr char16_t CLASS_TASK[] = u"ipm.task";

constexpr char16_t ATTACHMENT_SEPARATOR[] = u"?";
constexpr char16_t NAME_SEPARATOR[] = u" ";

// The buffer size of the file reads of path attachments.
constexpr std::uint32_t FILE_BUFFER_SIZE = 65536;

std::u16string SizeText(std::uint64_t value)
{
    return Platform::WidenUtf8(std::to_string(value));
}

void AddProgress(const MAPICrawler::LogEntryCloserPtr& entry, double weight)
{
    if (entry && entry->Get())
        entry->Get()->SetProgress(entry->Get()->GetProgress() + weight);
}

// An indexed item is indexed again when its file type's settings now ask
// for another kind of document: a full document that should be a
// reference, or a reference that should be full (unless it is one because
// its conversion failed and a failure still makes references).
bool ActionChanged(const DocumentInformation& information, const ExtensionSettings& settings)
{
    if (!information.GetIsReference())
        return settings.Action() == ExtensionSettings::Reference;
    return settings.Action() == ExtensionSettings::Retrieve &&
           (!information.GetConversionFailed() || settings.ActionOnError() == ExtensionSettings::IgnoreOnError);
}

// Copies `source` whole, compressed, into the document's data; the copy
// stops with BinaryStreamOperationStopped once `stop` is set. Gives the
// bytes copied.
std::uint32_t CopyCompressed(Vorsk::BinaryStreamBuf& source, Document& document,
                             MAPICrawler::CompressingBuffer& compressor, const std::atomic<bool>& stop)
{
    compressor.SetBuffer(&document.DocumentData());
    Vorsk::BinaryStreamInterruptableBuf watched(compressor, stop);
    const std::uint32_t copied = source.Copy(watched, std::numeric_limits<std::uint32_t>::max());
    compressor.EndRun();
    document.DocumentData().ClearEnd();
    return copied;
}

// The extension of a name: from its last "." to its end, lower-cased;
// empty without a ".".
std::u16string ExtensionOf(const std::u16string& name)
{
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos)
        return std::u16string();
    std::u16string extension = name.substr(dot);
    Vorsk::ToLowerInPlace(extension);
    return extension;
}

bool ByRecordKey(const MAPICrawler::AttachAttrPtr& a, const MAPICrawler::AttachAttrPtr& b)
{
    return a->Attachment->recordKey < b->Attachment->recordKey;
}

} // namespace

std::u16string MAPICrawler::MessageTitle(const VorskMAPI::Message& message)
{
    std::u16string title;
    VorskMAPI::MAPIUtils::GetStringProperty(message.Get().Get(), TAG_SUBJECT_A, TAG_SUBJECT_W, title);
    return title;
}

std::u16string MAPICrawler::MessageEnvelopeText(const VorskMAPI::Message& message, const std::u16string& subject)
{
    std::u16string text;
    const auto add = [&text](const std::u16string& piece) {
        if (piece.empty())
            return;
        text += piece;
        text += NAME_SEPARATOR;
    };
    add(subject);
    std::u16string piece;
    VorskMAPI::MAPIUtils::GetStringProperty(message.Get().Get(), TAG_SENDER_NAME_A, TAG_SENDER_NAME_W, piece);
    add(piece);
    std::u16string address;
    VorskMAPI::MAPIUtils::GetStringProperty(message.Get().Get(), TAG_SENDER_ADDRESS_A, TAG_SENDER_ADDRESS_W,
                                            address);
    // A sender without a display name shows its address as its name.
    if (address != piece)
        add(address);
    return text;
}

void MAPICrawler::PrepareLogEntry(const std::u16string& text, const std::u16string& uri,
                                  const std::u16string& collection, LogEntryCloserPtr& entry) const
{
    entry = std::make_shared<Vorsk::LogEntryCloser>(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(
        new Vorsk::LogEntry(Vorsk::SmartPtr<Vorsk::LogCallInterface>(), text, Vorsk::LogEntryCallInterface::NORMAL)));
    const auto& open = entry->Get();
    open->SetProgress(0.0);
    open->SetField(LoggingFields::FIELD_CRAWLER_OPERATION, LoggingFields::CRAWLER_OPERATION_INDEX);
    open->SetField(LoggingFields::FIELD_CRAWLER_URI, uri);
    open->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION, collection);
    open->SetLog(m_Log);
}

void MAPICrawler::IndexMessageAndAttachments(RefreshMessageSettings& m, RefreshSettings& r)
{
    const MAPIInformationSource& source = *r.Source;
    const SourceKey key = source.GetSourceKey();
    if (!source.IsURIAllowed(m.PrintableURI)) {
        if (m.IsIndexed) {
            RemoveDocument(m.URI, m.PrintableURI, key, source.CaseSensitive());
            r.CommandQueued = true;
        }
        return;
    }

    MessageDocumentSettings d;
    d.ModifiedDate = m.Message.GetLastModificationTime();
    if (source.IndexSecurity())
        d.OwnSecurity = GetMessageReaders(m.Message, d.Security);
    bool isNew = false;
    bool modified = false;
    bool actionChanged = false;
    if (!m.IsIndexed) {
        isNew = true;
    } else if (!r.ForceRefresh) {
        DocumentInformation information;
        m.IsIndexed =
            m_Dispatcher->GetDocumentInformation(key, m.URI, source.CaseSensitive(), d.OwnSecurity, information);
        if (!m.IsIndexed) {
            isNew = true;
        } else {
            modified = information.GetModifiedDate() < d.ModifiedDate;
            // The rights of a folder changed since the document was made
            // reach its document only when it is made again; a message's
            // own readers are compared with the document's.
            if (!modified && d.OwnSecurity)
                modified = !(information.GetSecurityAccess() == d.Security);
            else if (!modified && source.IndexSecurity())
                modified = information.GetRetrievedDate() < m.FolderModified;
            if (!modified) {
                ExtensionSettings mailItems;
                source.GetExchangeSettings(mailItems);
                actionChanged = ActionChanged(information, mailItems);
            }
        }
    }

    VorskMAPI::MAPIUtils::GetStringProperty(m.Message.Get().Get(), TAG_MESSAGE_CLASS_A, TAG_MESSAGE_CLASS_W,
                                            d.MessageClass);
    Vorsk::ToLowerInPlace(d.MessageClass);
    try {
        if (d.MessageClass == CLASS_APPOINTMENT)
            d.ItemDate = m.Message.GetAppointmentStartDate();
        else if (d.MessageClass == CLASS_ACTIVITY)
            d.ItemDate = m.Message.GetActivityStartDate();
        else if (d.MessageClass == CLASS_TASK)
            d.ItemDate = m.Message.GetTaskDueDate();
        else if (d.MessageClass == CLASS_CONTACT || d.MessageClass == CLASS_STICKY_NOTE)
            d.ItemDate = d.ModifiedDate;
        else
            d.ItemDate = m.Message.GetDeliveryTime();
    } catch (const VorskMAPI::MAPICOMException&) {
        d.ItemDate = Vorsk::DateTime::minimum;
    }
    if (d.ItemDate == Vorsk::DateTime::minimum)
        d.ItemDate = d.ModifiedDate;

    GetMessageAttachments(m.Message, m.PrintableURI, m.URI, d.Attachments);
    try {
        HandOverMessage(isNew || r.ForceRefresh || modified || actionChanged, modified, d, m, r);
    } catch (const Vorsk::BinaryStreamOperationStopped&) {
        // Stopped in the middle of a copy: the message is abandoned, and what
        // it had gathered is not handed over; removals queued stay.
    }
}

void MAPICrawler::HandOverMessage(bool make, bool modified, MessageDocumentSettings& d, RefreshMessageSettings& m,
                                  RefreshSettings& r)
{
    const MAPIInformationSource& source = *r.Source;
    const std::atomic<bool>& stop = *r.Stop;
    DocumentsToAdd documents;
    DocumentPtr document;
    LogEntryCloserPtr entry;
    if (make) {
        MakeDocFromMessage(document, entry, d, m, r);
        documents.push_back({document, entry, 0});
    } else if (source.Verbose()) {
        LogEntryCloserPtr unchanged;
        PrepareLogEntry(CatalogueText(CrawlersMessages::UNCHANGED, m.PrintableURI), m.PrintableURI,
                        source.LinkedCollectionName(), unchanged);
        unchanged->Get()->SetField(LoggingFields::FIELD_CRAWLER_STATUS,
                                   LoggingFields::CRAWLER_STATUS_DOCUMENT_NOT_CHANGED);
        unchanged->Release()->Close();
    }

    // A message without attachments leaves the index's addresses below it
    // alone: no pass over them is made.
    if (!d.Attachments.empty() && !stop) {
        if (document) {
            const double weight = 1.0 / (static_cast<double>(d.Attachments.size()) + 1.0);
            for (const AttachAttrPtr& attachment : d.Attachments) {
                attachment->ParentDocument = document;
                attachment->ParentLogEntry = entry;
                attachment->Weight = weight;
            }
        } else {
            // The message stays: its attachments not indexed are handed over
            // one by one, and share the budget the message had when it was
            // made, those that stay indexed counted in it.
            m.AttachmentBudget = m_Dispatcher->NewAttachmentBudget();
        }
        IndexAttachments(r.ForceRefresh || modified, documents, d, m, r);
        d.Attachments.clear();
    }

    for (DocumentToAdd& toAdd : documents) {
        if (stop)
            break;
        const DocumentPtr& made = toAdd.Made;
        const LogEntryPtr handedOver = toAdd.Entry->Release();
        const AddCommandPtr command(new AddCommand(made->GetSourceKey(), made->URI(), source.CaseSensitive(), made,
                                                   made->URICaption(), made->Depth(), handedOver));
        if (toAdd.Level != 0 && m.AttachmentBudget)
            command->SetAttachmentBudget(m.AttachmentBudget, toAdd.Level);
        m_Dispatcher->AddCommand(CommandPtr(command));
        r.CommandQueued = true;
    }
}

void MAPICrawler::MakeDocFromMessage(DocumentPtr& document, LogEntryCloserPtr& entry,
                                     const MessageDocumentSettings& d, const RefreshMessageSettings& m,
                                     RefreshSettings& r)
{
    PrepareLogEntry(Vorsk::VorskMessages::ReadMessage(CrawlersMessages::MODULE, CrawlersMessages::CRAWLING),
                    m.PrintableURI, r.Source->LinkedCollectionName(), entry);
    document = PrepareDocument(m.Message, m.PrintableURI, m.URI, d, r);
    entry->Get()->SetField(LoggingFields::FIELD_CRAWLER_SIZE, SizeText(document->OriginalSize()));
    entry->Get()->SetProgress(1.0 / (static_cast<double>(d.Attachments.size()) + 1.0));
}

DocumentPtr MAPICrawler::PrepareDocument(const VorskMAPI::Message& message, const std::u16string& printableURI,
                                         const std::u16string& uri, const MessageDocumentSettings& d,
                                         RefreshSettings& r)
{
    const MAPIInformationSource& source = *r.Source;
    const std::u16string subject = MessageTitle(message);
    DocumentPtr document(new Document(uri, subject, d.ModifiedDate, true));
    ExtensionSettings mailItems;
    source.GetExchangeSettings(mailItems);
    std::uint32_t size = 0;
    if (mailItems.Action() == ExtensionSettings::Retrieve) {
        const std::unique_ptr<VorskCOM::IStreamBuffer> body(r.UseRTFBody ? message.RTFBody() : message.TextBody());
        if (body)
            size = CopyCompressed(*body, *document, *r.Compressor, *r.Stop);
    }
    source.SetupDocument(*document, std::u16string());
    document->OriginalSize(size);
    document->PrintableURI(printableURI);
    document->IndexModifiedDate(d.ItemDate);
    document->SetExtensionSettings(mailItems);
    document->DocumentSecurity(d.OwnSecurity ? d.Security : r.Security);
    document->IsReference(mailItems.Action() == ExtensionSettings::Reference);
    if (d.MessageClass == CLASS_NOTE)
        document->GenerateContextualExcerpt(false);
    if (!d.Attachments.empty()) {
        document->ContainsAttachment(true);
        std::u16string names;
        for (const AttachAttrPtr& attachment : d.Attachments) {
            const VorskMAPI::Message::AttachmentType type = attachment->Attachment->type;
            if (type == VorskMAPI::Message::AttachmentByValue || type == VorskMAPI::Message::AttachmentByReference ||
                type == VorskMAPI::Message::AttachmentEmbedded)
                names += attachment->Attachment->name + NAME_SEPARATOR;
        }
        if (!names.empty()) {
            CustomField field(CustomField::SYSINTERNAL_EMAIL_WITH_ATTACHMENTS, names);
            field.SetState(CustomField::STATE_MERGE_WITH_LEXICON);
            document->AddCustomField(field);
        }
    }
    SetDocumentCustomFields(message, r.CustomFieldTags, r.CustomFieldNames, *document);
    // The subject is the document's title, which ranks the words of the
    // text it holds but adds none: the envelope's words are the text's too,
    // so that a word of the subject, or the sender's name or address, finds
    // the message.
    if (const std::u16string envelope = MessageEnvelopeText(message, subject); !envelope.empty()) {
        CustomField field(ENVELOPE_FIELD, ENVELOPE_FIELD, envelope);
        field.SetState(CustomField::STATE_MERGE_WITH_LEXICON);
        document->AddCustomField(field);
    }
    return document;
}

void MAPICrawler::GetMessageAttachments(const VorskMAPI::Message& message, const std::u16string& printableURI,
                                        const std::u16string& uri, AttachAttrVector& attachments) const
{
    VorskMAPI::Message::AttachAttrVector listed;
    message.GetAttachments(listed);
    attachments.reserve(attachments.size() + listed.size());
    for (const auto& attachment : listed) {
        if (attachment->type == VorskMAPI::Message::AttachmentEmbedded) {
            bool hidden = false;
            attachment->name = MessageName(message.OpenMessageAttachment(attachment->number, hidden));
        }
        attachments.push_back(std::make_shared<AttachAttr>(attachment, message, printableURI, uri));
    }
    std::stable_sort(attachments.begin(), attachments.end(), ByRecordKey);
}

void MAPICrawler::IndexAttachments(bool forceRefresh, DocumentsToAdd& documents, const MessageDocumentSettings& d,
                                   RefreshMessageSettings& m, RefreshSettings& r)
{
    const MAPIInformationSource& source = *r.Source;
    const std::atomic<bool>& stop = *r.Stop;
    const SourceKey key = source.GetSourceKey();
    const bool caseSensitive = source.CaseSensitive();
    const auto remove = [&](const std::u16string& uri, const std::u16string& display) {
        RemoveDocument(uri, display, key, caseSensitive);
        r.CommandQueued = true;
    };

    // The top of the stack is its back: the first attachment is handled first.
    AttachAttrVector pending(d.Attachments.rbegin(), d.Attachments.rend());
    MAPIIndexedURIList& indexed = m.IndexedAttachments;
    auto cursor = indexed.First(stop);
    while (!pending.empty() && !stop) {
        const AttachAttrPtr attachment = pending.back();
        pending.pop_back();
        RefreshAttachmentSettings s;
        s.Attachment = attachment;
        s.PrintableURI =
            attachment->ParentPrintableURI + ATTACHMENT_SEPARATOR + MessageURI(attachment->Attachment->name);
        s.URI = attachment->ParentURI + ATTACHMENT_SEPARATOR +
                MAPIAddress::AttachmentStep(attachment->Attachment->recordKey);

        // Indexed attachments that the message no longer has.
        while (!indexed.IsEnd(cursor) && !stop && *cursor < s.URI) {
            remove(*cursor, *cursor);
            indexed.Next(cursor, stop);
        }
        const bool isIndexed = !indexed.IsEnd(cursor) && *cursor == s.URI;
        if (stop)
            continue;
        if (!source.IsURIAllowed(s.PrintableURI)) {
            if (isIndexed) {
                remove(*cursor, s.PrintableURI);
                indexed.Next(cursor, stop);
            }
            continue;
        }
        s.IsIndexed = isIndexed;
        s.ForceRefresh = forceRefresh;
        // Handed over as a document of its own, within the message's budget.
        const bool budgeted = m.AttachmentBudget && !attachment->ParentDocument;
        if (budgeted && m.AttachmentBudgetSpent && !isIndexed) {
            // Left out by a bound, as it was when the message was made.
            AddProgress(attachment->ParentLogEntry, attachment->Weight);
            continue;
        }

        DocumentPtr document;
        LogEntryCloserPtr entry;
        bool removeIt = false;
        bool advance = false;
        switch (attachment->Attachment->type) {
        case VorskMAPI::Message::AttachmentByValue:
        case VorskMAPI::Message::AttachmentByReference:
            removeIt = MakeDocFromAttachment(document, entry, d, s, r);
            advance = isIndexed;
            break;
        case VorskMAPI::Message::AttachmentEmbedded:
            removeIt = MakeDocFromMessageAttachment(pending, document, entry, d, s, r);
            // Past the attached message before its own attachments, just
            // stacked, are handled.
            if (!removeIt && isIndexed)
                indexed.Next(cursor, stop);
            advance = isIndexed && removeIt;
            break;
        default:
            removeIt = advance = isIndexed;
            break;
        }
        if (budgeted && !removeIt) {
            // What stays indexed counts as the spool counted it; what is made
            // is taken as the spool takes an attachment, and the first one
            // past a bound ends the message's attachments.
            const std::uint64_t bytes =
                document ? std::max<std::uint64_t>(document->OriginalSize(), document->DocumentData().Size()) : 0;
            if ((document || isIndexed) &&
                m.AttachmentBudget->Take(attachment->Level, bytes) != ZorvoConvertersNS::AttachmentAllowance::NO_BOUND &&
                document) {
                m.AttachmentBudgetSpent = true;
                document = DocumentPtr();
                if (entry) {
                    entry->Get()->SetProgress(1.0);
                    entry->Get()->Cancel();
                    entry.reset();
                }
            }
        }
        if (document) {
            if (attachment->ParentDocument) {
                Vorsk::BinaryStream parent(attachment->ParentDocument->AttachmentBuffer());
                parent << *document;
            } else {
                documents.push_back({document, entry, attachment->Level});
            }
        }
        if (removeIt)
            remove(s.URI, s.PrintableURI);
        if (advance)
            indexed.Next(cursor, stop);
    }
    while (!indexed.IsEnd(cursor) && !stop) {
        remove(*cursor, *cursor);
        indexed.Next(cursor, stop);
    }
}

bool MAPICrawler::MakeDocFromAttachment(DocumentPtr& document, LogEntryCloserPtr& entry,
                                        const MessageDocumentSettings& d, RefreshAttachmentSettings& s,
                                        RefreshSettings& r)
{
    const MAPIInformationSource& source = *r.Source;
    const AttachAttr& attachment = *s.Attachment;
    const bool byPath = attachment.Attachment->type == VorskMAPI::Message::AttachmentByReference;
    std::u16string name = attachment.Attachment->name;
    if (byPath)
        attachment.ParentMessage.OpenPathAttachment(attachment.Attachment->number, name);
    ExtensionSettings settings;
    source.GetExtensionSettings(ExtensionOf(name), settings);
    if (settings.Action() == ExtensionSettings::Ignore) {
        AddProgress(attachment.ParentLogEntry, attachment.Weight);
        return s.IsIndexed;
    }

    bool make = !s.IsIndexed || s.ForceRefresh;
    if (!make) {
        DocumentInformation information;
        s.IsIndexed =
            m_Dispatcher->GetDocumentInformation(source.GetSourceKey(), s.URI, source.CaseSensitive(), false, information);
        make = !s.IsIndexed || ActionChanged(information, settings);
    }
    if (!make)
        return false;
    if (byPath)
        return MakeDocFromPathAttachment(name, settings, document, entry, d, s, r);
    MakeDocFromBinaryAttachment(settings, document, entry, d, s, r);
    return false;
}

void MAPICrawler::FinishAttachmentDocument(Document& document, const std::u16string& name, std::uint32_t size,
                                           const ExtensionSettings& settings, const LogEntryCloserPtr& entry,
                                           const MessageDocumentSettings& d, const RefreshAttachmentSettings& s,
                                           const RefreshSettings& r) const
{
    r.Source->SetupDocument(document, name);
    document.OriginalSize(size);
    document.PrintableURI(s.PrintableURI);
    document.IsAttachment(true);
    document.IndexModifiedDate(d.ItemDate);
    document.SetExtensionSettings(settings);
    document.DocumentSecurity(d.OwnSecurity ? d.Security : r.Security);
    document.IsReference(settings.Action() == ExtensionSettings::Reference);
    if (entry) {
        entry->Get()->SetField(LoggingFields::FIELD_CRAWLER_SIZE, SizeText(size));
        entry->Get()->SetProgress(1.0);
    } else {
        AddProgress(s.Attachment->ParentLogEntry, s.Attachment->Weight);
    }
}

void MAPICrawler::MakeDocFromBinaryAttachment(const ExtensionSettings& settings, DocumentPtr& document,
                                              LogEntryCloserPtr& entry, const MessageDocumentSettings& d,
                                              const RefreshAttachmentSettings& s, RefreshSettings& r)
{
    const MAPIInformationSource& source = *r.Source;
    const AttachAttr& attachment = *s.Attachment;
    if (!attachment.ParentLogEntry)
        PrepareLogEntry(Vorsk::VorskMessages::ReadMessage(CrawlersMessages::MODULE, CrawlersMessages::CRAWLING),
                        s.PrintableURI, source.LinkedCollectionName(), entry);
    DocumentPtr made(new Document(s.URI, std::u16string(), d.ModifiedDate, true));
    std::uint32_t size = 0;
    try {
        const std::unique_ptr<VorskCOM::IStreamBuffer> data(
            attachment.ParentMessage.OpenBinaryAttachment(attachment.Attachment->number));
        if (settings.Action() == ExtensionSettings::Retrieve)
            CopyCompressed(*data, *made, *r.Compressor, *r.Stop);
        size = data->Size();
    } catch (const VorskMAPI::MAPICOMException&) {
        throw;
    } catch (const VorskCOM::Exception& error) {
        // The attachment's stream failed: a failure of the mail store.
        throw VorskMAPI::MAPICOMException(error.Error());
    }
    FinishAttachmentDocument(*made, attachment.Attachment->name, size, settings, entry, d, s, r);
    document = made;
}

bool MAPICrawler::MakeDocFromPathAttachment(const std::u16string& path, const ExtensionSettings& settings,
                                            DocumentPtr& document, LogEntryCloserPtr& entry,
                                            const MessageDocumentSettings& d, const RefreshAttachmentSettings& s,
                                            RefreshSettings& r)
{
    const MAPIInformationSource& source = *r.Source;
    const AttachAttr& attachment = *s.Attachment;
    try {
        if (!attachment.ParentLogEntry)
            PrepareLogEntry(Vorsk::VorskMessages::ReadMessage(CrawlersMessages::MODULE, CrawlersMessages::CRAWLING),
                            s.PrintableURI, source.LinkedCollectionName(), entry);
        DocumentPtr made(new Document(s.URI, std::u16string(), d.ModifiedDate, true));
        // The service reads as root: only a regular file that the mailbox's
        // owner may read is opened, so a message cannot have any file of
        // the machine indexed, nor block the walk on a FIFO.
        const MAPIAttachedFile attached(Platform::NarrowToUtf8(path), r.MailboxOwner);
        VorskFile::CFileT<unsigned int> file(attached.OpenPath(), VorskFile::CFileBase::SEQUENTIAL);
        file.Open(VorskFile::CFileBase::MODE_READ);
        const std::uint32_t size = file.Size();
        if (settings.Action() == ExtensionSettings::Retrieve) {
            VorskFile::ICFileBufferT<unsigned int> input(&file, FILE_BUFFER_SIZE);
            CopyCompressed(input, *made, *r.Compressor, *r.Stop);
        }
        FinishAttachmentDocument(*made, VorskFile::PathT<char16_t>(path).FileName(), size, settings, entry, d, s,
                                 r);
        document = made;
        return false;
    } catch (const Vorsk::BinaryStreamOperationStopped&) {
        throw;
    } catch (const Vorsk::Exception&) {
        document = DocumentPtr();
        if (entry) {
            entry->Get()->SetProgress(1.0);
            entry->Get()->Cancel();
            entry.reset();
        } else {
            AddProgress(attachment.ParentLogEntry, attachment.Weight);
        }
        return s.IsIndexed;
    }
}

bool MAPICrawler::MakeDocFromMessageAttachment(AttachAttrVector& pending, DocumentPtr& document,
                                               LogEntryCloserPtr& entry, const MessageDocumentSettings& d,
                                               RefreshAttachmentSettings& s, RefreshSettings& r)
{
    const AttachAttr& attachment = *s.Attachment;
    bool hidden = false;
    const VorskMAPI::Message attached =
        attachment.ParentMessage.OpenMessageAttachment(attachment.Attachment->number, hidden);
    if (hidden)
        return s.IsIndexed;
    const bool make = !s.IsIndexed || s.ForceRefresh;
    AttachAttrVector own;
    GetMessageAttachments(attached, s.PrintableURI, s.URI, own);
    const bool ownEntry = !attachment.ParentLogEntry;
    const double parentWeight = ownEntry ? 1.0 : attachment.Weight;
    const double weight = parentWeight / (static_cast<double>(own.size()) + 1.0);
    if (make) {
        if (ownEntry)
            PrepareLogEntry(Vorsk::VorskMessages::ReadMessage(CrawlersMessages::MODULE, CrawlersMessages::CRAWLING),
                            s.PrintableURI, r.Source->LinkedCollectionName(), entry);
        document = PrepareDocument(attached, s.PrintableURI, s.URI, d, r);
        document->IsAttachment(true);
        if (entry) {
            entry->Get()->SetField(LoggingFields::FIELD_CRAWLER_SIZE, SizeText(document->OriginalSize()));
            entry->Get()->SetProgress(weight);
        } else {
            AddProgress(attachment.ParentLogEntry, weight);
        }
    }
    // Attachments of attached messages go into the same parent document as
    // the attached message itself.
    for (auto nested = own.rbegin(); nested != own.rend(); ++nested) {
        (*nested)->Weight = weight;
        (*nested)->Level = attachment.Level + 1;
        (*nested)->ParentDocument = ownEntry ? document : attachment.ParentDocument;
        (*nested)->ParentLogEntry = ownEntry ? entry : attachment.ParentLogEntry;
        pending.push_back(*nested);
    }
    return false;
}

} // namespace Tolvan
