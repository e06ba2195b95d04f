#include <VorskCOM/VorskCOMProgress.h>
#include <VorskCOM/VorskConsoleLog.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskUtilities.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace Platform;

// A console of the tests, registered under a test class id.
struct FakeConsoleClass {
    static constexpr GUID uuid = {0x2C1D7E40, 0x5A6B, 0x4C7D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
};

class FakeConsole : public VorskCOM::Object<FakeConsole, FakeConsoleClass, VorskCOM::IVorskConsole>,
                    public VorskCOM::IVorskLogCallInterface {
public:
    using InterfaceFaces = VorskCOM::Faces<VorskCOM::IVorskConsole, VorskCOM::IVorskLogCallInterface>;
    static inline Vorsk::SmartPtr<VorskCOM::IVorskConsoleLogCallback> s_Callback;
    static inline int s_Added = 0;

    HRESULT QueryInterface(REFIID iid, void** object) override = 0;
    std::uint32_t AddRef() override = 0;
    std::uint32_t Release() override = 0;
    HRESULT Show() override { return S_OK; }
    HRESULT Hide() override { return S_OK; }
    HRESULT SetCallback(VorskCOM::IVorskConsoleLogCallback* callback) override
    {
        s_Callback = callback;
        return S_OK;
    }
    HRESULT EntryAdded(VorskCOM::IVorskLogEntryCallInterface*) override
    {
        ++s_Added;
        return S_OK;
    }
    HRESULT EntryClosed(VorskCOM::IVorskLogEntryCallInterface*) override { return S_OK; }
    HRESULT EntryCancelled(VorskCOM::IVorskLogEntryCallInterface*) override { return S_OK; }
    HRESULT EntryChanged(VorskCOM::IVorskLogEntryCallInterface*, std::int32_t) override { return S_OK; }
};

HRESULT GetFakeConsoleClass(REFCLSID clsid, REFIID iid, void** object)
{
    return VorskCOM::GetClassObjectOf<FakeConsole>(clsid, iid, object);
}

const VorskCOM::ClassRegistrar FAKE_CONSOLE_REGISTRAR({&FakeConsoleClass::uuid, nullptr, nullptr, nullptr, nullptr},
                                                      &GetFakeConsoleClass);

class CountingFunction : public VorskThread::Function {
public:
    int calls = 0;
    void* operator()(void*) override
    {
        ++calls;
        return nullptr;
    }
};

TEST(COMConsoleLog, NotifyRunsTheFunctionWhileTheLogLives)
{
    Vorsk::SmartPtr<CountingFunction> function(new CountingFunction);
    {
        Vorsk::SmartPtr<VorskCOM::ConsoleLog> log(new VorskCOM::ConsoleLog(function, FakeConsoleClass::uuid));
        ASSERT_FALSE(FakeConsole::s_Callback.IsNull());
        std::int16_t flag = -1;
        EXPECT_EQ(FakeConsole::s_Callback->Notify(&flag), S_OK);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(function->calls, 1);
        EXPECT_EQ(FakeConsole::s_Callback->Notify(nullptr), E_POINTER);
        EXPECT_EQ(function->calls, 1);
        IUnknown* other = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(FakeConsole::s_Callback->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&other)),
                  E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);

        Vorsk::SmartPtr<Vorsk::LogEntry> entry(new Vorsk::LogEntry(log, u"shown"));
        EXPECT_EQ(FakeConsole::s_Added, 1);
        entry->Close();
    }
    // The console outlives the console log: Notify reaches nothing.
    std::int16_t flag = -1;
    EXPECT_EQ(FakeConsole::s_Callback->Notify(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(function->calls, 1);
    FakeConsole::s_Callback.Reset();

    Vorsk::SmartPtr<VorskCOM::ConsoleLog> plain(new VorskCOM::ConsoleLog({}, FakeConsoleClass::uuid));
    EXPECT_EQ(FakeConsole::s_Callback->Notify(&flag), S_OK);
    FakeConsole::s_Callback.Reset();
}

TEST(COMConsoleLog, UnknownConsoleClass)
{
    const GUID nowhere = {0x2C1D7E40, 0x5A6B, 0x4C7D, {0, 0, 0, 0, 0, 0, 0, 1}};
    try {
        VorskCOM::ConsoleLog log({}, nowhere);
        FAIL();
    } catch (const VorskCOM::ConsoleLog::CannotCreateConsoleException& e) {
        EXPECT_EQ(e.What(), Vorsk::GetLastErrorMessage(REGDB_E_CLASSNOTREG));
    }
}

TEST(COMConsoleLog, TheTerminalConsolePrintsClosedEntriesWhileShown)
{
    std::FILE* output = std::tmpfile();
    ASSERT_NE(output, nullptr);
    VorskCOM::TerminalConsole* console = nullptr;
    ASSERT_EQ(VorskCOM::TerminalConsole::CreateInstance(&console), S_OK);
    console->SetOutput(output);
    Vorsk::SmartPtr<VorskCOM::IVorskLogCallInterface> log(static_cast<VorskCOM::IVorskLogCallInterface*>(console));
    console->Release();
    Vorsk::SmartPtr<Vorsk::LogCallInterface> library(new VorskCOM::LogCallInterface(log));
    library->AddEntry(u"hidden", Vorsk::LogEntryCallInterface::NORMAL);
    static_cast<VorskCOM::IVorskConsole*>(console)->Show();
    library->AddEntry(u"line one\nline two", Vorsk::LogEntryCallInterface::WARNING);
    std::rewind(output);
    char text[256] = {};
    const std::size_t read = std::fread(text, 1, sizeof text - 1, output);
    std::fclose(output);
    const std::string printed(text, read);
    EXPECT_EQ(printed.find("hidden"), std::string::npos);
    EXPECT_NE(printed.find(" WARNING line one line two\n"), std::string::npos) << printed;
    // The library's own console is found by its class id.
    VorskCOM::IVorskConsole* made = nullptr;
    EXPECT_EQ(VorskCOM::CoCreateInstance(VorskCOM::VorskConsole::uuid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER,
                                         VorskCOM::IVorskConsole::uuid, reinterpret_cast<void**>(&made)),
              S_OK);
    made->Release();
}

class RecordingProgress : public Vorsk::ProgressCallInterface {
public:
    std::u16string text;
    std::int32_t value = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    int calls = 0;
    void Start(std::int32_t v, const std::u16string& t) override { Keep(v, t); }
    void Status(std::int32_t v, const std::u16string& t, std::uint32_t a, std::uint32_t b) override
    {
        Keep(v, t);
        first = a;
        second = b;
    }
    void Finish(std::int32_t v, const std::u16string& t) override { Keep(v, t); }

private:
    void Keep(std::int32_t v, const std::u16string& t)
    {
        ++calls;
        value = v;
        text = t;
    }
};

TEST(COMProgress, TheChainDeliversValuesUnchanged)
{
    RecordingProgress sink;
    VorskCOM::ProgressCallInterface chain(VorskCOM::CreateProgressCall(&sink));
    chain.Status(-3, u"halfway", 50, 0xFFFFFFFFu);
    EXPECT_EQ(sink.value, -3);
    EXPECT_EQ(sink.text, u"halfway");
    EXPECT_EQ(sink.first, 50u);
    EXPECT_EQ(sink.second, 0xFFFFFFFFu);
    chain.Start(1, u"");
    EXPECT_EQ(sink.text, u"");
    VorskCOM::ProgressCallInterface copy = chain;
    copy.Finish(2, u"done");
    EXPECT_EQ(sink.calls, 3);
}

TEST(COMProgress, MissingSinkAndNullText)
{
    VorskCOM::CVorskProgressCall* object = nullptr;
    ASSERT_EQ(VorskCOM::CVorskProgressCall::CreateInstance(&object), S_OK);
    Vorsk::SmartPtr<VorskCOM::IVorskProgressCall> bare(object, false);
    EXPECT_EQ(bare->Start(0, nullptr), E_POINTER);
    VorskCOM::ProgressCallInterface chain(bare);
    try {
        chain.Start(0, u"x");
        FAIL();
    } catch (const VorskCOM::Exception& e) {
        EXPECT_EQ(e.Error(), S_FALSE);
    }
    RecordingProgress sink;
    Vorsk::SmartPtr<VorskCOM::IVorskProgressCall> withSink = VorskCOM::CreateProgressCall(&sink);
    EXPECT_EQ(withSink->Finish(0, nullptr), E_POINTER);
    EXPECT_EQ(sink.calls, 0);
}

} // namespace
