// The mail-store crawler's message names, its use of its URI cache and its
// removal commands.

#include <Crawlers/MAPICrawler.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

namespace Tolvan {

std::u16string MAPICrawler::MessageName(const VorskMAPI::Message& message) const
{
    std::u16string subject;
    message.GetSubject(subject);
    return subject.empty() ? CatalogueText(CrawlersMessages::NO_SUBJECT, std::u16string()) : subject;
}

std::u16string MAPICrawler::MessageURI(const std::u16string& name)
{
    constexpr std::size_t LONGEST_STEP = 255;
    return name.substr(0, LONGEST_STEP);
}

std::u16string MAPICrawler::MakeMessageURI(const VorskMAPI::Message& message, const std::u16string& folderURI) const
{
    return folderURI + u"/" + MessageURI(MessageName(message));
}

void MAPICrawler::UpdateURICache(const SourceKey& key, const std::u16string& child, const std::u16string& parent)
{
    VorskThread::CriticalSectionLock cache(m_CacheLock);
    if (m_Cache->Update(key, child, parent))
        UpdateDiskSpaceUsed();
}

void MAPICrawler::GetCachedURI(const SourceKey& key, const std::u16string& identifier, std::u16string& result)
{
    VorskThread::CriticalSectionLock cache(m_CacheLock);
    m_Cache->GetCachedURI(key, identifier, result);
}

void MAPICrawler::DeleteURIs(const std::u16string& uri, const std::u16string& display, const SourceKey& key,
                             bool recursive, bool caseSensitive)
{
    const LogEntryPtr entry = LogMessage(CrawlersMessages::REMOVE_ALL_FROM, display.empty() ? uri : display,
                                         Vorsk::LogEntryCallInterface::NORMAL);
    m_Dispatcher->AddCommand(CommandPtr(new DeleteURICommand(key, uri, caseSensitive, recursive, entry)));
}

void MAPICrawler::RemoveDocument(const std::u16string& uri, const std::u16string& display, const SourceKey& key,
                                 bool caseSensitive)
{
    const LogEntryPtr entry = LogMessage(CrawlersMessages::REMOVE_DOCUMENT, display.empty() ? uri : display,
                                         Vorsk::LogEntryCallInterface::NORMAL);
    m_Dispatcher->AddCommand(CommandPtr(new RemoveDocumentCommand(key, uri, caseSensitive, entry)));
}

} // namespace Tolvan
