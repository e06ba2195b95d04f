// The conversion module program under the proxy manager, with the proxy
// tests' test converters: faults in the module cost only the conversions
// under way. Two threads faulting at once leave one crash report and one
// core; a caller whose module faults or is killed again and again, a new
// module taking each next document, keeps its memory, descriptors and
// threads (KYTO_SOAK=1: 300 rounds, or KYTO_CONVERTER_FAULT_ROUNDS).

#include "ConvertersTestConversion.h"
#include "ProxyTestSupport.h"

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoProxyConvertersFactory.h>
#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <Platform/Accounts.h>
#include <Platform/Utf8.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskSoak.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace KytoConverterIsolationTesting {

using namespace ZorvoConvertersNS;
using ZorvoConverters::Testing::ProcessFootprint;

class KytoConverterIsolationTest : public ZorvoConverters::Testing::ProxyCrashFolderTest {
protected:
    void SetUp() override
    {
        ProxyCrashFolderTest::SetUp();
        m_Manager = std::make_unique<ProxyManager>(m_Scratch.Path(), false, ProxyManager::DEFAULT_PROCESS_TITLE,
                                                   Platform::WidenUtf8(KYTO_CONVERTER_TEST_MODULE),
                                                   "KYTO-ISOLATION-TEST", "", 0);
        m_Manager->Account(ZorvoConverters::Testing::PROXY_TEST_ACCOUNT);
        m_Manager->MemoryLimit(std::uint64_t(1) << 30);
        ProxyWaits waits;
        waits.StartDelay = 20;
        waits.RetryDelay = 50;
        m_Manager->Waits(waits);
    }
    void TearDown() override
    {
        m_Manager.reset();
        ProxyCrashFolderTest::TearDown();
    }

    Vorsk::SmartPtr<ProxyConvertersFactory> Factory()
    {
        Vorsk::SmartPtr<ConvertersFactoryConfig> config(new ConvertersFactoryConfig());
        // Longer than a faulting module may take to write its core file
        // (gdb is given 120 s): on a loaded machine the dump alone can
        // outlast a minute, and the caller must see the module's end, not
        // its own time-out.
        config->TimeoutValue(180);
        return m_Manager->CreateProxyFactory(m_Stop, config);
    }

    // Converts `document` as plain text: the exception's class, null on
    // success (the text then holds `expected`). `inModule` runs once the
    // module has reported progress for the conversion (the first report is
    // the caller's own).
    static const std::type_info* Convert(const ConvertersFactory& factory, const std::string& document,
                                         const std::string& expected = "",
                                         const std::function<void()>& inModule = nullptr)
    {
        Vorsk::ByteStreamBuf text;
        Vorsk::SmartPtr<TextOutputDevice> device(new TextOutputDevice(&text, "", 0, 0));
        ZorvoConverters::Testing::Conversion conversion(*device, document);
        if (inModule)
            conversion.entry->onProgress = [&](double) {
                if (conversion.entry->reports.size() == 2)
                    inModule();
            };
        try {
            const auto converter = factory.CreateConverter(CONVERTER_TYPE_TXT);
            if (converter.IsNull())
                return &typeid(void);
            conversion.Run(*converter);
        } catch (const Vorsk::BaseException& error) {
            return &typeid(error);
        }
        EXPECT_NE(ZorvoConverters::Testing::Units(text).find(Platform::WidenUtf8(expected)), std::u16string::npos);
        return nullptr;
    }

    // Waits for the manager's module to end (after a fault).
    void WaitForModuleEnd(const Vorsk::SmartPtr<ProxyModuleProcess>& module)
    {
        int status = 0;
        ASSERT_TRUE(module->WaitForEnd(30000, status));
        EXPECT_NE(status, 0);
    }

    std::atomic<bool> m_Stop{false};
    std::unique_ptr<ProxyManager> m_Manager;
};

TEST_F(KytoConverterIsolationTest, TwoThreadsFaultingAtOnceLeaveOneReportAndOneCore)
{
    const auto first = Factory();
    const auto second = Factory();
    ASSERT_EQ(Convert(*first, "warm", "warm"), nullptr);
    const Vorsk::SmartPtr<ProxyModuleProcess> module = m_Manager->ProcessHandle();
    // Both conversions wait in the module for each other, then fault.
    const std::type_info* outcomes[2] = {};
    std::thread other([&] { outcomes[1] = Convert(*second, "#proxy-test segfault-together 2\n"); });
    outcomes[0] = Convert(*first, "#proxy-test segfault-together 2\n");
    other.join();
    for (const std::type_info* outcome : outcomes) {
        ASSERT_NE(outcome, nullptr);
        EXPECT_EQ(*outcome, typeid(CommunicationException)) << outcome->name();
    }
    WaitForModuleEnd(module);

    std::size_t reports = 0;
    std::size_t cores = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Dumps())) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.rfind("KytoConverter", 0), 0u) << name;
        reports += entry.path().extension() == ".txt";
        cores += entry.path().extension() == ".dmp";
    }
    EXPECT_EQ(reports, 1u);
    EXPECT_EQ(cores, 1u);
    // A new module takes the next document.
    EXPECT_EQ(Convert(*Factory(), "next document", "next document"), nullptr);
}

TEST_F(KytoConverterIsolationTest, CallersFootprintStaysFlatAcrossModuleFaults)
{
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_CONVERTER_FAULT_ROUNDS", 4, 300);
    // Even rounds fault in the module (crash files written); odd ones have
    // it killed from outside under a conversion, as the kernel's
    // out-of-memory killer would.
    const auto round = [&](std::uint64_t n) {
        const auto faulting = Factory();
        const Vorsk::SmartPtr<ProxyModuleProcess> module = m_Manager->ProcessHandle();
        const std::type_info* outcome = n % 2 == 0 ? Convert(*faulting, "#proxy-test segfault\n")
                                                   : Convert(*faulting, "#proxy-test hang\n", "",
                                                             [&] { module->Kill(); });
        ASSERT_NE(outcome, nullptr) << n;
        // A fault may be the document's; a kill from outside is not.
        EXPECT_EQ(*outcome, n % 2 == 0 ? typeid(CommunicationException) : typeid(ModuleLostException))
            << n << ": " << outcome->name();
        WaitForModuleEnd(module);
        const std::string words = "document " + std::to_string(n);
        EXPECT_EQ(Convert(*Factory(), words, words), nullptr) << n;
        // The crash files are not the caller's: clear them each round.
        std::filesystem::remove_all(Dumps());
    };
    // Warm up: the first rounds make the caller's lasting allocations
    // (pools, the watchdog's timer thread...).
    for (std::uint64_t n = 0; n < 2; ++n)
        round(n);
    // A module's reaper thread ends a moment after the module's end is
    // known: the counts are taken once none is left.
    ZorvoConverters::Testing::ThreadsNamedSettling("ProxyReaper", 0);
    const ProcessFootprint before = ProcessFootprint::Now();
    for (std::uint64_t n = 2; n < rounds + 2 && !HasFatalFailure(); ++n)
        round(n);
    ZorvoConverters::Testing::ThreadsNamedSettling("ProxyReaper", 0);
    const ProcessFootprint after = ProcessFootprint::Now();
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_LE(after.threads, before.threads);
    // Allocator noise, not a per-fault cost: a leak of one module's
    // buffers each round would pass this bound over the soak's rounds.
    EXPECT_LT(after.resident, before.resident + (std::uint64_t(4) << 20))
        << before.resident << " -> " << after.resident << " after " << rounds << " faults";
}

} // namespace KytoConverterIsolationTesting
