// The converter over the conversion module's test build (its test
// converters crash, hang or allocate without end on request): a document
// whose converter faults is that document's failure only, never an
// unavailable converter, and the next document converts on a new module.
//   - a segfault, on the retry too: UnhandledConversionException (state 4)
//     and an ERROR entry in the log;
//   - a converter that never returns, under a 2 s time-out: the module is
//     killed, TimeoutConversionException (state 4) naming the 2 s;
//   - a converter that allocates until the module's memory limit refuses:
//     UnhandledConversionException (state 4) and an ERROR entry;
//   - each of them indexed by reference instead when its settings allow it.
// The caller's resident memory, descriptors and threads stay flat over rounds
// of faults (KYTO_SOAK=1: 100 rounds with crashes, or
// KYTO_CONVERTER_FAULT_ROUNDS).
//
// Its own program: the process's one proxy manager starts the test build.

#include "../ConverterTestFixtures.h"
#include "ProxyTestSupport.h"

#include <Converter/CNVException.h>
#include <Converter/Converter.h>

#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <Platform/Utf8.h>
#include <Tolvan/LoggingFields.h>
#include <VorskSoak.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

namespace ConverterIsolationTesting {

using namespace ConverterTesting;
using ZorvoConverters::Testing::ProcessFootprint;

class ConverterIsolationTest : public ZorvoConverters::Testing::ProxyCrashFolderTest {
protected:
    void SetUp() override
    {
        ProxyCrashFolderTest::SetUp();
        const std::string& folder = TemporaryFolder();
        Converter::UseConversionModule(KYTO_CONVERTER_TEST_MODULE);
        Converter::UseInProcessConversion(false);
        UseTimeout(2);
        Z::ProxyManager& manager = *Converter::SharedProxyManager();
        ASSERT_NE(Platform::NarrowToUtf8(manager.CommandLine()).find("KytoConverterTestModule"), std::string::npos);
        manager.MemoryLimit(std::uint64_t(1) << 30);
        if (Z::ProxyModuleProcess::SwitchesAccount()) {
            manager.Account(ZorvoConverters::Testing::PROXY_TEST_ACCOUNT);
            GiveFolderToModuleAccount(folder, ZorvoConverters::Testing::PROXY_TEST_ACCOUNT);
        }
    }
    void TearDown() override
    {
        m_Converter.reset();
        Converter::SharedProxyManager()->Kill();
        ProxyCrashFolderTest::TearDown();
    }

    // A converter whose conversions time out after `seconds`.
    void UseTimeout(std::uint32_t seconds)
    {
        ConvertersConfig config = ConfigWithTimeout(seconds);
        config.SetLangToleranceSize(0xFFFFFFFF);
        m_Converter = std::make_unique<Converter>(config, VorskThread::ThreadPriority::NORMAL);
    }

    // Converts a text document (a test converter's line, or words).
    void Convert(Attempt& run, const std::string& text)
    {
        PutCompressed(*run.document, text);
        run.Go(*m_Converter);
        EXPECT_TRUE(run.type == nullptr || *run.type != typeid(ConverterUnavailableException))
            << Platform::NarrowToUtf8(run.text);
    }

    void ExpectNextConverts(const std::string& words)
    {
        Attempt next;
        Convert(next, words + "\n");
        EXPECT_EQ(next.type, nullptr) << Platform::NarrowToUtf8(next.text);
        EXPECT_EQ(static_cast<int>(next.document->State()), 0);
    }

    std::unique_ptr<Converter> m_Converter;
};

TEST_F(ConverterIsolationTest, EachFaultIsThatDocumentsFailureAndTheNextDocumentConverts)
{
    struct Case {
        std::string behaviour;
        const std::type_info& type;
        std::u16string reason; // within the exception's text
        bool errorEntry;
        bool byReference;      // ActionOnError 1 as well
        // The conversions' time-out: only the hang waits for it. A crash
        // report runs gcore, which takes seconds on a busy machine, so the
        // faults that end on their own are given all the time they need.
        std::uint32_t timeout;
    };
    const Case cases[] = {
        {"segfault", typeid(UnhandledConversionException), u"The conversion produced an unhandled exception (", true,
         false, 300},
        {"hang", typeid(TimeoutConversionException), u"(time out value is set to 2 seconds)", false, true, 2},
        {"allocate", typeid(UnhandledConversionException), u"The conversion produced an unhandled exception (", true,
         true, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        UseTimeout(c.timeout);
        Attempt run;
        // As a crawler names its documents' entries.
        run.entry->SetField(Tolvan::LoggingFields::FIELD_CRAWLER_URI, URI);
        Convert(run, "#proxy-test " + c.behaviour + "\n");
        ASSERT_NE(run.type, nullptr);
        EXPECT_EQ(*run.type, c.type) << run.type->name() << ": " << Platform::NarrowToUtf8(run.text);
        EXPECT_NE(run.text.find(c.reason), std::u16string::npos) << Platform::NarrowToUtf8(run.text);
        EXPECT_NE(run.text.find(URI), std::u16string::npos) << Platform::NarrowToUtf8(run.text);
        EXPECT_EQ(static_cast<int>(run.document->State()), 4);
        EXPECT_EQ(run.log->Comments(Vorsk::LogEntryCallInterface::ERROR).size(), c.errorEntry ? 1u : 0u);
        // The ERROR line names the document, as the document's own does.
        for (const auto& closed : run.log->closed) {
            if (closed->GetSeverity() == Vorsk::LogEntryCallInterface::ERROR) {
                EXPECT_EQ(closed->GetField(Tolvan::LoggingFields::FIELD_CRAWLER_URI), URI);
            }
        }
        ExpectNextConverts("after " + c.behaviour);

        if (!c.byReference)
            continue;
        Attempt allowed(ExtensionSettings::Retrieve, ExtensionSettings::ReferenceOnError);
        Convert(allowed, "#proxy-test " + c.behaviour + "\n");
        EXPECT_EQ(allowed.type, nullptr) << Platform::NarrowToUtf8(allowed.text);
        EXPECT_TRUE(allowed.document->IsReference());
        EXPECT_TRUE(allowed.document->ConversionFailed());
        EXPECT_NE(allowed.entry->GetField(u"lasterror").find(c.reason), std::u16string::npos)
            << Platform::NarrowToUtf8(allowed.entry->GetField(u"lasterror"));
        EXPECT_EQ(allowed.entry->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
        ExpectNextConverts("after " + c.behaviour + " by reference");
    }
}

// A module killed from outside during a document's conversion (SIGKILL, as
// an administrator or the out-of-memory killer sends it) costs the document
// nothing: the conversion runs again on a new module as often as that
// happens, up to the limit, and the document converts with its words. One
// whose modules are killed more often than that is a failed document, and
// the next document converts.
TEST_F(ConverterIsolationTest, ModulesKilledFromOutsideCostTheDocumentNothing)
{
    UseTimeout(300);
    Attempt run;
    Convert(run, "#proxy-test sigkill 3 killed\nwords of its own\n");
    EXPECT_EQ(run.type, nullptr) << Platform::NarrowToUtf8(run.text);
    EXPECT_EQ(static_cast<int>(run.document->State()), 0);
    EXPECT_FALSE(run.document->IsReference());
    EXPECT_TRUE(run.log->Comments(Vorsk::LogEntryCallInterface::ERROR).empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::filesystem::exists(TemporaryFolder() + "/killed-" + std::to_string(i))) << i;

    const std::uint32_t tooMany = Z::ProxyManager::LOST_MODULES_LIMIT + 1;
    Attempt failed;
    Convert(failed, "#proxy-test sigkill " + std::to_string(tooMany) + " again\n");
    ASSERT_NE(failed.type, nullptr);
    EXPECT_EQ(*failed.type, typeid(UnhandledConversionException)) << Platform::NarrowToUtf8(failed.text);
    EXPECT_NE(failed.text.find(u"The conversion module has been shut down."), std::u16string::npos)
        << Platform::NarrowToUtf8(failed.text);
    EXPECT_EQ(static_cast<int>(failed.document->State()), 4);
    ExpectNextConverts("after the kills");
}

// The conversions' overall deadline comes from the configuration (and from
// a new one): a document that reports progress for ever fails at it, and
// its error says it was the deadline.
TEST_F(ConverterIsolationTest, TheConfigurationsDeadlineEndsAConversionThatTalksForEver)
{
    ConvertersConfig config = ConfigWithTimeout(10);
    config.SetLangToleranceSize(0xFFFFFFFF);
    config.SetConversionDeadline(2);
    m_Converter = std::make_unique<Converter>(config, VorskThread::ThreadPriority::NORMAL);
    EXPECT_EQ(Converter::SharedProxyManager()->Waits().Deadline, 2u);
    for (const std::uint32_t deadline : {2u, 3u}) {
        if (deadline != 2) {
            config.SetConversionDeadline(deadline);
            m_Converter->UseNewConfig(config);
        }
        // 20 s of work, reporting every 2 s.
        Attempt run;
        Convert(run, "#proxy-test progress 10 2000\n");
        ASSERT_NE(run.type, nullptr) << deadline;
        EXPECT_EQ(*run.type, typeid(TimeoutConversionException)) << Platform::NarrowToUtf8(run.text);
        EXPECT_NE(run.text.find(u"The conversion went on past its deadline of " +
                                Platform::WidenUtf8(std::to_string(deadline)) + u" seconds"),
                  std::u16string::npos)
            << Platform::NarrowToUtf8(run.text);
        EXPECT_EQ(static_cast<int>(run.document->State()), 4);
    }
    EXPECT_EQ(Converter::SharedProxyManager()->Waits().Deadline, 3u);
    ExpectNextConverts("after the deadline");
}

TEST_F(ConverterIsolationTest, TheCallersFootprintStaysFlatAcrossFaults)
{
    // Crashes cost seconds each (the module's crash report runs gcore), so
    // only the long form has them.
    const bool crashes = Vorsk::Testing::SoakRequested();
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_CONVERTER_FAULT_ROUNDS", 2, 100);
    const auto round = [&](std::uint64_t n) {
        std::vector<std::string> faults = {"hang", "allocate"};
        if (crashes && n % 4 == 0)
            faults.push_back("segfault");
        for (const std::string& fault : faults) {
            Attempt run;
            Convert(run, "#proxy-test " + fault + "\n");
            ASSERT_NE(run.type, nullptr) << fault;
            EXPECT_EQ(static_cast<int>(run.document->State()), 4) << fault;
        }
        ExpectNextConverts("document " + std::to_string(n));
        std::filesystem::remove_all(Dumps());
    };
    // Warm up: the first round makes the caller's lasting allocations.
    round(0);
    const ProcessFootprint before = ProcessFootprint::Now();
    for (std::uint64_t n = 1; n <= rounds && !HasFatalFailure(); ++n)
        round(n);
    const ProcessFootprint after = ProcessFootprint::Now();
    // A module given up in the round before may still hold a descriptor or
    // two of the caller's (its pipe, its process handle) while it is reaped:
    // what counts is that the rounds add none.
    EXPECT_LE(after.descriptors, before.descriptors);
    EXPECT_LE(after.threads, before.threads);
    EXPECT_LT(after.resident, before.resident + (std::uint64_t(4) << 20))
        << before.resident << " -> " << after.resident << " after " << rounds << " rounds";
}

} // namespace ConverterIsolationTesting
