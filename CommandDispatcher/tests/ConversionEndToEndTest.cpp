// Real pages converted by the conversion step through four converting
// channels, three in process and one through a converter host that is
// killed twice on the way, and indexed in a real container, with documents
// whose conversion crashes the conversion module: every good page is
// indexed once, every crashing document is logged as failed and stays out
// of the index, and the server does not shut down. The modules are the
// conversion module's test build, which a test document ("#proxy-test
// segfault") crashes. A sample in CI; every python3.11-doc page with
// KYTO_SOAK=1 (KYTO_CONVERSION_PAGES: how many).

#include "ConversionTestSupport.h"
#include "PoolTestSupport.h"

#include <FileDocuments/FileDocuments.h>

#include <COMConverter/COMConverterCallInterface.h>

#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>

#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <Platform/Accounts.h>

#include "VorskSoak.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ConversionEndToEndTesting {

using namespace Tolvan;
using namespace Tolvan::Testing;
using Priority = VorskThread::ThreadPriority;

// The server's factory, keeping the converter host clients it makes, so
// that the test can kill their hosts.
class HostRecordingFactory : public ConverterFactory {
public:
    ConverterPtr CreateLocalConverter(const ConvertersConfig& config, Priority::Priority priority) override
    {
        return m_Server->CreateLocalConverter(config, priority);
    }
    ConverterPtr CreateHostConverter(const std::u16string& host, const ConvertersConfig& config,
                                     Priority::Priority priority) override
    {
        ConverterPtr client = m_Server->CreateHostConverter(host, config, priority);
        std::lock_guard lock(m_Mutex);
        m_Hosts.push_back(static_cast<COMConverterCallInterface*>(client.Get())->HostProcessID());
        return client;
    }
    // The process of the host made last (0 before any).
    std::int32_t LastHost() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Hosts.empty() ? 0 : m_Hosts.back();
    }
    std::size_t Hosts() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Hosts.size();
    }

private:
    const ConverterFactoryPtr m_Server = ConverterFactory::Default();
    mutable std::mutex m_Mutex;
    std::vector<std::int32_t> m_Hosts;
};

// The fate of every document: the last comment and severity of its entry
// when it closed, by address.
class FateLog : public CountingLog {
public:
    struct Fate {
        std::u16string comment;
        Vorsk::LogEntryCallInterface::EntrySeverities severity;
    };
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        const std::u16string& uri = entry->GetField(LoggingFields::FIELD_CRAWLER_URI);
        // An ERROR line the converter logs beside a failed document names
        // it too; the document's fate is its own entry.
        if (!uri.empty() && entry->GetSeverity() != Vorsk::LogEntryCallInterface::ERROR) {
            std::lock_guard lock(m_FatesMutex);
            m_Fates[uri].push_back({entry->GetComment(), entry->GetSeverity()});
        }
        CountingLog::EntryClosed(entry);
    }
    std::map<std::u16string, std::vector<Fate>> Fates() const
    {
        std::lock_guard lock(m_FatesMutex);
        return m_Fates;
    }
    std::size_t Count() const
    {
        std::lock_guard lock(m_FatesMutex);
        return m_Fates.size();
    }

private:
    mutable std::mutex m_FatesMutex;
    std::map<std::u16string, std::vector<Fate>> m_Fates;
};

class ConversionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConversionFolder();
        ::setenv("KYTO_RUNTIME_DIR", m_Runtime.Path().c_str(), 1);
        // A crashing module writes its crash report and core file: into
        // this test's folder, named by a flag directory of its own.
        const std::string flags = m_Crashes.File("flags");
        ASSERT_EQ(::mkdir(flags.c_str(), 0700), 0);
        Vorsk::Testing::WriteFile(flags + "/KYTO_ENABLE_PROXY_CONVERSION_DUMP.FLAG", m_Crashes.File("dumps"));
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount()) {
            Platform::UserAccount account;
            ASSERT_EQ(Platform::FindUser(MODULE_ACCOUNT, account), 0);
            ASSERT_EQ(::chown(m_Crashes.Path().c_str(), account.uid, account.gid), 0);
            ASSERT_EQ(::chown(flags.c_str(), account.uid, account.gid), 0);
        }
        ::setenv("KYTO_FLAG_DIR", flags.c_str(), 1);
        Converter::UseConversionModule(KYTO_CONVERTER_TEST_MODULE);
        Converter::UseInProcessConversion(false);
        COMConverterCallInterface::UseHostProgram(KYTO_CONVERTER_HOST, KYTO_CONVERTER_TEST_MODULE);
        // As root the modules and the hosts run as the tests' account.
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
            ::setenv("KYTO_CONVERT_USER", MODULE_ACCOUNT, 1);
    }
    void TearDown() override
    {
        if (ZorvoConvertersNS::ProxyManager* manager = Converter::SharedProxyManager())
            manager->Kill();
        AdoptedProcesses::EndAdopted();
        ::unsetenv("KYTO_FLAG_DIR");
        ::unsetenv("KYTO_CONVERT_USER");
        ::unsetenv("KYTO_RUNTIME_DIR");
        Vorsk::Testing::CommandOutput("rm -rf '" + m_Runtime.Path() + "'-convert-*");
    }

    Vorsk::Testing::ScratchDirectory m_Runtime;
    Vorsk::Testing::ScratchDirectory m_Crashes;
    // The modules of the killed hosts.
    AdoptedProcesses m_Adopted;
};

TEST_F(ConversionEndToEnd, PagesThroughFourChannelsAHostKilledTwiceAndDocumentsThatCrashTheModule)
{
    const std::vector<std::string> all = Vorsk::Testing::HtmlPagesUnder(KeywordIndexCorpus::DEFAULT_CORPUS);
    if (all.empty())
        GTEST_SKIP() << "python3.11-doc is not installed";
    const std::size_t wanted = Vorsk::Testing::SoakNumber("KYTO_CONVERSION_PAGES", 60, all.size());
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < all.size() && pages.size() < wanted; i += std::max<std::size_t>(1, all.size() / wanted))
        pages.push_back(all[i]);

    Vorsk::Testing::ScratchDirectory scratch;
    Vorsk::SmartPtr<CountingLog> indexLog(new CountingLog());
    Vorsk::SmartPtr<FateLog> documentsLog(new FateLog());
    Vorsk::SmartPtr<LineLog> systemLog(new LineLog());
    Vorsk::SmartPtr<ShutdownRecorder> shutdowns(new ShutdownRecorder());
    InstalledNotifications installed{Vorsk::SmartPtr<Vorsk::GlobalNotifications>(shutdowns.Get())};
    FailingSlice* slice = nullptr;
    Vorsk::SmartPtr<KeywordIndexEngineContainer> container = OpenContainer(scratch.File("index"), indexLog, slice);
    Vorsk::SmartPtr<HostRecordingFactory> factory(new HostRecordingFactory());
    std::set<std::u16string> crashing;
    std::uint32_t hostKills = 0;
    {
        ConvertersConfig config;
        config.AddConverterConfig(CORE_KEY, ConverterConfigPtr(new ConverterConfig()));
        CommandDispatcherCore core(scratch.File("spool"), container, config, documentsLog, systemLog, 16);
        ConverterManager& pool = core.GetConverterManager();
        pool.UseConverterFactory(factory);
        pool.HostRetryDelay(200);
        // Four channels: three in this process, one through a host (the
        // empty host name), which converts in the test folder.
        pool.AddConverter(1, u"localhost", "", 3, Priority::NORMAL);
        ZorvoConvertersNS::ProxyManager& manager = *Converter::SharedProxyManager();
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
            manager.Account(MODULE_ACCOUNT);
        // A factory being made when another conversion crashes the module
        // tries its pipe until the retries run out (a minute by default),
        // holding the process's proxy lock: a few seconds here.
        ZorvoConvertersNS::ProxyWaits waits = manager.Waits();
        waits.RetryDelay = 100;
        waits.Retries = 20;
        manager.Waits(waits);
        pool.AddConverter(2, u"", ConversionFolder(), 1, Priority::NORMAL);
        ASSERT_EQ(factory->Hosts(), 1u);
        core.StartIndexing();

        // The host is killed once a third of the documents are done, and
        // its successor once two thirds are.
        const std::size_t total = pages.size() + 3;
        std::atomic<bool> done{false};
        std::thread killer([&] {
            for (const std::size_t share : {total / 3, 2 * total / 3}) {
                while (!done && documentsLog->Count() < share)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const std::int32_t host = factory->LastHost();
                if (done || host <= 0)
                    return;
                ::kill(host, SIGKILL);
                ++hostKills;
                // The next kill waits for the channel's next host.
                while (!done && factory->LastHost() == host)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

        const FileDocuments::SourceSettings source{CORE_KEY};
        for (std::size_t i = 0; i < pages.size(); ++i) {
            core.GetSpooler().AddCommand(CommandPtr(FileDocuments::MakeAddCommand(
                FileDocuments::ReadFileDocument(pages[i], KeywordIndexCorpus::PageKind::HTML, "", source),
                documentsLog)));
            if (i != pages.size() / 2)
                continue;
            // Midway, text documents that crash whichever module converts
            // them, whose settings allow no fallback: failed, not indexed by
            // reference.
            for (char16_t crash = u'a'; crash < u'a' + 3; ++crash) {
                const std::u16string uri = u"file:///crashing/" + std::u16string(1, crash) + u".txt";
                const Vorsk::SmartPtr<Document> document =
                    FileDocuments::MakeFileDocument("/crashing/a.txt", KeywordIndexCorpus::PageKind::TEXT,
                                                    "#proxy-test segfault\nA document the module dies on.\n", 0, "",
                                                    source);
                document->URI(uri);
                document->SetExtensionSettings(ExtensionSettings(
                    ExtensionSettings::Retrieve, ExtensionSettings::NoActionOnError, false,
                    ZorvoConvertersNS::CONVERTER_TYPE_TXT, false, VorskCOM::ScriptFile()));
                crashing.insert(uri);
                core.GetSpooler().AddCommand(CommandPtr(FileDocuments::MakeAddCommand(document, documentsLog)));
            }
        }

        const bool drained = WaitFor([&] { return core.GetSpooler().PendingCount() == 0; }, 600000);
        done = true;
        killer.join();
        ASSERT_TRUE(drained) << core.GetSpooler().PendingCount() << " commands still pending";
        EXPECT_EQ(hostKills, 2u);
        // A new host after each kill.
        EXPECT_EQ(factory->Hosts(), 3u);
        // The host channel is counted in again.
        EXPECT_TRUE(WaitFor([&] { return pool.RunningCount() == 4u && !pool.HasLocalConverter(); }));
        core.StopIndexing();
        EXPECT_FALSE(pool.HasFailed());
    }
    container->Flush();

    const std::map<std::u16string, std::vector<FateLog::Fate>> fates = documentsLog->Fates();
    for (const std::string& page : pages) {
        const std::u16string uri =
            KeywordIndexCorpus::Detail::CorpusWide(KeywordIndexCorpus::FileURIOfCanonicalPath(page));
        SCOPED_TRACE(page);
        EXPECT_TRUE(container->DocumentIsIndexed(uri, CORE_KEY));
        const auto fate = fates.find(uri);
        ASSERT_NE(fate, fates.end());
        ASSERT_EQ(fate->second.size(), 1u);
        // Index pages whose words tell no language are indexed by reference.
        const std::u16string& comment = fate->second[0].comment;
        EXPECT_TRUE(comment == u"Indexed: " + uri || comment.starts_with(u"Indexed by reference ("))
            << Vorsk::Testing::Utf8(comment);
    }
    EXPECT_EQ(container->GetNumberOfDocumentsInIndex(), pages.size());
    for (const std::u16string& uri : crashing) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(uri));
        EXPECT_FALSE(container->DocumentIsIndexed(uri, CORE_KEY));
        const auto fate = fates.find(uri);
        ASSERT_NE(fate, fates.end());
        ASSERT_EQ(fate->second.size(), 1u);
        EXPECT_EQ(fate->second[0].severity, Vorsk::LogEntryCallInterface::WARNING);
        // A crashing document is failed by the module's crash, or, where the
        // host converting it was lost twice (the test kills it while any
        // document converts there), as one that lost its host twice: both
        // are the designed failures of a document no channel converts.
        const std::u16string& comment = fate->second[0].comment;
        const bool conversionFailed = comment.find(u"The conversion failed") != std::u16string::npos;
        const bool hostLostTwice = comment.starts_with(u"The converter on ") &&
                                   comment.find(u"is unavailable") != std::u16string::npos;
        EXPECT_TRUE(conversionFailed || hostLostTwice) << Vorsk::Testing::Utf8(comment);
    }
    EXPECT_TRUE(shutdowns->Reasons().empty());
    container->Stop(false);
}

// A conversion module chooses its attachments' addresses: one that puts an
// attachment at the address of another document of the source (which would
// then be replaced, or removed when its conversion fails, with the parent's
// rights) is refused and logged, the parent's own attachments and the
// documents after it go on, and the other document stays as indexed.
TEST_F(ConversionEndToEnd, AnAttachmentAddressedOutsideItsDocumentIsRefusedAndTheRestGoesOn)
{
    Vorsk::Testing::ScratchDirectory scratch;
    Vorsk::SmartPtr<CountingLog> indexLog(new CountingLog());
    Vorsk::SmartPtr<FateLog> documentsLog(new FateLog());
    Vorsk::SmartPtr<LineLog> systemLog(new LineLog());
    FailingSlice* slice = nullptr;
    Vorsk::SmartPtr<KeywordIndexEngineContainer> container = OpenContainer(scratch.File("index"), indexLog, slice);
    const std::u16string secret = u"file:///docs/secret.txt";
    const std::u16string parent = u"file:///docs/parent.txt";
    const std::u16string kept = parent + u"?kept.txt";
    const std::u16string after = u"file:///docs/after.txt";
    {
        ConvertersConfig config;
        config.AddConverterConfig(CORE_KEY, ConverterConfigPtr(new ConverterConfig()));
        CommandDispatcherCore core(scratch.File("spool"), container, config, documentsLog, systemLog, 16);
        ConverterManager& pool = core.GetConverterManager();
        pool.AddConverter(1, u"localhost", "", 1, Priority::NORMAL);
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
            Converter::SharedProxyManager()->Account(MODULE_ACCOUNT);
        core.StartIndexing();
        const FileDocuments::SourceSettings source{CORE_KEY};
        const auto add = [&](const std::u16string& uri, const std::string& content) {
            const Vorsk::SmartPtr<Document> document = FileDocuments::MakeFileDocument(
                "/docs/a.txt", KeywordIndexCorpus::PageKind::TEXT, content, 0, "", source);
            document->URI(uri);
            core.GetSpooler().AddCommand(CommandPtr(FileDocuments::MakeAddCommand(document, documentsLog)));
        };
        add(secret, "A document of its own, the heron's.\n");
        ASSERT_TRUE(WaitFor([&] { return core.GetSpooler().PendingCount() == 0; }));
        ASSERT_TRUE(container->DocumentIsIndexed(secret, CORE_KEY));

        add(parent, "#proxy-test attach " + Vorsk::Testing::Utf8(secret) + " " + Vorsk::Testing::Utf8(kept) +
                        "\nThe parent's own text.\n");
        add(after, "A document crawled afterwards.\n");
        ASSERT_TRUE(WaitFor([&] { return core.GetSpooler().PendingCount() == 0; }))
            << core.GetSpooler().PendingCount() << " commands still pending";
        core.StopIndexing();
    }
    container->Flush();
    EXPECT_TRUE(container->DocumentIsIndexed(secret, CORE_KEY));
    EXPECT_TRUE(container->DocumentIsIndexed(parent, CORE_KEY));
    EXPECT_TRUE(container->DocumentIsIndexed(after, CORE_KEY));

    const std::map<std::u16string, std::vector<FateLog::Fate>> fates = documentsLog->Fates();
    // The refusal, naming the refused address and the document it came with.
    const auto refused = fates.find(secret);
    ASSERT_NE(refused, fates.end());
    ASSERT_EQ(refused->second.size(), 2u);
    EXPECT_TRUE(refused->second[0].comment.starts_with(u"Indexed")) << Vorsk::Testing::Utf8(refused->second[0].comment);
    EXPECT_EQ(refused->second[1].comment,
              u"Refused an attachment whose address is not one of its document's (" + parent + u"): " + secret);
    EXPECT_EQ(refused->second[1].severity, Vorsk::LogEntryCallInterface::WARNING);
    // The parent's own attachment went on to its conversion.
    EXPECT_NE(fates.find(kept), fates.end());
    container->Stop(false);
}

} // namespace ConversionEndToEndTesting
