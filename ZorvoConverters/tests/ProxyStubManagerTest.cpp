// The conversion module's side of the manager pipe and of the factory
// pipes, driven in process by a client that writes the protocol's bytes.

#include "ConvertersTestDevices.h"
#include "ProxyTestSupport.h"

#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyStubManager.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <Platform/PipeSocket.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThread.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace ZorvoConvertersNS;
using ZorvoConverters::Testing::ProxyRecordingLog;
using ZorvoConverters::Testing::OpenProxyPipe;

class ProxyStubManagerTest : public ZorvoConverters::Testing::ProxyRuntimeTest {
protected:
    void StartModule(VorskThread::EventSemaphore* stop = nullptr)
    {
        m_Module = std::thread([this, stop] {
            ProxyStubManager::Process(PIPE, m_Scratch.Path(), stop, m_Busy, m_Log);
        });
    }
    void JoinModule()
    {
        if (m_Module.joinable())
            m_Module.join();
    }
    ~ProxyStubManagerTest() override
    {
        m_Log->Release();
        JoinModule();
    }

    // Sends one message of `bytes` and, when `reply`, reads the reply's bytes.
    static std::string Exchange(VorskWindows::NamedPipe& pipe, const std::string& bytes, bool reply)
    {
        Vorsk::BinaryStream stream(pipe);
        stream.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        pipe.EndMessage();
        if (!reply)
            return std::string();
        pipe.ReadMessage();
        std::string answer;
        char byte;
        while (!pipe.EndOfFile() && stream.Get(&byte, 1) == 1)
            answer += byte;
        pipe.EndMessage();
        return answer;
    }

    static std::string Command(std::int32_t code) { return Vorsk::Testing::Encode(code); }
    static std::string Command(std::int32_t code, std::int32_t value)
    {
        return Vorsk::Testing::Encode(code) + Vorsk::Testing::Encode(value);
    }

    // Sends a conversion on a factory pipe and reads the module's replies,
    // the result last; the number of progress messages.
    static int Converse(VorskWindows::ClientNamedPipe& factory, const ProxyStruct::ConversionRequest& request,
                        ProxyStruct::ConversionResult& result)
    {
        Vorsk::BinaryStream stream(factory);
        stream << std::int32_t(ProxyProtocol::FACTORY_CONVERSION) << request;
        factory.EndMessage();
        int progress = 0;
        for (std::int32_t kind = 0;;) {
            stream >> kind;
            if (kind == ProxyProtocol::REPLY_RESULT)
                break;
            double value = 0;
            stream >> value;
            factory.EndMessage();
            ++progress;
        }
        stream >> result;
        factory.EndMessage();
        return progress;
    }

    static constexpr const char* PIPE = "StubManager";
    Vorsk::InterlockedCounter m_Busy;
    Vorsk::SmartPtr<ProxyRecordingLog> m_Log{new ProxyRecordingLog()};
    std::thread m_Module;
};

TEST_F(ProxyStubManagerTest, ManagerCommandsByteForByte)
{
    StartModule();
    auto pipe = OpenProxyPipe(PIPE);  // sends the opening 0
    const std::string version = std::string("\x0A\x00", 2) + "2004101501";
    EXPECT_EQ(Exchange(*pipe, Command(2), true), version);
    EXPECT_EQ(Exchange(*pipe, Command(4), true), std::string("\x0D\x00", 2) + "StubManager-1");
    EXPECT_EQ(Exchange(*pipe, Command(4), true), std::string("\x0D\x00", 2) + "StubManager-2");
    Exchange(*pipe, Command(3, VorskThread::ThreadPriority::BELOW_NORMAL), false);
    Exchange(*pipe, Command(5, 77), false);
    // An unknown command is skipped with its message.
    Exchange(*pipe, Command(9, 12345), false);
    EXPECT_EQ(Exchange(*pipe, Command(2), true), version);
    Exchange(*pipe, Command(1), false);
    JoinModule();
    const auto comments = m_Log->Comments();
    ASSERT_GE(comments.size(), 3u);
    EXPECT_EQ(comments.front(), u"Waiting for connection (Pipe name: \"StubManager\").");
    EXPECT_EQ(comments[1].rfind(u"Connected to ", 0), 0u);
    EXPECT_EQ(comments.back(), u"Quitting.");
    EXPECT_EQ(m_Log->Count(u"Disconnected"), 0u);
}

TEST_F(ProxyStubManagerTest, ClientGoneWithoutDisconnectEndsEveryFactory)
{
    StartModule();
    {
        auto pipe = OpenProxyPipe(PIPE);
        EXPECT_EQ(Exchange(*pipe, Command(4), true).substr(2), "StubManager-1");
        EXPECT_EQ(Exchange(*pipe, Command(4), true).substr(2), "StubManager-2");
        auto factory = OpenProxyPipe("StubManager-1");
        m_Log->WaitFor(u"Factory connected (Pipe name: \"StubManager-1\")");
        // Both client ends go without a word; factory 2 was never opened.
    }
    JoinModule();
    const auto comments = m_Log->Comments();
    ASSERT_GE(comments.size(), 2u);
    EXPECT_EQ(comments.back(), u"Quitting.");
    EXPECT_EQ(m_Log->Count(u"Disconnected"), 1u);
    EXPECT_EQ(m_Log->Count(u"Factory disconnected (Pipe name: \"StubManager-1\")"), 1u);
    EXPECT_EQ(m_Log->Count(u"Factory disconnected (Pipe name: \"StubManager-2\")"), 1u);
    EXPECT_EQ(ZorvoConverters::Testing::ThreadsNamedSettling("ConverterThread", 0), 0u);
}

TEST_F(ProxyStubManagerTest, StopEventEndsTheWaitAndShortCommandsTheConnection)
{
    VorskThread::EventSemaphore stop(true, false);
    StartModule(&stop);
    m_Log->WaitFor(u"Waiting for connection (Pipe name: \"StubManager\").");
    stop.Post();
    JoinModule();
    EXPECT_EQ(m_Log->Comments().back(), u"Quitting.");
    EXPECT_EQ(m_Log->Count(u"Disconnected"), 1u);

    // A priority command without its value.
    m_Log->Clear();
    StartModule();
    auto pipe = OpenProxyPipe(PIPE);
    Exchange(*pipe, Command(3), false);
    JoinModule();
    EXPECT_EQ(m_Log->Comments().back(), u"Quitting.");
    EXPECT_EQ(m_Log->Count(u"Disconnected"), 1u);
}

// A manager that never connects: the wait for the first connection ends
// after its bound, and the pipe's socket goes with it.
TEST_F(ProxyStubManagerTest, TheFirstConnectionIsAwaitedForABoundedTime)
{
    std::thread module([this] {
        ProxyStubManager::Process(PIPE, m_Scratch.Path(), nullptr, m_Busy, m_Log, ProxyStubManager::FactoryMaker(),
                                  std::chrono::milliseconds(200));
    });
    module.join();
    EXPECT_EQ(m_Log->Comments().back(), u"Quitting.");
    EXPECT_EQ(m_Log->Count(u"Disconnected"), 1u);
    // No socket is left to connect to (the pipe's lock file stays, as the
    // pipe library keeps it for every pipe).
    for (const auto& entry : std::filesystem::directory_iterator(m_Runtime.Path()))
        EXPECT_EQ(entry.path().extension(), ".lock") << entry.path();

    // A manager that connects within the bound is served as ever.
    StartModule();
    auto pipe = OpenProxyPipe(PIPE); // sends the opening 0
    Exchange(*pipe, Command(1), false);
    JoinModule();
    EXPECT_EQ(m_Log->Count(u"Quitting."), 2u);
}

TEST_F(ProxyStubManagerTest, PriorityReachesLiveFactoriesAndNewOnes)
{
    StartModule();
    auto pipe = OpenProxyPipe(PIPE);
    Exchange(*pipe, Command(4), true);
    auto first = OpenProxyPipe("StubManager-1");
    // The second factory ends (command 1) before the priority changes:
    // command 3 leaves it aside and only the live one takes the priority,
    // even while its thread, held in its last log line, still runs.
    const std::u16string secondGone = u"Factory disconnected (Pipe name: \"StubManager-2\")";
    m_Log->HoldAt(secondGone);
    Exchange(*pipe, Command(4), true);
    {
        auto second = OpenProxyPipe("StubManager-2");
        Exchange(*second, Command(1), false);
        m_Log->WaitFor(secondGone);
    }
    Exchange(*pipe, Command(3, VorskThread::ThreadPriority::LOWEST), false);
    Exchange(*pipe, Command(4), true);  // a round trip: command 3 is done
    const int base = ZorvoConverters::Testing::ProcessNice();
    const int lowest = std::min(base + 4, 19);
    // The first, the second on its last steps, and the third just made.
    EXPECT_EQ(ZorvoConverters::Testing::NicesOf("ConverterThread"), (std::vector<int>{base, lowest, lowest}));
    m_Log->Release();
    // The second's thread returns; the kernel lists it a moment longer.
    EXPECT_EQ(ZorvoConverters::Testing::ThreadsNamedSettling("ConverterThread", 2), 2u);
    auto third = OpenProxyPipe("StubManager-3");
    m_Log->WaitFor(u"Factory connected (Pipe name: \"StubManager-3\")");
    EXPECT_EQ(ZorvoConverters::Testing::NicesOf("ConverterThread"), (std::vector<int>{lowest, lowest}));
    Exchange(*pipe, Command(1), false);
    JoinModule();
}

// A factory whose pipe cannot be opened (its name is taken) ends at once,
// while the manager is still making it: the priority the manager gives the
// new factory, and every later one, passes it by, and the manager goes on
// serving. Several such factories, since each one's end races the manager.
TEST_F(ProxyStubManagerTest, FactoriesWhosePipeCannotOpenLeaveTheManagerServing)
{
    constexpr int TAKEN = 32;
    std::vector<std::unique_ptr<Platform::PipeListener>> taken;
    for (int i = 1; i <= TAKEN; ++i) {
        taken.push_back(std::make_unique<Platform::PipeListener>());
        ASSERT_EQ(taken.back()->Open("StubManager-" + std::to_string(i), 0600), 0);
    }
    StartModule();
    auto pipe = OpenProxyPipe(PIPE);
    Exchange(*pipe, Command(3, VorskThread::ThreadPriority::LOWEST), false);
    for (int i = 1; i <= TAKEN; ++i) {
        const std::string name = "StubManager-" + std::to_string(i);
        EXPECT_EQ(Exchange(*pipe, Command(4), true).substr(2), name);
        m_Log->WaitFor(u"Factory disconnected (Pipe name: \"" + Platform::WidenUtf8(name) + u"\")");
    }
    Exchange(*pipe, Command(3, VorskThread::ThreadPriority::BELOW_NORMAL), false);
    EXPECT_EQ(Exchange(*pipe, Command(2), true), std::string("\x0A\x00", 2) + "2004101501");
    Exchange(*pipe, Command(1), false);
    JoinModule();
    EXPECT_EQ(m_Log->Comments().back(), u"Quitting.");
    EXPECT_EQ(m_Log->Count(u"Disconnected"), 0u);
}

TEST_F(ProxyStubManagerTest, FactoryPipeConvertsAndAnswers)
{
    StartModule();
    auto pipe = OpenProxyPipe(PIPE);
    Exchange(*pipe, Command(4), true);
    auto factory = OpenProxyPipe("StubManager-1");
    Vorsk::BinaryStream stream(*factory);
    ConvertersFactoryConfig config;
    stream << std::int32_t(ProxyProtocol::FACTORY_CONFIGURATION) << std::uint32_t(41) << config;
    factory->EndMessage();

    for (const std::uint32_t configuration : {41u, 42u}) {
        Vorsk::ByteStreamBuf input;
        const std::u16string text = u"\uFEFFHello from the module.";
        input.Write(text.data(), static_cast<std::uint32_t>(text.size() * 2));
        Vorsk::ByteStreamBuf output;
        Vorsk::SmartPtr<TextOutputDevice> device(new TextOutputDevice(&output, "", 0, 0));
        ProxyStruct::ConversionRequest request(&input, false, device.Get());
        request.ConfigurationID = configuration;
        request.ConverterType = CONVERTER_TYPE_TXT;
        request.URI = u"file:///hello.txt";
        ProxyStruct::ConversionResult result(device.Get());
        const int progress = Converse(*factory, request, result);
        if (configuration == 41) {
            EXPECT_EQ(result.Code, 0u) << Platform::NarrowToUtf8(result.Message);
            EXPECT_GT(progress, 0);
            EXPECT_NE(ZorvoConverters::Testing::Units(output).find(u"Hello from the module."), std::u16string::npos);
        } else {
            // No configuration under that id: answered, not dropped.
            EXPECT_EQ(result.Code, ProxyProtocol::RESULT_CANNOT_CONVERT);
        }
    }
    stream << std::int32_t(ProxyProtocol::FACTORY_DISCONNECT);
    factory->EndMessage();
    Exchange(*pipe, Command(1), false);
    JoinModule();
    EXPECT_EQ(m_Busy.GetValue(), 0);
}

TEST_F(ProxyStubManagerTest, ConfigurationUnderAKnownIdReplacesItsFactory)
{
    StartModule();
    auto pipe = OpenProxyPipe(PIPE);
    Exchange(*pipe, Command(4), true);
    auto factory = OpenProxyPipe("StubManager-1");
    Vorsk::BinaryStream stream(*factory);
    // Paragraphs reach the device one by one, so its limit cuts the page.
    std::string page = "<html><body>";
    for (int i = 0; i < 50; ++i)
        page += "<p>Paragraph " + std::to_string(i) + " of the page.</p>";
    page += "<p>The last paragraph.</p></body></html>";
    const auto configure = [&](std::uint32_t maxText) {
        ConvertersFactoryConfig config;
        config.MaxTextOutputSize(maxText);
        stream << std::int32_t(ProxyProtocol::FACTORY_CONFIGURATION) << std::uint32_t(41) << config;
        factory->EndMessage();
    };
    // The text the module's device holds under configuration 41.
    const auto convert = [&] {
        Vorsk::ByteStreamBuf input;
        input.Write(page.data(), static_cast<std::uint32_t>(page.size()));
        Vorsk::ByteStreamBuf output;
        Vorsk::SmartPtr<TextOutputDevice> device(new TextOutputDevice(&output, "", 0, 0));
        ProxyStruct::ConversionRequest request(&input, false, device.Get());
        request.ConfigurationID = 41;
        request.ConverterType = CONVERTER_TYPE_HTML;
        ProxyStruct::ConversionResult result(device.Get());
        Converse(*factory, request, result);
        EXPECT_EQ(result.Code, 0u);
        return ZorvoConverters::Testing::Units(output);
    };
    configure(0);
    EXPECT_NE(convert().find(u"The last paragraph."), std::u16string::npos);
    // The same id again: the new configuration's device limit holds.
    configure(100);
    const std::u16string limited = convert();
    EXPECT_NE(limited.find(u"Paragraph 0"), std::u16string::npos);
    EXPECT_EQ(limited.find(u"The last paragraph."), std::u16string::npos);
    stream << std::int32_t(ProxyProtocol::FACTORY_DISCONNECT);
    factory->EndMessage();
    Exchange(*pipe, Command(1), false);
    JoinModule();
}

} // namespace
