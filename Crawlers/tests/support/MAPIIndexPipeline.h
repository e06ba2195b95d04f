#pragma once
// The mail-store crawler over the whole indexing path the server runs: a
// Maildir tree served by the Maildir provider, crawled by a refresh command
// of the crawler, handed to the real command dispatcher, converted by the
// conversion step in the conversion module and applied to the keyword
// index engine of one folder, then searched as everyone would search it.
// Shared by the crawler's end-to-end tests and bench/MailCrawlBench.
//
// Everything lives in one folder: the Maildir tree is the caller's; the
// index, the crawler's cache and the source-information database go to
// "index/", "crawler/" and "sources/" below `work`. The profile file is
// written there too and named by KYTO_MAPI_PROFILES for the process.

#include "SettledRun.h"

#include <CommandDispatcher/CommandDispatcher.h>
#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/CommandSpooler.h>
#include <CommandDispatcher/IndexerManager.h>
#include <Crawlers/MAPICrawler.h>
#include <Crawlers/MAPIInformationSource.h>
#include <Crawlers/MAPIRefreshCommand.h>
#include <CrawlersEngine/SourceInfoDB.h>
#include <FileDocuments/ConversionSetup.h>
#include <FileDocuments/IndexFolder.h>
#include <Tolvan/ExtensionMapping.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogToVoid.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace Tolvan::MAPITesting {

class MailIndexPipeline {
public:
    // Physical index 1, collection 1, source 1.
    static constexpr SourceKey KEY{1, 1, 1};
    static constexpr char16_t PROFILE[] = u"Indexed";
    static constexpr char16_t STORE[] = u"Indexed mail";

    // Starts the engine, the dispatcher with `converters` converting
    // threads (0: one per processor), and the crawler with one source over
    // the whole store of the Maildir tree at `maildir`.
    MailIndexPipeline(const std::filesystem::path& work, const std::filesystem::path& maildir,
                      std::uint32_t converters = 0)
        : m_Work(work)
    {
        std::filesystem::create_directories(work / "index");
        std::filesystem::create_directories(work / "sources");
        std::ofstream(work / "profiles.conf") << "[Indexed]\ndefault = yes\nstore = Indexed mail | " << maildir.string()
                                              << "\n";
        ::setenv("KYTO_MAPI_PROFILES", (work / "profiles.conf").c_str(), 1);
        if (converters == 0)
            converters = std::clamp<std::uint32_t>(std::thread::hardware_concurrency(), 1, 16);
        m_Conversion = std::make_unique<FileDocuments::ConversionSetup>();
        m_Container = FileDocuments::OpenIndexFolder(work / "index", KEY, 1, VorskLanguage::Language::NO_STEMMING,
                                                     false, m_Log);
        m_Dispatcher = std::make_unique<CommandDispatcher>(m_Conversion->Folder(), m_Container,
                                                           FileDocuments::ConversionSetup::Config(KEY),
                                                           Vorsk::SmartPtr<Vorsk::LogCallInterface>(), m_Log,
                                                           4 * converters);
        m_Dispatcher->AddConverter(1, u"localhost", "", converters, VorskThread::ThreadPriority::NORMAL);
        m_Conversion->ConvertersMade();
        m_Dispatcher->StartIndexing();

        m_Database = std::make_unique<SourceInfoDB>((work / "sources").string() + "/");
        Vorsk::ByteStreamBuf settings;
        {
            Vorsk::BinaryStream stream(settings);
            stream << std::u16string(PROFILE) << (work / "crawler").string() + "/" << std::uint32_t{0}
                   << std::uint32_t{1};
        }
        Vorsk::BinaryStream stream(settings);
        m_Crawler = MAPICrawlerPtr(new MAPICrawler(m_Dispatcher.get(), stream, m_Log, m_Log, 500));
        m_Source = MAPIInformationSourcePtr(new MAPIInformationSource(
            KEY.GetSourceID(), u"Mail", {StoreAddress()}, KEY.GetCollectionID(), KEY.GetPhysicalIndexID(), u"Mails",
            true, false, true, false, false, true, false, true, VorskLanguage::Language::NO_STEMMING,
            PRIORITY_NORMAL, 0, false));
        m_Source->AddAddressPattern(u"mapi://*", WILDCARD_PATTERN, true);
        const ExtensionMappingPtr mapping(new ExtensionMapping());
        mapping->ExchangeSettings(ExtensionSettingsPtr(
            new ExtensionSettings(ExtensionSettings::Retrieve, ExtensionSettings::ReferenceOnError, true,
                                  ZorvoConvertersNS::CONVERTER_TYPE_NONE, false, VorskCOM::ScriptFile())));
        m_Source->SetExtensionMapping(ExtensionMappingConstPtr(mapping));
        m_Source->SetSourceInfo(m_Database->CreateSourceInfo(m_Source->GetSourceKey()));
        m_Crawler->AddSource(InformationSourcePtr(m_Source));
    }

    ~MailIndexPipeline()
    {
        m_Crawler->Shutdown();
        m_Crawler = MAPICrawlerPtr();
        m_Dispatcher->StopIndexing();
        m_Dispatcher.reset();
        m_Conversion.reset();
        if (m_Container->IsStarted())
            m_Container->Stop(false);
    }

    MailIndexPipeline(const MailIndexPipeline&) = delete;
    MailIndexPipeline& operator=(const MailIndexPipeline&) = delete;

    static std::u16string StoreAddress() { return std::u16string(u"mapi://") + STORE; }

    // One refresh of the whole store, run on the calling thread to its end:
    // every document it hands over is in the dispatcher's queue after it.
    void Refresh(bool force = false)
    {
        const auto record = m_Crawler->AddRefreshInfo(*m_Source, RefreshInfo::REFRESH_SOURCE);
        m_Crawler->AddRefreshInfoCustomData(record, StoreAddress(), u"", true, force);
        const MAPIRefreshCommandPtr command(new MAPIRefreshCommand(
            RefreshCommand::SOURCE_REFRESH, *m_Source, StoreAddress(), 1, 500, {}, true, force, true, m_Crawler.Get(),
            record, MAPIRefreshCommand::RECORD_INTERVAL));
        Testing::RunSettled(*command);
    }

    // Waits until the dispatcher has converted and applied every command
    // handed to it, then commits the index: everything is searchable.
    void Settle()
    {
        CommandDispatcherCore& core = m_Dispatcher->GetCore();
        while (core.GetSpooler().PendingCount() != 0) {
            m_Conversion->CheckRunning();
            if (!core.GetIndexerManager().IsIndexing())
                throw std::runtime_error("indexing stopped");
            // A count polled: the converting threads keep the processors.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_Container->Flush();
    }

    FileDocuments::QueryAnswer Query(const std::u16string& text, std::uint32_t count = 10) const
    {
        FileDocuments::QueryRequest request;
        request.Text = text;
        request.Count = count;
        return FileDocuments::QueryIndexFolder(*m_Container, KEY, request);
    }

    std::uint32_t DocumentCount() const { return m_Container->GetNumberOfDocumentsInIndex(); }

    MAPICrawler& Crawler() { return *m_Crawler; }
    CommandDispatcher& Dispatcher() { return *m_Dispatcher; }

private:
    std::filesystem::path m_Work;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log{new Vorsk::LogToVoid()};
    std::unique_ptr<FileDocuments::ConversionSetup> m_Conversion;
    Vorsk::SmartPtr<KeywordIndexEngineContainer> m_Container;
    std::unique_ptr<CommandDispatcher> m_Dispatcher;
    std::unique_ptr<SourceInfoDB> m_Database;
    MAPICrawlerPtr m_Crawler;
    MAPIInformationSourcePtr m_Source;
};

} // namespace Tolvan::MAPITesting
