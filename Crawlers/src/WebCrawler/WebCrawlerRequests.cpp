// Requests the crawlers engine makes of the web crawler for single
// addresses: indexing a document whose content the caller holds (nothing
// is downloaded), and deleting one address from the tables and the index.

#include <Crawlers/WebCrawler.h>

#include "WebCrawlerText.h"

#include <Crawlers/WebDBAlias.h>
#include <Crawlers/WebDBNotIndexed.h>
#include <Crawlers/WebDBToDownloadURIs.h>
#include <Crawlers/WebURIFunctions.h>

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <Tolvan/DocumentInformation.h>
#include <Tolvan/LoggingFields.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskEncoding/VorskCRC.h>
#include <VorskNetworkHelper/VorskURI.h>

namespace Tolvan {

namespace {

constexpr std::uint32_t DECOMPRESSION_BUFFER = 65536;

// Closes the entry held by the closer.
void CloseHeld(Vorsk::LogEntryCloser& closer)
{
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry = closer.Release();
    if (!entry.IsNull() && !entry->IsClosed())
        entry->Close();
}

} // namespace

void WebCrawler::AddDocument(const Vorsk::SmartPtr<Document>& handedIn, const std::string& contentType, bool,
                             bool forceAdd, bool commit)
{
    const SourceKey key = handedIn->GetSourceKey();
    const ISInfoReadLockerPtr found = FindSource(key);
    ISInfoReadLocker& holder = *found;
    const WebCrawlerInformationSourcePtr source = holder->source;
    const std::u16string& uri = handedIn->URI();

    // The entry is cancelled, not written, if an error leaves early.
    Vorsk::LogEntryCloser closer(
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry(
            Vorsk::SmartPtr<Vorsk::LogCallInterface>(), WebText::Catalogue(CrawlersMessages::ADDING_DOCUMENT),
            Vorsk::LogEntryCallInterface::NORMAL)),
        true);
    closer.Get()->SetField(LoggingFields::FIELD_CRAWLER_OPERATION, LoggingFields::CRAWLER_OPERATION_INDEX);
    closer.Get()->SetField(LoggingFields::FIELD_CRAWLER_URI, uri);
    closer.Get()->SetLog(m_Log);
    closer.Get()->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION, source->LinkedCollectionName());
    const auto filtered = [&] {
        closer.Get()->SetComment(WebText::With(CrawlersMessages::DOCUMENT_FILTERED, source->Name(), uri));
        closer.Get()->SetSeverity(Vorsk::LogEntryCallInterface::NORMAL);
        CloseHeld(closer);
    };

    if (source->CrawlingDepth() != 0 && handedIn->Depth() > source->CrawlingDepth()) {
        filtered();
        return;
    }
    const std::u16string keyURI = KeyForm(*source, uri);
    if (!URIHasServerName(keyURI) || !source->IsSupported(keyURI)) {
        filtered();
        throw URINotSupportedBySourceException();
    }

    std::uint32_t origin = WebDocument::ORIGIN_NEW;
    bool changed = true;
    {
        VorskThread::CriticalSectionLock lock(m_AliasLock);
        WebDBAlias::AliasIterator record;
        if (m_AliasDB->Find(key, uri, record)) {
            if (forceAdd) {
                m_AliasDB->Erase(key, uri);
            } else {
                origin = WebDocument::ORIGIN_ALIAS_TABLE;
                changed = record->second.ModifiedDate != handedIn->ModifiedDate();
            }
        }
    }
    if (origin == WebDocument::ORIGIN_NEW) {
        VorskThread::CriticalSectionLock lock(m_NotIndexedLock);
        if (m_NotIndexedDB->Find(key, uri)) {
            if (forceAdd)
                m_NotIndexedDB->Erase(key, uri);
            else
                origin = WebDocument::ORIGIN_NOT_INDEXED_TABLE;
        }
    }
    if (origin == WebDocument::ORIGIN_NEW) {
        DocumentInformation information;
        if (m_CommandDispatcher->GetDocumentInformation(key, uri, source->CaseSensitive(), false, information)) {
            if (forceAdd) {
                RemoveFromIndex(key, uri, source->CaseSensitive(), uri);
            } else {
                origin = WebDocument::ORIGIN_INDEX;
                changed = information.GetModifiedDate() != handedIn->ModifiedDate();
            }
        }
    }

    if (!changed) {
        if (source->Verbose()) {
            closer.Get()->SetComment(WebText::With(CrawlersMessages::UNCHANGED, uri));
            closer.Get()->SetField(LoggingFields::FIELD_CRAWLER_STATUS,
                                   LoggingFields::CRAWLER_STATUS_DOCUMENT_NOT_CHANGED);
        }
        CloseHeld(closer);
        return;
    }

    const WebDocumentPtr document(new WebDocument(uri, handedIn->ModifiedDate(), holder.Get(),
                                                  WebDocument::REFRESH_MODE_CRAWLED, origin, handedIn->Depth()));
    document->ContentType(contentType);
    document->OriginalSize(handedIn->OriginalSize());
    if (ApplyExtensionSettings(document, holder) == EXTENSION_IGNORE) {
        closer.Get()->SetComment(WebText::With(CrawlersMessages::UNSUPPORTED_DOCUMENT_TYPE, uri));
        closer.Get()->SetField(LoggingFields::FIELD_CRAWLER_STATUS,
                               LoggingFields::CRAWLER_STATUS_DOCUMENT_UNSUPPORTED_TYPE);
        closer.Get()->SetSeverity(Vorsk::LogEntryCallInterface::WARNING);
        CloseHeld(closer);
        return;
    }
    Vorsk::BinaryStreamBuf& content = handedIn->DocumentData();
    content.SeekG(0);
    content.Copy(document->DocumentData(), content.Size());
    content.SeekG(0);
    if (content.Size() == 0) {
        document->CRC(VorskEncoding::CRC::START);
    } else {
        // The checksum of the uncompressed bytes, as a download computes it.
        VorskCompression::ZLib decompressor(1, 8, 15);
        VorskCompression::ICompressedBuffer plain(&content, &decompressor, DECOMPRESSION_BUFFER);
        document->CRC(VorskEncoding::CRC::ComputeCRC(plain));
        content.SeekG(0);
    }
    SetupTolvanDocument(source, *document);
    holder.Clear();
    m_CommandDispatcher->AddCommand(CommandPtr(new AddCommand(key, document->URI(), document->CaseSensitive(),
                                                              Vorsk::SmartPtr<Document>(document.Get()),
                                                              document->URICaption(), document->Depth(),
                                                              closer.Release())));
    if (commit)
        m_CommandDispatcher->CommitCurrentTransaction();
}

bool WebCrawler::DeleteURI(const SourceKey& key, const std::u16string& requested, bool, bool commit)
{
    const std::u16string uri = VorskNetwork::URI(requested, false, true).GetUnescapedURI();
    bool result = false;
    {
        VorskThread::CriticalSectionLock lock(m_AliasLock);
        if (m_AliasDB->Find(key, uri)) {
            m_AliasDB->Erase(key, uri);
            result = true;
        }
    }
    if (!result) {
        VorskThread::CriticalSectionLock lock(m_NotIndexedLock);
        if (m_NotIndexedDB->Find(key, uri)) {
            m_NotIndexedDB->Erase(key, uri);
            result = true;
        }
    }
    if (!result) {
        const ISInfoReadLockerPtr holder = FindSource(key);
        const WebCrawlerInformationSource& source = *(*holder)->source;
        if (m_CommandDispatcher->DocumentIsIndexed(key, uri, source.CaseSensitive())) {
            m_CommandDispatcher->AddCommand(
                CommandPtr(new RemoveDocumentCommand(key, uri, source.CaseSensitive(), LogEntryPtr())));
            result = true;
        } else if (!source.IsURIAllowedNoCaseValidation(KeyForm(source, uri))) {
            throw URINotSupportedBySourceException();
        }
    }
    {
        VorskThread::CriticalSectionLock lock(m_ToDownloadLock);
        m_ToDownloadDB->Erase(key, uri);
    }
    if (result && commit)
        m_CommandDispatcher->CommitCurrentTransaction();
    return result;
}

} // namespace Tolvan
