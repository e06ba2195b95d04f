// The mail-store crawler's log entries and the texts of mail-library errors.
// These members read nothing of the crawler but its log, take no lock and
// run on request and worker threads at once: the log sink takes concurrent
// entries.

#include <Crawlers/MAPICrawler.h>

#include <PlatformMAPI/MAPICodes.h>
#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskMessages.h>
#include <VorskCore/VorskLogEntry.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <cstdint>

namespace Tolvan {

namespace {

using MailLogSeverity = Vorsk::LogEntryCallInterface::EntrySeverities;

// The mail result codes with a text of their own, and that text's message.
struct KnownMailError {
    Platform::HRESULT code;
    std::int32_t messageId;
};

constexpr KnownMailError KNOWN_MAIL_ERRORS[] = {
    {Platform::MAPI_E_NETWORK_ERROR, CrawlersMessages::NETWORK_ERROR},
    {Platform::MAPI_E_NOT_FOUND, CrawlersMessages::NOT_FOUND},
    {Platform::MAPI_E_LOGON_FAILED, CrawlersMessages::MAPI_LOGON_FAILED},
    {Platform::MAPI_E_USER_CANCEL, CrawlersMessages::USER_CANCELLATION},
    {Platform::MAPI_E_FAILONEPROVIDER, CrawlersMessages::PROVIDER_FAILURE},
    {Platform::MAPI_E_CORRUPT_STORE, CrawlersMessages::CORRUPTED_STORE},
    {Platform::MAPI_E_NO_ACCESS, CrawlersMessages::ACCESS_DENIED},
};

} // namespace

std::u16string MAPICrawler::CatalogueText(std::int32_t messageId, const std::u16string& parameter)
{
    std::u16string text = Vorsk::VorskMessages::ReadMessage(CrawlersMessages::MODULE, messageId);
    static constexpr std::u16string_view PLACEHOLDER = u"%1";
    for (std::size_t at = text.find(PLACEHOLDER); at != std::u16string::npos;
         at = text.find(PLACEHOLDER, at + parameter.size())) {
        text.replace(at, PLACEHOLDER.size(), parameter);
    }
    return text;
}

void MAPICrawler::LogError(const std::u16string& text, MailLogSeverity severity) const
{
    m_Log->AddEntry(text, severity);
}

namespace {

// Builds the entry outside the log, then hands it over closed, so the log
// sees it whole: text, severity, address and collection.
void AddClosedEntry(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, const std::u16string& text,
                    const std::u16string& uri, const std::u16string& collection, MailLogSeverity severity)
{
    Vorsk::LogEntryCloser closer(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(
        new Vorsk::LogEntry(Vorsk::SmartPtr<Vorsk::LogCallInterface>(), text, Vorsk::LogEntryCallInterface::NORMAL)));
    const auto& entry = closer.Get();
    entry->SetProgress(0.0);
    entry->SetSeverity(severity);
    entry->SetField(LoggingFields::FIELD_CRAWLER_URI, uri);
    entry->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION, collection);
    entry->SetLog(log);
    closer.Release()->Close();
}

} // namespace

void MAPICrawler::LogError(const VorskMAPI::MAPIException& error, const std::u16string& context,
                           const std::u16string& uri, const std::u16string& collection, MailLogSeverity severity) const
{
    std::u16string text = context + error.What();
    if (!uri.empty())
        text += u": " + uri;
    AddClosedEntry(m_Log, text, uri, collection, severity);
}

void MAPICrawler::LogError(const VorskMAPI::MAPICOMException& error, const std::u16string& context,
                           const std::u16string& uri, const std::u16string& collection, MailLogSeverity severity) const
{
    // The catalogue texts carry the address themselves.
    std::u16string message;
    GetErrorMessage(error, uri, message);
    AddClosedEntry(m_Log, context + message, uri, collection, severity);
}

Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> MAPICrawler::LogMessage(std::int32_t messageId,
                                                                      const std::u16string& uri,
                                                                      MailLogSeverity severity) const
{
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(
        new Vorsk::LogEntry(m_Log, CatalogueText(messageId, uri), severity));
    entry->SetField(LoggingFields::FIELD_CRAWLER_URI, uri);
    return entry;
}

void MAPICrawler::GetErrorMessage(const VorskMAPI::MAPICOMException& error, const std::u16string& uri,
                                  std::u16string& text) const
{
    for (const KnownMailError& known : KNOWN_MAIL_ERRORS) {
        if (known.code == error.Error()) {
            // "Cannot log on to the MAPI session." names no address.
            text = known.messageId == CrawlersMessages::MAPI_LOGON_FAILED
                       ? Vorsk::VorskMessages::ReadMessage(CrawlersMessages::MODULE, known.messageId)
                       : CatalogueText(known.messageId, uri);
            return;
        }
    }
    text = error.What();
}

} // namespace Tolvan
