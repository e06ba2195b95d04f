// Conversions out of process, end to end: proxy factories of a manager
// against the test module and its test converters (see
// tests/module/ProxyTestModule.cpp). The same documents give the same device
// in and out of process; every result code comes back as its class and
// text; stop requests by id, early and during shutdown; progress relayed per
// change of the module's log entry; the watchdog keeping talkative
// conversions, killing silent ones and never a successor module; modules
// that crash, exhaust memory or hang leave a manager that converts again;
// eight factories converting at once.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDevices.h"
#include "ConvertersTestNestedForms.h"
#include "ProxyTestSupport.h"
#include "ZipTestWriter.h"

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoProxyConverter.h>
#include <ZorvoConverters/ZorvoProxyConvertersFactory.h>
#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyTimer.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <Platform/Accounts.h>
#include <Platform/Utf8.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <typeinfo>
#include <vector>

namespace ProxyConverterTesting {

using namespace ZorvoConvertersNS;
using ZorvoConverters::Testing::NestedFormsPDF;
using ZorvoConverters::Testing::Conversion;
using ZorvoConverters::Testing::PostData;
using ZorvoConverters::Testing::Units;

using ZorvoConverters::Testing::PROXY_TEST_ACCOUNT;
constexpr const char* PIPE = "PROXY-CONVERTER-TEST";

// A plain text document for the test converter: "#proxy-test <behaviour>".
std::string Behaviour(const std::string& behaviour)
{
    return "#proxy-test " + behaviour + "\nThe body of the test document.\n";
}

// What one conversion gave: the exception's class and text (none on
// success), the device's text and post-conversion data, and the progress
// the caller's log entry saw.
struct Outcome {
    const std::type_info* type = nullptr;
    std::u16string text;
    std::u16string output;
    std::string post;
    std::vector<double> progress;
};

// One conversion into a text device with extra buffers. `conversion.stop`
// and `conversion.entry->onProgress` may be set before Go.
struct ProxyRun {
    explicit ProxyRun(const std::string& document) : conversion(*device, document) {}

    // Converts with the factory's converter of `type`, or of the
    // document's detected kind when `type` is CONVERTER_TYPE_NONE.
    Outcome Go(const ConvertersFactory& factory, CONVERTER_TYPE_ENUM type = CONVERTER_TYPE_TXT)
    {
        Outcome outcome;
        try {
            bool usedCopy = false;
            const auto converter = type == CONVERTER_TYPE_NONE
                                       ? factory.CreateConverter(conversion.input, false, nullptr, usedCopy)
                                       : factory.CreateConverter(type);
            if (converter.IsNull())
                throw CannotConvertException(u"no converter");
            conversion.Run(*converter);
        } catch (const Vorsk::BaseException& error) {
            outcome.type = &typeid(error);
            outcome.text = error.What();
        }
        outcome.output = Units(text);
        outcome.post = PostData(*device, true);
        outcome.progress = conversion.entry->reports;
        return outcome;
    }

    // Converts on a thread of its own into `outcome`; WaitForModule then
    // returns once the module has reported progress for it (the first
    // report is the caller's pipeline's own).
    std::thread Start(const ConvertersFactory& factory, Outcome& outcome)
    {
        conversion.entry->onProgress = [this](double) { ++reported; };
        return std::thread([this, &factory, &outcome] { outcome = Go(factory); });
    }
    void WaitForModule() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (reported < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(reported.load(), 2u);
    }

    Vorsk::ByteStreamBuf text;
    std::array<Vorsk::ByteStreamBuf, OutputDevice::EXTRA_BUFFER_COUNT> extra;
    Vorsk::SmartPtr<TextOutputDevice> device{new TextOutputDevice(&text, "", 0, 0, Extra())};
    Conversion conversion;
    std::atomic<std::size_t> reported{0};

private:
    OutputDevice::Buffers Extra()
    {
        OutputDevice::Buffers buffers{};
        for (std::size_t i = 0; i < extra.size(); ++i)
            buffers[i] = &extra[i];
        return buffers;
    }
};

Outcome Convert(const ConvertersFactory& factory, const std::string& document,
                CONVERTER_TYPE_ENUM type = CONVERTER_TYPE_TXT)
{
    ProxyRun run(document);
    return run.Go(factory, type);
}

std::string Name(const Outcome& outcome)
{
    return outcome.type == nullptr ? "success" : outcome.type->name();
}

class ProxyConverterTest : public ZorvoConverters::Testing::ProxyCrashFolderTest {
protected:
    void SetUp() override
    {
        ProxyCrashFolderTest::SetUp();
        m_Manager = Manager();
    }
    void TearDown() override
    {
        m_Manager.reset();
        ProxyCrashFolderTest::TearDown();
    }

    // A manager of its own pipe. Its module logs to "<pipe>.log" when
    // `logged` (a log file takes one module at a time: a successor may not
    // start while a killed module still holds it).
    std::unique_ptr<ProxyManager> Manager(std::uint32_t defaultTimeout = 600, const std::string& pipe = PIPE,
                                          bool logged = false, const std::string& module = ZORVO_PROXY_TEST_MODULE,
                                          std::uint32_t deadline = ProxyWaits::DEFAULT_DEADLINE)
    {
        auto manager = std::make_unique<ProxyManager>(m_Scratch.Path(), false, ProxyManager::DEFAULT_PROCESS_TITLE,
                                                      Platform::WidenUtf8(module), pipe,
                                                      logged ? m_Scratch.File(pipe + ".log") : "", 0);
        manager->Account(PROXY_TEST_ACCOUNT);
        manager->MemoryLimit(std::uint64_t(1) << 30);
        ProxyWaits waits;
        waits.StartDelay = 20;
        waits.RetryDelay = 50;
        waits.DefaultTimeout = defaultTimeout;
        waits.Deadline = deadline;
        manager->Waits(waits);
        return manager;
    }

    // A factory of the manager whose configuration has `timeout` seconds.
    Vorsk::SmartPtr<ProxyConvertersFactory> Factory(std::uint32_t timeout = 0, ProxyManager* manager = nullptr)
    {
        Vorsk::SmartPtr<ConvertersFactoryConfig> config(new ConvertersFactoryConfig());
        config->TimeoutValue(timeout);
        return (manager != nullptr ? manager : m_Manager.get())->CreateProxyFactory(m_Stop, config);
    }

    std::atomic<bool> m_Stop{false};
    std::unique_ptr<ProxyManager> m_Manager;
};

TEST_F(ProxyConverterTest, DocumentsConvertAsInProcess)
{
    const std::u16string plain = u"\uFEFFPlain text, converted in the module.";
    std::string utf16(reinterpret_cast<const char*>(plain.data()), plain.size() * 2);
    const std::string html =
        "<html><head><title>Proxy page</title><meta name=\"author\" content=\"Ann Author\"></head>"
        "<body><h1>Heading</h1><p>See <a href=\"http://example.org/a\">the first</a> and "
        "<a href=\"b.html\">the second</a>.</p></body></html>";
    const std::string zip = VorskCompression::Testing::BuildZip(
                                {{"Docs/ReadMe.txt", "Read me first.\n"}, {"Notes.txt", "Second member.\n"}})
                                .bytes;
    const std::string pdf = Vorsk::Testing::ReadFile(std::string(ZORVO_PDF_TEST_DATA) + "/info.pdf");
    ASSERT_FALSE(pdf.empty());

    ConvertersFactory local(m_Scratch.Path(), nullptr);
    const auto factory = Factory();
    for (const std::string& document : {utf16, html, zip, pdf}) {
        ProxyRun inProcess(document);
        const Outcome expected = inProcess.Go(local, CONVERTER_TYPE_NONE);
        ProxyRun proxied(document);
        const Outcome got = proxied.Go(*factory, CONVERTER_TYPE_NONE);
        ASSERT_EQ(got.type, nullptr) << Platform::NarrowToUtf8(got.text);
        ASSERT_EQ(expected.type, nullptr);
        EXPECT_FALSE(got.output.empty());
        EXPECT_EQ(got.output, expected.output);
        // Text, information, links and attachments.
        EXPECT_EQ(got.post, expected.post);
        for (std::size_t i = 0; i < proxied.extra.size(); ++i)
            EXPECT_EQ(proxied.extra[i].Bytes(), inProcess.extra[i].Bytes()) << "extra buffer " << i;
    }

    // Every kind goes to the module, PDFs included; the kind is the local
    // converter's.
    for (const CONVERTER_TYPE_ENUM type : {CONVERTER_TYPE_PDF, CONVERTER_TYPE_HTML, CONVERTER_TYPE_TXT}) {
        const auto converter = factory->CreateConverter(type);
        ASSERT_FALSE(converter.IsNull());
        EXPECT_NE(dynamic_cast<const ProxyConverter*>(converter.Get()), nullptr);
        EXPECT_EQ(converter->ConverterType(), type);
        EXPECT_EQ(converter->FileType(), local.CreateConverter(type)->FileType());
    }
    EXPECT_TRUE(factory->CreateConverter(CONVERTER_TYPE_NONE).IsNull());
}

TEST_F(ProxyConverterTest, EveryResultCodeRaisesItsClassWithTheModulesText)
{
    struct Case {
        std::string behaviour;
        const std::type_info& type;
        std::u16string text;
    };
    const Case cases[] = {
        {"throw 1 locked", typeid(EncryptedDocumentException), u"locked"},
        {"throw 2 no copies", typeid(CopyProtectedDocumentException), u"no copies"},
        {"throw 3 broken", typeid(CorruptedDocumentException), u"broken"},
        {"throw 4 charset", typeid(UnsupportedCharsetException), u"charset"},
        {"throw 5 version", typeid(UnsupportedVersionException), u"version"},
        {"throw 6 device", typeid(NoOutputDeviceException), u"device"},
        {"throw 8 stopped", typeid(StopException), u"stopped"},
        {"throw 9 cannot", typeid(CannotConvertException), u"cannot"},
        {"throw 10 format", typeid(InvalidFormatCustomConversionException), u"format"},
        {"throw 11 custom", typeid(InvalidCustomConverterException), u"custom"},
        {"throw 12 post", typeid(InvalidPostConversionException), u"post"},
        {"throw 13 rejected", typeid(RejectedPostConversionException), u"rejected"},
        {"throw 14 out of order", typeid(UnhandledException), u"out of order"},
        {"throw-int", typeid(UnhandledException), u"Unknown exception"},
    };
    const auto factory = Factory();
    for (const Case& c : cases) {
        const Outcome outcome = Convert(*factory, Behaviour(c.behaviour));
        ASSERT_NE(outcome.type, nullptr) << c.behaviour;
        EXPECT_EQ(*outcome.type, c.type) << c.behaviour << ": " << Name(outcome);
        EXPECT_EQ(outcome.text, c.text) << c.behaviour;
        // A failure reads no post-conversion data: the device is untouched.
        EXPECT_TRUE(outcome.output.empty()) << c.behaviour;
    }
    // 14 with an empty text: the type's name.
    const Outcome unnamed = Convert(*factory, Behaviour("throw 14"));
    ASSERT_NE(unnamed.type, nullptr);
    EXPECT_EQ(*unnamed.type, typeid(UnhandledException));
    EXPECT_NE(unnamed.text.find(u"EmptyTextError"), std::u16string::npos) << Platform::NarrowToUtf8(unnamed.text);
    // The factory converts on after every failure.
    EXPECT_EQ(Convert(*factory, "still there").type, nullptr);
}

TEST_F(ProxyConverterTest, StopsByIdEarlyAndDuringShutdown)
{
    const auto factory = Factory();
    // Stopped by id while it runs: code 8.
    {
        ProxyRun run(Behaviour("wait-stop"));
        Outcome outcome;
        std::thread converting = run.Start(*factory, outcome);
        run.WaitForModule();
        m_Manager->StopConversion(factory);
        converting.join();
        ASSERT_NE(outcome.type, nullptr);
        EXPECT_EQ(*outcome.type, typeid(StopException)) << Name(outcome);
    }
    // A stop that arrives before its conversion: kept until it comes.
    factory->ConversionID(ProxyStruct::ConversionRequest::PeekNextConversionID());
    m_Manager->StopConversion(factory);
    const Outcome early = Convert(*factory, Behaviour("wait-stop"));
    ASSERT_NE(early.type, nullptr);
    EXPECT_EQ(*early.type, typeid(StopException));
    // The next conversion is not stopped.
    EXPECT_EQ(Convert(*factory, "after the stop").type, nullptr);

    // The module shuts down under a conversion: code 15, a module lost
    // with no part of the document's.
    ProxyRun run(Behaviour("wait-stop"));
    Outcome outcome;
    std::thread converting = run.Start(*factory, outcome);
    run.WaitForModule();
    m_Manager->Stop();
    converting.join();
    ASSERT_NE(outcome.type, nullptr);
    EXPECT_EQ(*outcome.type, typeid(ModuleLostException)) << Name(outcome);
    EXPECT_EQ(outcome.text, u"The conversion module has been shut down.");
}

TEST_F(ProxyConverterTest, CallersStopFlagWinsOverSuccessAndDropsProgress)
{
    const auto factory = Factory();
    ProxyRun run(Behaviour("progress 4 5"));
    std::size_t seenAtStop = 0;
    run.conversion.entry->onProgress = [&](double progress) {
        if (progress > 0 && progress < 1 && !run.conversion.stop) {
            run.conversion.stop = true;
            seenAtStop = run.conversion.entry->reports.size();
        }
    };
    const Outcome outcome = run.Go(*factory);
    ASSERT_NE(outcome.type, nullptr);
    EXPECT_EQ(*outcome.type, typeid(StopException));
    EXPECT_TRUE(outcome.text.empty());
    // Progress after the stop was dropped; the module's text arrived.
    EXPECT_EQ(outcome.progress.size(), seenAtStop);
    EXPECT_NE(outcome.output.find(u"The body of the test document."), std::u16string::npos);
    // A stop raised before the call sends nothing.
    ProxyRun before("never sent");
    before.conversion.stop = true;
    const Outcome refused = before.Go(*factory);
    ASSERT_NE(refused.type, nullptr);
    EXPECT_EQ(*refused.type, typeid(StopException));
}

TEST_F(ProxyConverterTest, EveryChangeOfTheModulesEntrySendsOneProgress)
{
    const auto factory = Factory();
    const Outcome none = Convert(*factory, Behaviour("changes 0"));
    const Outcome seven = Convert(*factory, Behaviour("changes 7"));
    ASSERT_EQ(none.type, nullptr);
    ASSERT_EQ(seven.type, nullptr);
    EXPECT_EQ(seven.progress.size(), none.progress.size() + 7);
    EXPECT_EQ(none.progress.front(), 0.0);
    EXPECT_EQ(none.progress.back(), 1.0);
}

TEST_F(ProxyConverterTest, TimeOutZeroTakesTheManagersDefault)
{
    // The manager's default (600 s) guards a configuration without one.
    const auto guarded = Factory(0);
    EXPECT_EQ(guarded->Timeout(), 600u);
    EXPECT_EQ(Factory(3)->Timeout(), 3u);
    ASSERT_EQ(Convert(*guarded, "guarded").type, nullptr);
    EXPECT_EQ(m_Manager->Watchdog()->TimerCount(), 1u);

    // A default of 0 restores "no watchdog" when no deadline is set either:
    // nothing is armed.
    auto manager = Manager(0, std::string(PIPE) + "-UNGUARDED", false, ZORVO_PROXY_TEST_MODULE, 0);
    const auto unguarded = Factory(0, manager.get());
    EXPECT_EQ(unguarded->Timeout(), 0u);
    ASSERT_EQ(Convert(*unguarded, Behaviour("silent 50")).type, nullptr);
    EXPECT_EQ(manager->Watchdog()->TimerCount(), 0u);
    manager->Kill();
}

TEST_F(ProxyConverterTest, WatchdogKeepsTalkersAndKillsSilentModules)
{
    // 3 s of work, reporting every 100 ms, outlives a 2 s limit. The limit
    // leaves room for a loaded machine, where the first report can come
    // late.
    const auto factory = Factory(2);
    const Outcome talkative = Convert(*factory, Behaviour("progress 30 100"));
    ASSERT_EQ(talkative.type, nullptr) << Name(talkative) << " " << Vorsk::Testing::Utf8(talkative.text);
    const Vorsk::SmartPtr<ProxyModuleProcess> first = m_Manager->ProcessHandle();
    EXPECT_FALSE(first->HasEnded());

    // A silent conversion is killed with its module; a conversion on
    // another factory of the module loses its pipe.
    const auto other = Factory(30);
    ProxyRun talker(Behaviour("progress 200 100"));
    Outcome talked;
    std::thread talking = talker.Start(*other, talked);
    talker.WaitForModule();
    const Outcome silent = Convert(*factory, Behaviour("silent 20000"));
    talking.join();
    ASSERT_NE(silent.type, nullptr);
    EXPECT_EQ(*silent.type, typeid(TimeoutException)) << Name(silent);
    EXPECT_TRUE(silent.text.empty());
    // Killed by another conversion's watchdog: lost, with no part of its
    // own document.
    ASSERT_NE(talked.type, nullptr);
    EXPECT_EQ(*talked.type, typeid(ModuleLostException)) << Name(talked);
    EXPECT_EQ(talked.text, u"The conversion module has been shut down.");
    int status = 0;
    EXPECT_TRUE(first->WaitForEnd(20000, status));
    EXPECT_EQ(status, -SIGKILL);
    // Both factories are done for; the next one starts a new module.
    EXPECT_EQ(*Convert(*other, "gone").type, typeid(ModuleLostException));
    const auto next = Factory(1);
    EXPECT_NE(m_Manager->ProcessHandle().Get(), first.Get());
    EXPECT_EQ(Convert(*next, "converts again").type, nullptr);
}

// A PDF page of forms nested 9 deep (hours of reading) past its silence
// limit is stopped in the module, alone: the module and a conversion on
// another of its factories go on, and the bomb's own factory converts the
// next document.
TEST_F(ProxyConverterTest, APDFPastItsLimitEndsAloneAndTheModuleGoesOn)
{
    const auto bombs = Factory(2);
    const auto others = Factory(60);
    // Converts the first document of each factory, so that the module
    // is the one both keep.
    ASSERT_EQ(Convert(*bombs, NestedFormsPDF("warmupword", 0), CONVERTER_TYPE_PDF).type, nullptr);
    const Vorsk::SmartPtr<ProxyModuleProcess> module = m_Manager->ProcessHandle();
    ProxyRun talker(Behaviour("progress 100 100"));
    Outcome talked;
    std::thread talking = talker.Start(*others, talked);
    talker.WaitForModule();
    const Outcome bomb = Convert(*bombs, NestedFormsPDF("bombfirstpage", 9), CONVERTER_TYPE_PDF);
    // Ended by its stop, not by its module's end: the talker is still at
    // its work.
    EXPECT_FALSE(module->HasEnded());
    ASSERT_NE(bomb.type, nullptr);
    EXPECT_EQ(*bomb.type, typeid(TimeoutException)) << Name(bomb) << " " << Vorsk::Testing::Utf8(bomb.text);
    talking.join();
    EXPECT_EQ(talked.type, nullptr) << Name(talked) << " " << Vorsk::Testing::Utf8(talked.text);
    const Outcome next = Convert(*bombs, NestedFormsPDF("nextdocumentword", 0), CONVERTER_TYPE_PDF);
    EXPECT_EQ(next.type, nullptr) << Name(next);
    EXPECT_NE(next.output.find(u"nextdocumentword"), std::u16string::npos);
    EXPECT_EQ(m_Manager->ProcessHandle().Get(), module.Get());
    EXPECT_FALSE(module->HasEnded());
}

// A stop (the document's, or the service's) ends a PDF page of nested
// forms at once, and so does the module's shutdown: a stopping service
// waits for neither.
TEST_F(ProxyConverterTest, AStopEndsAPDFPageOfNestedFormsAtOnce)
{
    const auto factory = Factory();
    for (const bool shutdown : {false, true}) {
        ProxyRun run(NestedFormsPDF("bombfirstpage", 9));
        // Its first page done (half of the document), the module goes on
        // into the forms.
        run.conversion.entry->onProgress = [&run](double progress) {
            if (progress > 0.0 && progress < 1.0)
                run.reported += 2;
        };
        Outcome outcome;
        std::thread converting([&] { outcome = run.Go(*factory, CONVERTER_TYPE_PDF); });
        run.WaitForModule();
        const Vorsk::SmartPtr<ProxyModuleProcess> module = m_Manager->ProcessHandle();
        const auto stopped = std::chrono::steady_clock::now();
        if (shutdown)
            m_Manager->Stop();
        else
            m_Manager->StopConversion(factory);
        converting.join();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count(), 5.0) << shutdown;
        ASSERT_NE(outcome.type, nullptr) << shutdown;
        if (!shutdown) {
            EXPECT_EQ(*outcome.type, typeid(StopException)) << Name(outcome);
            EXPECT_FALSE(module->HasEnded());
        } else {
            int status = 0;
            EXPECT_TRUE(module->WaitForEnd(5000, status));
        }
    }
}

TEST_F(ProxyConverterTest, OldModulesTimerNeverReachesItsSuccessor)
{
    const auto factory = Factory();
    const Vorsk::SmartPtr<ProxyTimer> old = m_Manager->Watchdog();
    m_Manager->Kill();
    const auto next = Factory();
    ASSERT_NE(m_Manager->ProcessHandle().Get(), old->Module().Get());
    int owner = 0;
    old->Arm(&owner, std::chrono::milliseconds(1));
    while (!old->Fired(&owner))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(m_Manager->ProcessHandle()->HasEnded());
    EXPECT_EQ(Convert(*next, "still converting").type, nullptr);
}

TEST_F(ProxyConverterTest, CrashingExhaustingAndHangingConvertersLeaveAWorkingManager)
{
    struct Case {
        std::string behaviour;
        std::uint32_t timeout;  // seconds of silence the module is allowed
        const std::type_info* type;
    };
    // A crashing module may take its time to end (sanitizer builds report
    // first): only the hang is left to the watchdog.
    std::vector<Case> cases = {
        {"segfault", 60, &typeid(CommunicationException)},
        {"hang", 1, &typeid(TimeoutException)},
    };
    // Sanitizer builds run the module without a memory limit.
    if (ProxyModuleProcess::LimitsMemory())
        cases.push_back({"allocate", 60, &typeid(UnhandledException)});
    // The test module, and the conversion module program built with the
    // same test converters.
    std::vector<std::string> modules = {ZORVO_PROXY_TEST_MODULE};
#ifdef KYTO_CONVERTER_TEST_MODULE
    modules.push_back(KYTO_CONVERTER_TEST_MODULE);
#endif
    for (std::size_t m = 0; m < modules.size(); ++m) {
        const auto manager = Manager(600, std::string(PIPE) + "-FAULTS-" + std::to_string(m), false, modules[m]);
        for (const Case& c : cases) {
            const auto factory = Factory(c.timeout, manager.get());
            const Outcome outcome = Convert(*factory, Behaviour(c.behaviour));
            ASSERT_NE(outcome.type, nullptr) << modules[m] << " " << c.behaviour;
            EXPECT_EQ(*outcome.type, *c.type) << modules[m] << " " << c.behaviour << ": " << Name(outcome);
            const auto next = Factory(1, manager.get());
            EXPECT_EQ(Convert(*next, "converts again").type, nullptr) << modules[m] << " " << c.behaviour;
        }
        manager->Stop();
    }
}

TEST_F(ProxyConverterTest, EightFactoriesConvertAtOnce)
{
    constexpr int FACTORIES = 8;
    constexpr int CONVERSIONS = 25;
    m_Manager = Manager(600, PIPE, true);
    std::vector<Vorsk::SmartPtr<ProxyConvertersFactory>> factories;
    for (int i = 0; i < FACTORIES; ++i)
        factories.push_back(Factory(30));
    std::vector<std::thread> threads;
    std::atomic<int> converted{0};
    for (int i = 0; i < FACTORIES; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < CONVERSIONS; ++n) {
                const std::string words = "factory " + std::to_string(i) + " conversion " + std::to_string(n);
                const Outcome outcome = Convert(*factories[static_cast<std::size_t>(i)], words);
                if (outcome.type == nullptr && outcome.output.find(Platform::WidenUtf8(words)) != std::u16string::npos)
                    ++converted;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(converted.load(), FACTORIES * CONVERSIONS);
    // Timers are pooled: at most one per conversion at once.
    EXPECT_LE(m_Manager->Watchdog()->TimerCount(), static_cast<std::size_t>(FACTORIES));
    // Every factory pipe was established and ended cleanly.
    factories.clear();
    const Vorsk::SmartPtr<ProxyModuleProcess> module = m_Manager->ProcessHandle();
    m_Manager->Stop();
    int status = -1;
    ASSERT_TRUE(module->WaitForEnd(20000, status));
    const std::string log = Vorsk::Testing::ReadFile(m_Scratch.File(std::string(PIPE) + ".log"));
    const auto count = [&](const std::string& text) {
        std::size_t found = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("Factory connected"), static_cast<std::size_t>(FACTORIES)) << log;
    EXPECT_EQ(count("Factory disconnected"), static_cast<std::size_t>(FACTORIES)) << log;
    EXPECT_EQ(count("Disconnected ("), 0u) << log;
}

// The module's account lacks CAP_SYS_NICE: it may lower its threads'
// priority but never raise one, above the module's base nor back up to a
// level it left. A priority it may not take is taken as the nearest lower
// one the thread may (its base for a new thread, its own level for one
// lowered before), the module converts on, and its log says so once per
// priority asked, never per factory or document. Lowering keeps working.
TEST_F(ProxyConverterTest, APriorityTheModuleMayNotTakeIsTakenAsTheNearestItMay)
{
    using Level = VorskThread::ThreadPriority;
    m_Manager = Manager(600, PIPE, true);
    struct Step {
        Level::Priority asked;
        bool refused;
        // The nices over the module's base of every factory, oldest first,
        // the step's new one last.
        std::vector<int> nices;
    };
    const Step steps[] = {
        {Level::HIGHEST, true, {0}},
        {Level::TIME_CRITICAL, true, {0, 0}},
        {Level::ABOVE_NORMAL, true, {0, 0, 0}},
        {Level::LOWEST, false, {4, 4, 4, 4}},
        {Level::BELOW_NORMAL, true, {4, 4, 4, 4, 2}},
        {Level::HIGHEST, true, {4, 4, 4, 4, 2, 0}},
    };
    std::vector<Vorsk::SmartPtr<ProxyConvertersFactory>> factories;
    Vorsk::SmartPtr<ProxyModuleProcess> module;
    std::string pid;
    int base = 0;
    std::vector<std::int32_t> logged;
    int document = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.asked));
        // Sent before the factory is made, on the same pipe (the first one
        // when the module connects): the module has served the command once
        // the factory's name is back.
        m_Manager->Priority(step.asked);
        factories.push_back(Factory());
        if (module.IsNull()) {
            module = m_Manager->ProcessHandle();
            pid = std::to_string(module->ProcessID());
            base = ZorvoConverters::Testing::NiceOfStat(Vorsk::Testing::ReadFile("/proc/" + pid + "/stat"));
            const std::string limits = Vorsk::Testing::ReadFile("/proc/" + pid + "/limits");
            if (limits.find("Max nice priority         0 ") == std::string::npos) {
                factories.clear();
                m_Manager->Stop();
                GTEST_SKIP() << "the module's account may raise priorities here:\n" << limits;
            }
        }
        ASSERT_EQ(m_Manager->ProcessHandle().Get(), module.Get()) << "the module ended";
        for (const auto& factory : factories) {
            const std::string words = "document " + std::to_string(++document);
            const Outcome outcome = Convert(*factory, words);
            ASSERT_EQ(outcome.type, nullptr) << Platform::NarrowToUtf8(outcome.text);
            EXPECT_NE(outcome.output.find(Platform::WidenUtf8(words)), std::u16string::npos);
        }
        std::vector<int> expected;
        for (const int over : step.nices)
            expected.push_back(std::min(base + over, 19));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ZorvoConverters::Testing::NicesOf("ConverterThread", pid), expected);
        if (step.refused)
            logged.push_back(step.asked);
    }
    factories.clear();
    m_Manager->Stop();
    int status = -1;
    ASSERT_TRUE(module->WaitForEnd(20000, status));
    EXPECT_EQ(status, 0);
    const std::string log = Vorsk::Testing::ReadFile(m_Scratch.File(std::string(PIPE) + ".log"));
    const std::string notTaken = "The conversion threads may not take the priority ";
    std::vector<std::int32_t> said;
    for (std::size_t at = log.find(notTaken); at != std::string::npos; at = log.find(notTaken, at + 1))
        said.push_back(std::atoi(log.c_str() + at + notTaken.size()));
    EXPECT_EQ(said, logged) << log;
    EXPECT_NE(log.find("Quitting."), std::string::npos) << log;
}

// A conversion that reports progress for ever is ended at its overall
// deadline, which no progress moves (its silence limit would let it run):
// the module is killed, the error says it was the deadline, and the next
// factory converts on a new module.
TEST_F(ProxyConverterTest, ADeadlineEndsAConversionThatTalksForEver)
{
    auto manager = Manager(600, std::string(PIPE) + "-DEADLINE", false, ZORVO_PROXY_TEST_MODULE, 3);
    // Its silence limit is 10 s, its deadline 3 s.
    const auto factory = Factory(10, manager.get());
    EXPECT_EQ(factory->Deadline(), 3u);
    // 20 s of work reporting every 2 s: the silence limit alone lets it
    // convert.
    const auto start = std::chrono::steady_clock::now();
    const Outcome talker = Convert(*factory, Behaviour("progress 10 2000"));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_NE(talker.type, nullptr);
    EXPECT_EQ(*talker.type, typeid(TimeoutException)) << Name(talker);
    EXPECT_EQ(talker.text, u"The conversion went on past its deadline of 3 seconds");
    // The caller's own first report, then the module's.
    EXPECT_GE(talker.progress.size(), 2u);
    EXPECT_GE(took, std::chrono::seconds(3));
    EXPECT_LT(took, std::chrono::seconds(15));
    const Vorsk::SmartPtr<ProxyModuleProcess> first = manager->ProcessHandle();
    int status = 0;
    ASSERT_TRUE(first->WaitForEnd(20000, status));
    EXPECT_EQ(status, -SIGKILL);
    const auto next = Factory(30, manager.get());
    EXPECT_NE(manager->ProcessHandle().Get(), first.Get());
    EXPECT_EQ(Convert(*next, "within the deadline").type, nullptr);
    manager->Stop();
}

// A result keeps at most the links and bytes of its factory's bounds: links
// past them are dropped and the document converts with the others; bytes
// past them are left unread, the document converts with what came before
// and the factory's connection is closed (its next conversion finds the
// module lost, and a new factory converts). The caller's log says so each
// time, naming the document.
TEST_F(ProxyConverterTest, AResultKeepsNoMoreThanItsBounds)
{
    ProxyResultBounds bounds;
    bounds.Links = 1000;
    bounds.Bytes = 1024 * 1024;
    m_Manager->ResultBounds(bounds);
    const auto factory = Factory();
    EXPECT_EQ(factory->ResultBounds().Links, 1000u);
    Vorsk::SmartPtr<ZorvoConverters::Testing::ProxyRecordingLog> log(new ZorvoConverters::Testing::ProxyRecordingLog());

    ProxyRun links(Behaviour("links 5000"));
    links.conversion.entry->SetLog(log);
    const Outcome linked = links.Go(*factory);
    ASSERT_EQ(linked.type, nullptr) << Name(linked) << " " << Vorsk::Testing::Utf8(linked.text);
    EXPECT_EQ(links.device->GetLinkS().size(), 1000u);
    EXPECT_NE(linked.output.find(u"The body of the test document."), std::u16string::npos);
    EXPECT_EQ(log->Count(u"The conversion of file:///docs/sample.txt reported 5000 links: the first 1000 are kept, "
                         u"the others dropped"),
              1u)
        << Vorsk::Testing::Utf8(log->Comments().empty() ? u"" : log->Comments().front());
    // Within the bounds: nothing dropped, nothing logged.
    log->Clear();
    ProxyRun few(Behaviour("links 10"));
    few.conversion.entry->SetLog(log);
    ASSERT_EQ(few.Go(*factory).type, nullptr);
    EXPECT_EQ(few.device->GetLinkS().size(), 10u);
    EXPECT_TRUE(log->Comments().empty());

    // 200 000 lines of text, far more than 1 MiB in UTF-16.
    std::string large;
    for (int i = 0; i < 200000; ++i)
        large += "line " + std::to_string(i) + "\n";
    ProxyRun cut(large);
    cut.conversion.entry->SetLog(log);
    const Outcome kept = cut.Go(*factory);
    ASSERT_EQ(kept.type, nullptr) << Name(kept) << " " << Vorsk::Testing::Utf8(kept.text);
    EXPECT_NE(kept.output.find(u"line 0"), std::u16string::npos);
    EXPECT_EQ(kept.output.find(u"line 199999"), std::u16string::npos);
    EXPECT_LE(cut.text.Bytes().size(), std::size_t(1024 * 1024));
    EXPECT_EQ(log->Count(u"The conversion of file:///docs/sample.txt sent more than 1048576 bytes: the document is "
                         u"indexed with what came before"),
              1u);
    const Outcome closed = Convert(*factory, "after the cut");
    ASSERT_NE(closed.type, nullptr);
    EXPECT_EQ(*closed.type, typeid(ModuleLostException)) << Name(closed);
    EXPECT_EQ(Convert(*Factory(), "a new factory").type, nullptr);
}

// A module whose answer cannot be read (here a success without its device's
// data) fails the conversion as an unexpected exception of the module: no
// reader's error reaches the caller, and the factory's connection closes.
TEST_F(ProxyConverterTest, AnAnswerOutOfFormFailsAsTheModulesFault)
{
    ::setenv("KYTO_PROXY_TEST_FAKE", "1", 1);
    const auto factory = Factory();
    ::unsetenv("KYTO_PROXY_TEST_FAKE");
    const Outcome garbled = Convert(*factory, "any document");
    ASSERT_NE(garbled.type, nullptr);
    EXPECT_EQ(*garbled.type, typeid(UnhandledException)) << Name(garbled);
    EXPECT_EQ(garbled.text, u"The conversion module's answer is out of form");
    const Outcome after = Convert(*factory, "any document");
    ASSERT_NE(after.type, nullptr);
    EXPECT_EQ(*after.type, typeid(ModuleLostException)) << Name(after);
    m_Manager->Kill();
}

// How a conversion's module went tells whether the conversion may have
// broken it: killed from outside during the conversion, or gone before the
// request went out (the module of an idle factory killed), the module is
// lost (ModuleLostException); a fault during the conversion may be the
// document's (a plain CommunicationException).
TEST_F(ProxyConverterTest, AModuleLostFromOutsideIsToldApartFromOneThatBroke)
{
    const auto idle = Factory(30);
    const Vorsk::SmartPtr<ProxyModuleProcess> first = m_Manager->ProcessHandle();
    ASSERT_TRUE(first->Kill());
    int status = 0;
    ASSERT_TRUE(first->WaitForEnd(20000, status));
    const Outcome stale = Convert(*idle, "never reaches a module");
    ASSERT_NE(stale.type, nullptr);
    EXPECT_EQ(*stale.type, typeid(ModuleLostException)) << Name(stale);

    const auto killed = Factory(30);
    ProxyRun run(Behaviour("progress 2000 10"));
    Outcome outcome;
    std::thread converting = run.Start(*killed, outcome);
    run.WaitForModule();
    const Vorsk::SmartPtr<ProxyModuleProcess> second = m_Manager->ProcessHandle();
    ASSERT_NE(second.Get(), first.Get());
    ASSERT_TRUE(second->Kill());
    converting.join();
    ASSERT_NE(outcome.type, nullptr);
    EXPECT_EQ(*outcome.type, typeid(ModuleLostException)) << Name(outcome);
    EXPECT_EQ(outcome.text, u"The conversion module has been shut down.");

    const Outcome crashed = Convert(*Factory(30), Behaviour("segfault"));
    ASSERT_NE(crashed.type, nullptr);
    EXPECT_EQ(*crashed.type, typeid(CommunicationException)) << Name(crashed);
    EXPECT_EQ(crashed.text, u"The conversion module has been shut down.");
}

// Eight threads convert while the module is killed (SIGKILL) and, later,
// crashed by a document: a thread whose conversion the module took with it
// converts again on a new factory. The crashing document, tried twice as
// the indexer tries a document, crashes a module each time and fails alone;
// every other document converts (the module dies three times here, so one
// may be caught by each death), and none waits longer than the watchdog's
// bound.
TEST_F(ProxyConverterTest, ADeadModuleCostsOneDocument)
{
    constexpr int THREADS = 8;
    constexpr int CONVERSIONS = 30;
    constexpr std::uint32_t BOUND = 30; // seconds: the watchdog's
    m_Manager = Manager(BOUND);
    // The tries of the default waits (a minute) that a dead module must not cost.
    ProxyWaits waits = m_Manager->Waits();
    waits.RetryDelay = ProxyWaits().RetryDelay;
    waits.Retries = ProxyWaits().Retries;
    m_Manager->Waits(waits);
    const auto newFactory = [&] {
        Vorsk::SmartPtr<ConvertersFactoryConfig> config(new ConvertersFactoryConfig());
        config->TimeoutValue(BOUND);
        return m_Manager->CreateProxyFactory(m_Stop, config);
    };
    const Vorsk::SmartPtr<ProxyModuleProcess> first = [&] {
        const auto factory = newFactory();
        return factory->Watchdog()->Module();
    }();
    std::atomic<int> converted{0};
    std::atomic<bool> killed{false};
    std::atomic<int> failed{0};
    std::atomic<int> crashFailures{0};
    std::atomic<long long> longest{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&, i] {
            Vorsk::SmartPtr<ProxyConvertersFactory> factory;
            for (int n = 0; n < CONVERSIONS; ++n) {
                // Thread 0's document in the middle crashes the module, once
                // the kill is done.
                const bool crash = i == 0 && n == CONVERSIONS / 2;
                if (crash) {
                    while (!killed.load())
                        std::this_thread::yield();
                }
                const std::string words = "thread " + std::to_string(i) + " document " + std::to_string(n);
                const std::string document = crash ? Behaviour("segfault") : words;
                const auto start = std::chrono::steady_clock::now();
                bool done = false;
                // One try more than the module deaths of the test for the
                // others; two for the crashing document.
                const int tries = crash ? 2 : 4;
                for (int attempt = 0; attempt < tries && !done; ++attempt) {
                    try {
                        if (factory.IsNull())
                            factory = newFactory();
                    } catch (const CommunicationException&) {
                        factory = nullptr;
                        continue;
                    }
                    const Outcome outcome = Convert(*factory, document);
                    if (outcome.type == nullptr) {
                        done = outcome.output.find(Platform::WidenUtf8(words)) != std::u16string::npos;
                    } else {
                        // The module went away: a new factory for the next try.
                        factory = nullptr;
                        if (crash)
                            ++crashFailures;
                    }
                }
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start).count();
                for (long long seen = longest.load(); took > seen && !longest.compare_exchange_weak(seen, took);) {
                }
                if (done)
                    ++converted;
                else if (!crash)
                    ++failed;
            }
        });
    }
    // The kill comes once conversions are under way on every thread.
    while (converted.load() < 2 * THREADS)
        std::this_thread::yield();
    EXPECT_TRUE(first->Kill());
    killed = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(converted.load(), THREADS * CONVERSIONS - 1);
    EXPECT_EQ(crashFailures.load(), 2);
    EXPECT_LT(longest.load(), static_cast<long long>(BOUND) * 1000);
    m_Manager->Stop();
}

} // namespace ProxyConverterTesting
