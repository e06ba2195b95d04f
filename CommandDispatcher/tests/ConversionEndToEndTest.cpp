// Real pages converted by the conversion step through four converting
// channels and indexed in a real container, with documents whose
// conversion crashes the conversion module: every good page is indexed
// once, every crashing document is logged as failed and stays out of the
// index, and the server does not shut down. A sample in CI; every
// python3.11-doc page with KYTO_SOAK=1 (KYTO_CONVERSION_PAGES: how many).

#include "ConversionTestSupport.h"
#include "PoolTestSupport.h"

#include <FileDocuments/FileDocuments.h>

#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>

#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include "VorskSoak.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace ConversionEndToEndTesting {

using namespace Tolvan;
using namespace Tolvan::Testing;
using Priority = VorskThread::ThreadPriority;

// The documents whose conversion crashes the module: the module is killed
// as their pass begins, while every other conversion is held back, so that
// the crash is theirs alone. The addresses are written under the gate.
struct ModuleCrashes {
    std::set<std::u16string> uris;
    std::shared_mutex gate;
    std::atomic<int> kills{0};
};

class CrashingConverter : public Converter {
public:
    CrashingConverter(const ConvertersConfig& config, Priority::Priority priority, ModuleCrashes& crashes)
        : Converter(config, priority), m_Crashes(crashes)
    {
    }

protected:
    void ConvertInternal(Vorsk::SmartPtr<Document>& document, SavedFields& savedFields,
                         const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, bool summarize) override
    {
        {
            std::shared_lock lock(m_Crashes.gate);
            if (!m_Crashes.uris.contains(document->URI())) {
                Converter::ConvertInternal(document, savedFields, entry, summarize);
                return;
            }
        }
        std::unique_lock lock(m_Crashes.gate);
        FactoryFor(*document); // a module runs
        if (const std::int32_t module = SharedProxyManager()->ProcessID(); module > 0) {
            ::kill(module, SIGKILL);
            ++m_Crashes.kills;
        }
        Converter::ConvertInternal(document, savedFields, entry, summarize);
    }

private:
    ModuleCrashes& m_Crashes;
};

class CrashingFactory : public ConverterFactory {
public:
    explicit CrashingFactory(ModuleCrashes& crashes) : m_Crashes(crashes) {}

    ConverterPtr CreateLocalConverter(const ConvertersConfig& config, Priority::Priority priority) override
    {
        return ConverterPtr(new CrashingConverter(config, priority, m_Crashes));
    }
    ConverterPtr CreateHostConverter(const std::u16string& host, const ConvertersConfig& config,
                                     Priority::Priority priority) override
    {
        return m_Server->CreateHostConverter(host, config, priority);
    }

private:
    ModuleCrashes& m_Crashes;
    const ConverterFactoryPtr m_Server = ConverterFactory::Default();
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
        if (!uri.empty()) {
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

private:
    mutable std::mutex m_FatesMutex;
    std::map<std::u16string, std::vector<Fate>> m_Fates;
};

TEST(ConversionEndToEnd, PagesThroughFourChannelsWithDocumentsThatCrashTheModule)
{
    const std::vector<std::string> all = Vorsk::Testing::HtmlPagesUnder(KeywordIndexCorpus::DEFAULT_CORPUS);
    if (all.empty())
        GTEST_SKIP() << "python3.11-doc is not installed";
    const std::size_t wanted = Vorsk::Testing::SoakNumber("KYTO_CONVERSION_PAGES", 40, all.size());
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < all.size() && pages.size() < wanted; i += std::max<std::size_t>(1, all.size() / wanted))
        pages.push_back(all[i]);

    Vorsk::Testing::ScratchDirectory scratch;
    Vorsk::Testing::ScratchDirectory runtime;
    ::setenv("KYTO_RUNTIME_DIR", runtime.Path().c_str(), 1);
    ConversionFolder();
    Converter::UseInProcessConversion(false);

    Vorsk::SmartPtr<CountingLog> indexLog(new CountingLog());
    Vorsk::SmartPtr<FateLog> documentsLog(new FateLog());
    Vorsk::SmartPtr<LineLog> systemLog(new LineLog());
    Vorsk::SmartPtr<ShutdownRecorder> shutdowns(new ShutdownRecorder());
    InstalledNotifications installed{Vorsk::SmartPtr<Vorsk::GlobalNotifications>(shutdowns.Get())};
    FailingSlice* slice = nullptr;
    Vorsk::SmartPtr<KeywordIndexEngineContainer> container = OpenContainer(scratch.File("index"), indexLog, slice);
    ModuleCrashes crashes;
    {
        ConvertersConfig config;
        config.AddConverterConfig(CORE_KEY, ConverterConfigPtr(new ConverterConfig()));
        CommandDispatcherCore core(scratch.File("spool"), container, config, documentsLog, systemLog, 16);
        ConverterManager& pool = core.GetConverterManager();
        pool.UseConverterFactory(new CrashingFactory(crashes));
        // Four channels: three of one converter id, one of another.
        pool.AddConverter(1, u"localhost", "", 3, Priority::NORMAL);
        pool.AddConverter(2, u"LocalHost", "", 1, Priority::NORMAL);
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
            Converter::SharedProxyManager()->Account(MODULE_ACCOUNT);
        core.StartIndexing();

        const FileDocuments::SourceSettings source{CORE_KEY};
        const auto add = [&](const Vorsk::SmartPtr<Document>& document) {
            core.GetSpooler().AddCommand(CommandPtr(FileDocuments::MakeAddCommand(document, documentsLog)));
        };
        for (std::size_t i = 0; i < pages.size(); ++i) {
            add(FileDocuments::ReadFileDocument(pages[i], KeywordIndexCorpus::PageKind::HTML, "", source));
            if (i != pages.size() / 2)
                continue;
            // Midway, copies of real pages under their own addresses, whose
            // settings allow no fallback: failed, not indexed by reference.
            for (std::size_t crash = 0; crash < 3; ++crash) {
                const Vorsk::SmartPtr<Document> document = FileDocuments::ReadFileDocument(
                    pages[(crash * 7) % pages.size()], KeywordIndexCorpus::PageKind::HTML, "", source);
                document->URI(u"file:///crashing/" + std::u16string(1, static_cast<char16_t>(u'a' + crash)) + u".html");
                document->SetExtensionSettings(ExtensionSettings(
                    ExtensionSettings::Retrieve, ExtensionSettings::NoActionOnError, false,
                    ZorvoConvertersNS::CONVERTER_TYPE_HTML, false, VorskCOM::ScriptFile()));
                {
                    std::unique_lock lock(crashes.gate);
                    crashes.uris.insert(document->URI());
                }
                add(document);
            }
        }

        ASSERT_TRUE(WaitFor([&] { return core.GetSpooler().PendingCount() == 0; }, 600000))
            << core.GetSpooler().PendingCount() << " commands still pending";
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
    EXPECT_GE(crashes.kills, 2 * static_cast<int>(crashes.uris.size()));
    for (const std::u16string& uri : crashes.uris) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(uri));
        EXPECT_FALSE(container->DocumentIsIndexed(uri, CORE_KEY));
        const auto fate = fates.find(uri);
        ASSERT_NE(fate, fates.end());
        ASSERT_EQ(fate->second.size(), 1u);
        EXPECT_EQ(fate->second[0].severity, Vorsk::LogEntryCallInterface::WARNING);
        EXPECT_EQ(fate->second[0].comment.rfind(u"The conversion failed", 0), 0u)
            << Vorsk::Testing::Utf8(fate->second[0].comment);
    }
    EXPECT_TRUE(shutdowns->Reasons().empty());
    container->Stop(false);
    Converter::SharedProxyManager()->Kill();
    ::unsetenv("KYTO_RUNTIME_DIR");
    Vorsk::Testing::CommandOutput("rm -rf '" + runtime.Path() + "'-convert-*");
}

} // namespace ConversionEndToEndTesting
