// The script host: script files, fake engines under test ProgIDs, and the
// JavaScript engine.

#include "COMTestSupport.h"

#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskCOMHelper/VorskCOMApartment.h>
#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskCollections.h>
#include <VorskCOMHelper/VorskDispatchObject.h>
#include <VorskCOMHelper/VorskDuktapeEngine.h>
#include <VorskCOMHelper/VorskSafeArray.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace Platform;

// ---- Script files ------------------------------------------------------------

TEST(ScriptFiles, ReadingAndBinaryForm)
{
    Vorsk::Testing::ScratchDirectory folder;
    // The byte 0xE9 on its own is not valid UTF-8, yet it comes out as U+00E9. The CR LF pair
    // becomes a single LF, and one more LF is added at the end of the code.
    const std::string path = folder.Create("s.js", "first\r\nsecond \xE9");
    const VorskCOM::ScriptFile script(std::u16string(path.begin(), path.end()), u"JScript");
    EXPECT_EQ(script.GetCode(), u"first\nsecond \u00E9\n");
    EXPECT_TRUE(script.IsValid());
    // Through the added LF an empty file reads as one line break, which tells it apart from a
    // missing file, whose code is empty.
    const std::string empty = folder.Create("e.js", "");
    EXPECT_EQ(VorskCOM::ScriptFile(std::u16string(empty.begin(), empty.end()), u"x").GetCode(), u"\n");
    // The final LF is added without looking at what the file ends with, so "a\n" becomes "a\n\n".
    const std::string trailing = folder.Create("t.js", "a\n");
    EXPECT_EQ(VorskCOM::ScriptFile(std::u16string(trailing.begin(), trailing.end()), u"x").GetCode(), u"a\n\n");
    const VorskCOM::ScriptFile missing(u"/nowhere/at/all.js", u"JScript");
    EXPECT_TRUE(missing.GetCode().empty());
    EXPECT_FALSE(missing.IsValid());

    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    const std::string ten = folder.Create("ten.js", "123456789");
    VorskCOM::ScriptFile small(std::u16string(ten.begin(), ten.end()), u"JAVASCRI");
    // 10 code units (9 and the LF), 8 language units, and the path.
    EXPECT_EQ(small.GetStreamedSize(), 2u + 20u + 2u + 16u + 2u + 2u * static_cast<std::uint32_t>(ten.size()));
    stream << small << script;
    // GetStreamedSize has to agree with what the stream operator really writes. Any change to the
    // binary form must change both.
    EXPECT_EQ(buffer.Bytes().size(), small.GetStreamedSize() + script.GetStreamedSize());
    VorskCOM::ScriptFile first, second;
    // Reading follows the order of writing, so the first object gets the small script. The two
    // reads use up the buffer, which makes the third one below run into its end.
    stream >> first >> second;
    EXPECT_TRUE(first == small);
    EXPECT_TRUE(second == script);
    EXPECT_TRUE(first != second);
    EXPECT_THROW(stream >> first, Vorsk::BinaryStreamGetEOFException);

    // Code of 10 units, language of 8, no path: 42 bytes.
    Vorsk::ByteStreamBuf exact;
    Vorsk::BinaryStream exactStream(exact);
    // Three plain strings in the order code, language, path read back as a script file, so the
    // form has no header or version of its own: 22 + 18 + 2 = 42 bytes.
    exactStream << std::u16string(u"0123456789") << std::u16string(u"JAVASCRI") << std::u16string();
    VorskCOM::ScriptFile sized;
    exactStream >> sized;
    EXPECT_EQ(sized.GetStreamedSize(), 42u);
    EXPECT_EQ(exact.Bytes().size(), 42u);
}

// ---- Fake engines ---------------------------------------------------------------

struct FakeEngineState {
    // The counters are atomic because tests run engines on several threads at once.
    std::atomic<int> parses{0};
    std::atomic<int> started{0};
    std::atomic<int> items{0};
};
// Shared by the engines of the whole process and not reset between tests, so a test has to compare
// with a value taken beforehand. A forked child counts in its own copy.
FakeEngineState g_FakeEngine;

// An error object that lives on the stack of ParseScriptText. Its reference counting does nothing,
// so a site has to read what it needs during OnScriptError and must not keep the pointer.
class FakeScriptError final : public VorskCOM::IActiveScriptError {
public:
    explicit FakeScriptError(const char16_t* description) : m_Description(description) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    // The strings are allocated anew for each call and pass to the caller. An empty description is
    // handed out as a null BSTR, which is the case that "report-empty" exercises.
    HRESULT GetExceptionInfo(EXCEPINFO* info) override
    {
        *info = {};
        info->bstrSource = SysAllocString(u"Fake engine");
        info->bstrDescription = *m_Description != 0 ? SysAllocString(m_Description) : nullptr;
        return S_OK;
    }
    HRESULT GetSourcePosition(std::uint32_t* context, std::uint32_t* line, std::int32_t* column) override
    {
        *context = 0;
        *line = 4;
        *column = 7;
        return S_OK;
    }
    HRESULT GetSourceLineText(BSTR* text) override
    {
        *text = SysAllocString(u"the fifth line");
        return S_OK;
    }

private:
    // Not copied, so the text has to outlive the error object. The engine passes string literals.
    const char16_t* m_Description;
};

struct FakeEngineClass {
    static constexpr GUID uuid = {0x5D2E8F71, 0x1A3B, 0x4C5D, {0x9E, 0x0F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
};

// An engine whose behaviour is chosen by the script text. The host gives it a site, then calls
// ParseScriptText, and the engine reports errors back through that site. It offers both the engine
// and the parsing interface, which the host needs.
class FakeEngine : public VorskCOM::Object<FakeEngine, FakeEngineClass, VorskCOM::IActiveScript>,
                   public VorskCOM::IActiveScriptParse {
public:
    using InterfaceFaces = VorskCOM::Faces<VorskCOM::IActiveScript, VorskCOM::IActiveScriptParse>;
    // Both interfaces bring their own IUnknown methods. Declaring them here once more gives a
    // single set for calls on this class and leaves it abstract, so a class derived from it has to
    // implement them.
    HRESULT QueryInterface(REFIID iid, void** object) override = 0;
    std::uint32_t AddRef() override = 0;
    std::uint32_t Release() override = 0;
    HRESULT SetScriptSite(VorskCOM::IActiveScriptSite* site) override
    {
        // Kept without a reference of its own, so the site has to stay alive as long as scripts
        // are parsed.
        m_Site = site;
        return S_OK;
    }
    HRESULT SetScriptState(std::uint32_t) override
    {
        ++g_FakeEngine.started;
        return S_OK;
    }
    HRESULT Close() override { return S_OK; }
    HRESULT AddNamedItem(const char16_t*, std::uint32_t) override
    {
        ++g_FakeEngine.items;
        return S_OK;
    }
    HRESULT InitNew() override { return S_OK; }
    // The code is a command and not a script: "report" and "report-empty" raise an error through
    // the site, "fail" fails without telling the site, "sleep" holds the run for 300 ms and "meet"
    // waits for another run. Other text succeeds at once.
    HRESULT ParseScriptText(const char16_t* code, const char16_t*, IUnknown*, const char16_t*, std::uint64_t,
                            std::uint32_t, std::uint32_t, VARIANT*, EXCEPINFO*) override
    {
        ++g_FakeEngine.parses;
        const std::u16string text(code);
        if (text == u"report" || text == u"report-empty") {
            FakeScriptError error(text == u"report" ? u"it went wrong" : u"");
            // The site has to hear of the error before SCRIPT_E_REPORTED is returned, because that
            // code says no more than that the details have already been delivered.
            m_Site->OnScriptError(&error);
            return SCRIPT_E_REPORTED;
        }
        if (text == u"fail")
            return E_FAIL;
        if (text.starts_with(u"sleep"))
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (text.starts_with(u"meet "))
            return Meet(text) ? S_OK : E_FAIL;
        return S_OK;
    }

private:
    // "meet <announce> <await>": inside the run, writes one byte to the
    // first descriptor, then waits for one from the second (another run
    // announcing itself); false when none comes within a minute.
    static bool Meet(const std::u16string& text)
    {
        int announce = -1;
        int await = -1;
        // sscanf needs narrow text, hence the conversion. The result must be 2, so a text with one
        // missing descriptor fails instead of polling -1.
        if (std::sscanf(Platform::NarrowToUtf8(text).c_str(), "meet %d %d", &announce, &await) != 2)
            return false;
        const char byte = 1;
        // The byte is sent before waiting. If both runs waited first, neither would announce
        // itself and both would time out.
        if (write(announce, &byte, 1) != 1)
            return false;
        pollfd ready{await, POLLIN, 0};
        char read = 0;
        // poll returns 0 after 60000 ms without data, which gives false. The read function needs
        // its scope prefix because the local variable of the same name hides it.
        return poll(&ready, 1, 60000) == 1 && ::read(await, &read, 1) == 1;
    }

    // Null until SetScriptSite has been called, which has to happen before a script that reports
    // an error is parsed.
    VorskCOM::IActiveScriptSite* m_Site = nullptr;
};

// The entry point that the registrar below stores, through which the class object for the engine
// is obtained.
HRESULT GetFakeEngineClass(REFCLSID clsid, REFIID iid, void** object)
{
    return VorskCOM::GetClassObjectOf<FakeEngine>(clsid, iid, object);
}

// An engine that lacks the parsing interface.
struct BareEngineClass {
    static constexpr GUID uuid = {0x5D2E8F71, 0x1A3B, 0x4C5D, {0x9E, 0x0F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x67}};
};

// Implements the engine interface alone, so a host finds the class and can create it but gets no
// parsing interface from it.
class BareEngine : public VorskCOM::Object<BareEngine, BareEngineClass, VorskCOM::IActiveScript> {
public:
    HRESULT SetScriptSite(VorskCOM::IActiveScriptSite*) override { return S_OK; }
    HRESULT SetScriptState(std::uint32_t) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT AddNamedItem(const char16_t*, std::uint32_t) override { return S_OK; }
};

HRESULT GetBareEngineClass(REFCLSID clsid, REFIID iid, void** object)
{
    return VorskCOM::GetClassObjectOf<BareEngine>(clsid, iid, object);
}

// A static object, so the names are in place before a test starts. One class answers to two
// ProgIDs, which lets a test run the same engine as two different languages.
const VorskCOM::ClassRegistrar FAKE_ENGINE_REGISTRAR({&FakeEngineClass::uuid, u"FakeScript", u"FakeScript2", nullptr,
                                                      nullptr},
                                                     &GetFakeEngineClass);
const VorskCOM::ClassRegistrar BARE_ENGINE_REGISTRAR({&BareEngineClass::uuid, u"BareScript", nullptr, nullptr, nullptr},
                                                     &GetBareEngineClass);

class ScriptHostTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one gets its own runtime folder. The
    // folder is a member and thus exists before SetUp and until after TearDown, while the variable
    // points to it.
    void SetUp() override { setenv("KYTO_RUNTIME_DIR", m_Runtime.Path().c_str(), 1); }
    void TearDown() override { unsetenv("KYTO_RUNTIME_DIR"); }

    Vorsk::Testing::ScratchDirectory m_Runtime;
};

TEST_F(ScriptHostTest, MissingEnginesAndTheApartment)
{
    // An apartment belongs to a thread. A new thread starts without one, so the checks neither
    // depend on the thread of the test runner nor change it.
    std::thread([] {
        for (const char16_t* language : {u"NoSuchLanguage", u"vbscript"}) {
            try {
                VorskCOM::ActiveScript host(language);
                ADD_FAILURE();
            } catch (const VorskCOM::ActiveScriptsException& e) {
                EXPECT_EQ(e.What(), u"The scripting engine does not exist.");
            }
            // A constructor that fails has to leave the apartment it entered, or the thread would
            // stay bound to it although no host exists.
            EXPECT_EQ(VorskCOM::CurrentApartment(), VorskCOM::Apartment::NONE);
        }
        try {
            VorskCOM::ActiveScript host(u"BareScript");
            ADD_FAILURE();
        } catch (const VorskCOM::ActiveScriptsException& e) {
            // The class is found this time, so the message differs from the one for an unknown
            // language.
            EXPECT_EQ(e.What(), u"The scripting engine does not support the requested feature.");
        }
        EXPECT_EQ(VorskCOM::CurrentApartment(), VorskCOM::Apartment::NONE);
        // A thread in a single-threaded apartment cannot host.
        VorskCOM::Init apartment;
        try {
            VorskCOM::ActiveScript host(u"FakeScript");
            ADD_FAILURE();
        } catch (const VorskCOM::Exception& e) {
            // COM answers with this code when a thread already in one kind of apartment asks for
            // the other. The host asks for the multithreaded one, and Init has already taken the
            // thread into a single-threaded one.
            EXPECT_EQ(e.Error(), RPC_E_CHANGED_MODE);
        }
    }).join();
}

TEST_F(ScriptHostTest, ErrorsReportedByTheEngine)
{
    std::thread([] {
        // Registered as "FakeScript": the lookup of a language ignores case.
        VorskCOM::ActiveScript host(u"fakescript");
        const int before = g_FakeEngine.parses.load();
        host.Execute(u"", {});
        EXPECT_EQ(g_FakeEngine.parses.load(), before); // an empty code touches nothing
        try {
            host.Execute(u"report", {});
            ADD_FAILURE();
        } catch (const VorskCOM::ActiveScript::Exception& e) {
            // The text joins source and description with " - ". The line is the engine's 4 counted
            // from 1, while the column stays 7.
            EXPECT_EQ(e.What(), u"Fake engine - it went wrong");
            EXPECT_EQ(e.Line(), 5u);
            EXPECT_EQ(e.Column(), 7u);
            EXPECT_EQ(e.LineText(), u"the fifth line");
            // Copy returns a new exception that the caller owns, hence the unique_ptr.
            std::unique_ptr<Vorsk::BaseException> copy(e.Copy());
            EXPECT_EQ(copy->What(), e.What());
        }
        try {
            // Without a description the source "Fake engine" is not shown either, and the general
            // message takes the place of both.
            host.Execute(u"report-empty", {});
            ADD_FAILURE();
        } catch (const VorskCOM::ActiveScriptsException& e) {
            EXPECT_EQ(e.What(), u"An error occured while executing a script.");
        }
        try {
            // The engine returned E_FAIL without calling the site, so there is no position or
            // description to pass on.
            host.Execute(u"fail", {});
            ADD_FAILURE();
        } catch (const VorskCOM::ActiveScriptsException& e) {
            EXPECT_EQ(e.What(), u"An error occured while executing a script.");
        }
        host.Execute(u"fine", {}); // the host stays usable
        // The host is still alive here and keeps its thread in the multithreaded apartment.
        EXPECT_EQ(VorskCOM::CurrentApartment(), VorskCOM::Apartment::MULTITHREADED);
    }).join();
}

// Two runs of one language, in two processes or two threads, are inside
// their runs at once: each announces itself and waits for the other's
// announcement, which a lock around the runs would never let come.
TEST_F(ScriptHostTest, OneLanguageRunsSideBySide)
{
    int first[2];
    int second[2];
    ASSERT_EQ(pipe(first), 0);
    ASSERT_EQ(pipe(second), 0);
    // Each text names the write end of one pipe and the read end of the other. If the pipes were
    // {3, 4} and {5, 6}, the texts would be "meet 4 5" and "meet 6 3": the first run writes to 4,
    // which the second reads from 3, and the second writes to 6, which the first reads from 5.
    const std::u16string meetings[2] = {
        u"meet " + Platform::WidenUtf8(std::to_string(first[1])) + u" " +
            Platform::WidenUtf8(std::to_string(second[0])),
        u"meet " + Platform::WidenUtf8(std::to_string(second[1])) + u" " +
            Platform::WidenUtf8(std::to_string(first[0]))};

    // Across processes.
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        // A child inherits the descriptors under the same numbers, so the numbers written into the
        // texts before the fork are still right in it.
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            // No exception may leave this block in a child, or the child would carry on as a
            // second copy of the test runner.
            try {
                VorskCOM::ActiveScript host(u"FakeScript");
                host.Execute(meetings[i], {});
            } catch (...) {
                _exit(1);
            }
            // Ends the child without running exit handlers or the fixture's destructor, which
            // would otherwise act a second time on what belongs to the parent, such as the scratch
            // folder.
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit code, so WIFEXITED is asked first. A meeting that
        // timed out shows up as exit code 1.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // Across threads of one process.
    std::atomic<int> met{0};
    // The same pipes serve again: after two successful meetings both are empty, since each run has
    // read the one byte sent to it.
    std::vector<std::thread> threads;
    for (const std::u16string& meeting : meetings)
        threads.emplace_back([&met, meeting] {
            // An exception leaving a thread's function would end the whole process. A failed
            // meeting is therefore swallowed here and shows up as a count below 2.
            try {
                VorskCOM::ActiveScript host(u"FakeScript");
                host.Execute(meeting, {});
                ++met;
            } catch (...) {
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(met.load(), 2);
    for (const int descriptor : {first[0], first[1], second[0], second[1]})
        close(descriptor);
}

TEST_F(ScriptHostTest, TwoLanguagesDoNotWait)
{
    const auto start = std::chrono::steady_clock::now();
    std::thread first([] {
        VorskCOM::ActiveScript host(u"FakeScript");
        host.Execute(u"sleep", {});
    });
    std::thread second([] {
        VorskCOM::ActiveScript host(u"FakeScript2");
        host.Execute(u"sleep", {});
    });
    first.join();
    second.join();
    // Each run sleeps 300 ms, so one after the other they would need at least 600 ms. The limit of
    // 550 ms can be met if they overlap and leaves 250 ms for starting up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(550));
}

// ---- JavaScript ------------------------------------------------------------------

struct IScriptTarget : IDispatch {
    static constexpr IID uuid = {0x4A7C2E11, 0x6B3D, 0x4F8E, {0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07}};
    virtual HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT Fail(BSTR text) = 0;
    virtual HRESULT Words(VARIANT* words) = 0;
    virtual HRESULT get_Ready(std::int16_t* ready) = 0;
    virtual HRESULT Echo(VARIANT value, VARIANT* echoed) = 0;

protected:
    // Protected and not virtual, so nobody can delete an object through the interface. Its
    // lifetime is governed by Release.
    ~IScriptTarget() = default;
};

struct ScriptTargetClass {
    static constexpr GUID uuid = {0x4A7C2E11, 0x6B3D, 0x4F8E, {0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x08}};
};

// The object that scripts call. Calls by name go through Table to the interface methods, while the
// tests read its fields directly through a raw pointer to see what really arrived.
class ScriptTarget : public VorskCOM::DispatchObject<ScriptTarget, ScriptTargetClass, IScriptTarget> {
public:
    static const VorskCOM::DispatchTable& Table()
    {
        // Built once, on first use. Getter and setter of Name share the ID 2, as they are one
        // property. Ready needs its explicit VT_BOOL because its C++ type is a plain 16-bit
        // integer, and a script comparing with === true would otherwise get a number.
        static const VorskCOM::DispatchTable table{
            VorskCOM::DispatchMethod<&IScriptTarget::Add>(u"Add", 1),
            VorskCOM::DispatchGet<&IScriptTarget::get_Name>(u"Name", 2),
            VorskCOM::DispatchPut<&IScriptTarget::put_Name>(u"Name", 2),
            VorskCOM::DispatchMethod<&IScriptTarget::Fail>(u"Fail", 3),
            VorskCOM::DispatchMethod<&IScriptTarget::Words>(u"Words", 4),
            VorskCOM::DispatchGet<&IScriptTarget::get_Ready>(u"Ready", 5).Returns(VT_BOOL),
            VorskCOM::DispatchMethod<&IScriptTarget::Echo>(u"Echo", 6),
        };
        return table;
    }
    HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) override
    {
        *sum = a + b;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override
    {
        *name = SysAllocStringLen(m_Name.data(), static_cast<std::uint32_t>(m_Name.size()));
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override
    {
        m_Name.assign(name, SysStringLen(name));
        return S_OK;
    }
    HRESULT Fail(BSTR text) override
    {
        // The script sees this text as the error's description and E_ACCESSDENIED, 0x80070005, as
        // its number, which is -2147024891 when read as a signed value.
        return Guard([&] { return ReportError(std::u16string(text, SysStringLen(text)), E_ACCESSDENIED, 0, true); });
    }
    HRESULT Words(VARIANT* words) override
    {
        VorskCOM::BSTRSafeArray array({u"alpha", u"", u"gamma"});
        words->vt = VT_ARRAY | VT_VARIANT;
        // The array moves into the result VARIANT, and the caller destroys it. With GetSafeArray
        // instead, the wrapper's destructor would destroy the array that has just been handed out.
        words->parray = array.GetSafeArrayAndRelease();
        return S_OK;
    }
    HRESULT get_Ready(std::int16_t* ready) override
    {
        *ready = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT Echo(VARIANT value, VARIANT* echoed) override
    {
        // Keeps the raw COM date, so a test can check the number that crossed the border and not
        // just what the script makes of it on the way back.
        if (value.vt == VT_DATE)
            m_LastDate = value.date;
        return VariantCopy(echoed, &value);
    }

    std::u16string m_Name;
    double m_LastDate = 0;
};

// Creates the object and wraps it as the named item "Target". The raw pointer handed back holds no
// reference.
VorskCOM::ActiveScript::NamedItems Target(ScriptTarget*& target)
{
    ScriptTarget::CreateInstance(&target);
    VorskCOM::ActiveScript::NamedItems items;
    items[u"Target"] = Vorsk::SmartPtr<IDispatch>(static_cast<IScriptTarget*>(target));
    // Gives back the reference from CreateInstance. From here on the returned map keeps the object
    // alive, so the raw pointer is valid as long as the map or another holder exists.
    target->Release();
    return items;
}

TEST_F(ScriptHostTest, JavaScriptErrorsCarryTheirLine)
{
    std::thread([] {
        VorskCOM::ActiveScript host(u"JScript");
        try {
            host.Execute(u"var a = 1;\nvar b = 2;\nthrow new Error('broken on three');\nvar c;", {});
            ADD_FAILURE();
        } catch (const VorskCOM::ActiveScript::Exception& e) {
            EXPECT_EQ(e.Line(), 3u);
            EXPECT_EQ(e.Column(), 0u);
            EXPECT_EQ(e.LineText(), u"throw new Error('broken on three');");
            EXPECT_EQ(e.What(), u"JavaScript runtime error - broken on three");
        }
        try {
            // This fails before anything runs, and the source tells it apart from an error at run
            // time.
            host.Execute(u"var x = ;", {});
            ADD_FAILURE();
        } catch (const VorskCOM::ActiveScript::Exception& e) {
            EXPECT_EQ(e.Source(), u"JavaScript compilation error");
        }
        host.Execute(u"var still = 'usable';", {});
    }).join();
}

// A failing call of an object blames the script's line of the call.
TEST_F(ScriptHostTest, FailingCallsCarryTheLineOfTheCall)
{
    std::thread([] {
        ScriptTarget* target = nullptr;
        const auto items = Target(target);
        VorskCOM::ActiveScript host(u"JScript");
        for (const auto& [code, line] : std::vector<std::pair<std::u16string, std::uint32_t>>{
                 {u"var a = 1;\n\nTarget.Fail('refused');\n", 3u},
                 {u"function f() {\n  Target.Fail('deep');\n}\nf();\n", 2u},
                 {u"Target.Fail('first');", 1u}}) {
            try {
                host.Execute(code, items);
                ADD_FAILURE();
            } catch (const VorskCOM::ActiveScript::Exception& e) {
                EXPECT_EQ(e.Line(), line) << Vorsk::Testing::Utf8(code);
                // The failed call's own code.
                EXPECT_EQ(e.Code(), E_ACCESSDENIED);
            }
        }
        try {
            // A script's own error carries no COM code, so the host uses E_FAIL.
            host.Execute(u"throw new Error('own');", items);
            ADD_FAILURE();
        } catch (const VorskCOM::ActiveScript::Exception& e) {
            EXPECT_EQ(e.Code(), E_FAIL);
        }
    }).join();
}

TEST_F(ScriptHostTest, JavaScriptCallsObjects)
{
    std::thread([] {
        ScriptTarget* target = nullptr;
        const auto items = Target(target);
        VorskCOM::ActiveScript host(u"JavaScript");
        // The checks throw on a mismatch, which Execute raises as an exception. Add gets the text
        // '40' and 2.0 as integers and returns the number 42. Members are found in any case, so
        // Target.name reads Name, but the item itself is not, so target is undefined. The date is
        // one day after 1970 began, 86400000 ms, and has to survive the way to a COM date and
        // back. The lone surrogate shows that text passes without being checked or replaced.
        host.Execute(uR"(
            if (Target.Add('40', 2.0) !== 42) throw new Error('Add');
            Target.Name = 'pe\u00E9' + Target.Add(1, 1);
            if (Target.name !== 'pe\u00E92') throw new Error('Name ' + Target.name);
            if (Target.Ready !== true) throw new Error('Ready');
            var words = new VBArray(Target.Words()).toArray();
            if (words.length !== 3 || words[0] !== 'alpha' || words[1] !== '' || words[2] !== 'gamma')
                throw new Error('Words ' + words);
            var all = '';
            for (var e = new Enumerator(Target.Words()); !e.atEnd(); e.moveNext()) all += e.item();
            if (all !== 'alphagamma') throw new Error('Enumerator');
            var echoed = new VBArray(Target.Echo([1, 'two', null])).toArray();
            if (echoed[1] !== 'two' || echoed[2] !== null) throw new Error('Echo');
            if (Target.Echo(Target) === null) throw new Error('object');
            var d = new Date(86400000);
            if (Target.Echo(d).getTime() !== 86400000) throw new Error('date');
            if (Target.Echo(2.5) !== 2.5 || Target.Echo('\ud800') !== '\ud800') throw new Error('values');
            try { Target.Fail('no access'); throw new Error('not thrown'); }
            catch (error) {
                if (error.description !== 'no access') throw new Error('description ' + error.description);
                if (error.number !== -2147024891) throw new Error('number ' + error.number);
            }
            if (typeof target !== 'undefined') throw new Error('case');
        )", items);
        // The assignment reached the object itself: the text "p", "e", U+00E9 and the sum of 1 and
        // 1.
        EXPECT_EQ(target->m_Name, u"pe\u00E92");
    }).join();
}

// A property a script defines on an object comes before the object's member
// of that name, for that object only; the other members stay the object's.
TEST_F(ScriptHostTest, PropertiesDefinedOnAnObjectComeFirst)
{
    std::thread([] {
        ScriptTarget* target = nullptr;
        const auto items = Target(target);
        VorskCOM::ActiveScript host(u"JavaScript");
        // The assignment runs before the definition and so goes to the object's setter. The
        // defined property is matched in exact case: Target.Name finds it, but Target.name still
        // reaches the object's getter and gives 'kept'. The getter of Twice checks that it is
        // called with the object itself as this.
        host.Execute(uR"(
            Target.Name = 'kept';
            Object.defineProperty(Target, 'Name', { value: 'defined' });
            Object.defineProperty(Target, 'Twice', { get: function () { return this === Target ? 2 : 0; } });
            if (Target.Name !== 'defined') throw new Error('Name ' + Target.Name);
            if (Target.name !== 'kept') throw new Error('name ' + Target.name);
            if (Target.Twice !== 2) throw new Error('getter ' + Target.Twice);
            if (Target.Add(1, 2) !== 3) throw new Error('Add');
            if (Target.Echo(Target) === null) throw new Error('object');
        )", items);
        // Defining the property did not call the object's setter.
        EXPECT_EQ(target->m_Name, u"kept");
    }).join();
}

// Collections of numbers, as the administration's collections hand out
// their elements: with an enumerator (_NewEnum), Item is keyed by the items'
// IDs (7 and 42 here, Item(1) failing); without one, Item takes positions
// from 1.
struct IItems : IDispatch {
    static constexpr IID uuid = {0x4A7C2E11, 0x6B3D, 0x4F8E, {0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x09}};
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;
    virtual HRESULT get_Item(std::int32_t key, VARIANT* item) = 0;
    virtual HRESULT get_Count(std::int32_t* count) = 0;

protected:
    ~IItems() = default;
};

struct NumberCopy {
    // Turns an element into a VARIANT, both for the enumerator, which takes this type as a
    // template argument, and for get_Item.
    static HRESULT Copy(VARIANT& out, int value)
    {
        out.vt = VT_I4;
        out.lVal = value;
        return S_OK;
    }
};

template <bool KEYED>
struct ItemsClass {
    // The last byte depends on the parameter, so the two variants are different classes to COM.
    static constexpr GUID uuid = {0x4A7C2E11, 0x6B3D, 0x4F8E, {0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, KEYED ? 0x0A : 0x0B}};
};

template <bool KEYED>
class Items : public VorskCOM::DispatchObject<Items<KEYED>, ItemsClass<KEYED>, IItems> {
public:
    static const VorskCOM::DispatchTable& Table()
    {
        // Both tables exist in both variants, and the parameter picks one. The counted table
        // leaves out _NewEnum, so a script cannot find the enumerator there although the class
        // implements it.
        static const VorskCOM::DispatchTable keyed{
            VorskCOM::DispatchGet<&IItems::get__NewEnum>(u"_NewEnum", DISPID_NEWENUM),
            VorskCOM::DispatchGet<&IItems::get_Item>(u"Item", DISPID_VALUE),
            VorskCOM::DispatchGet<&IItems::get_Count>(u"Count", 1),
        };
        static const VorskCOM::DispatchTable counted{
            VorskCOM::DispatchGet<&IItems::get_Item>(u"Item", DISPID_VALUE),
            VorskCOM::DispatchGet<&IItems::get_Count>(u"Count", 1),
        };
        return KEYED ? keyed : counted;
    }
    HRESULT get__NewEnum(IUnknown** enumerator) override
    {
        auto* made = new VorskCOM::ContainerEnumerator<std::vector<int>, NumberCopy>(nullptr, m_Numbers);
        // The new enumerator is handed out with one reference, which the caller has to release.
        made->AddRef();
        *enumerator = made;
        return S_OK;
    }
    HRESULT get_Item(std::int32_t key, VARIANT* item) override
    {
        // With keys the number itself is compared: Item(42) finds 42, and Item(1) finds nothing
        // and fails. Without keys the position counts from 1: Item(2) matches index 1 and gives
        // 20.
        for (std::size_t i = 0; i < m_Numbers.size(); ++i)
            if (KEYED ? key == m_Numbers[i] : key == static_cast<std::int32_t>(i) + 1)
                return NumberCopy::Copy(*item, m_Numbers[i]);
        return E_INVALIDARG;
    }
    HRESULT get_Count(std::int32_t* count) override
    {
        *count = static_cast<std::int32_t>(m_Numbers.size());
        return S_OK;
    }

    std::vector<int> m_Numbers = KEYED ? std::vector<int>{7, 42} : std::vector<int>{10, 20, 30};
};

// Enumerator walks a collection through its enumerator when it has one,
// whatever its Item takes, and by position when it has none.
TEST_F(ScriptHostTest, EnumeratorWalksACollectionThroughItsEnumerator)
{
    std::thread([] {
        VorskCOM::ActiveScript::NamedItems items;
        Items<true>* keyed = nullptr;
        Items<true>::CreateInstance(&keyed);
        items[u"Keyed"] = Vorsk::SmartPtr<IDispatch>(static_cast<IItems*>(keyed));
        // As in Target, the map holds the remaining reference, so the object lives until the map
        // is gone.
        keyed->Release();
        Items<false>* counted = nullptr;
        Items<false>::CreateInstance(&counted);
        items[u"Counted"] = Vorsk::SmartPtr<IDispatch>(static_cast<IItems*>(counted));
        counted->Release();
        VorskCOM::ActiveScript host(u"JScript");
        // Walking Keyed by position would call Item(1), which fails, so the result '7,42' can come
        // from the enumerator alone. Counted offers no enumerator and is read through Item and
        // Count.
        host.Execute(uR"(
            function All(collection) {
                var all = [];
                for (var e = new Enumerator(collection); !e.atEnd(); e.moveNext()) all.push(e.item());
                return all.join(',');
            }
            if (All(Keyed) !== '7,42') throw new Error('keyed ' + All(Keyed));
            if (Keyed.Item(42) !== 42) throw new Error('by key');
            if (All(Counted) !== '10,20,30') throw new Error('counted ' + All(Counted));
        )", items);
    }).join();
}

TEST_F(ScriptHostTest, JavaScriptDatesAreLocalTime)
{
    const char* zone = std::getenv("TZ");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string saved = zone != nullptr ? zone : "";
    // In the POSIX form the offset is what has to be added to local time to get UTC, so -2 means
    // two hours east of it.
    setenv("TZ", "KYT-2", 1);
    tzset();
    std::thread([] {
        ScriptTarget* target = nullptr;
        const auto items = Target(target);
        VorskCOM::ActiveScript host(u"JScript");
        // Months count from 0, so the first date is 3 February, 04:05:06 local time. The second
        // one is echoed last and is the one left in m_LastDate. COM dates count days from 30
        // December 1899, where 1 January 1970 is 25569, so local midnight of the next day is
        // 25570.0.
        host.Execute(uR"(
            var d = Target.Echo(new Date(2001, 1, 3, 4, 5, 6));
            if (d.getHours() !== 4 || d.getDate() !== 3) throw new Error('local fields ' + d);
            if (Target.Echo(new Date(Date.UTC(1970, 0, 1, 22))).getUTCHours() !== 22) throw new Error('instant');
        )", items);
        // 1970-01-01 22:00 UTC is 1970-01-02 00:00 two hours east.
        EXPECT_DOUBLE_EQ(target->m_LastDate, 25570.0);
    }).join();
    // Put back after the thread has ended, so its script saw one zone throughout. An unset
    // variable is removed again and not set to empty text, which would be a different setting.
    if (zone != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(ScriptHostTest, NamedItemsInExactCaseOnly)
{
    std::thread([] {
        ScriptTarget* target = nullptr;
        const auto items = Target(target);
        VorskCOM::ActiveScript host(u"JScript");
        // Item names differ by case, unlike the names of an object's members. TARGET is an unknown
        // name to the script and raises an error.
        EXPECT_THROW(host.Execute(u"TARGET.Add(1, 2);", items), VorskCOM::ActiveScript::Exception);
        host.Execute(u"Target.Add(1, 2);", items);
        // Nothing beyond the items: no object creation by name.
        EXPECT_THROW(host.Execute(u"new ActiveXObject('x');", items), VorskCOM::ActiveScript::Exception);
    }).join();
}

TEST_F(ScriptHostTest, MemoryIsCapped)
{
    std::thread([] {
        VorskCOM::SetScriptHeapLimit(2 * 1024 * 1024);
        {
            // The block ends the host before the limit is changed again below.
            VorskCOM::ActiveScript host(u"JScript");
            try {
                // Each push doubles the last string, and the array keeps the earlier ones too.
                // After 20 pushes it would hold 2,097,151 characters against a limit of 2,097,152
                // bytes, so the loop runs out of memory quickly. The array is local to the
                // function, so no global name keeps it once the error has left the function, and
                // the next script has room again.
                host.Execute(u"(function () { var a = ['x']; while (true) a.push(a[a.length - 1] + a[a.length - 1]); })();",
                             {});
                ADD_FAILURE();
            } catch (const VorskCOM::ActiveScript::Exception& e) {
                EXPECT_EQ(e.Source(), u"JavaScript runtime error");
            }
            host.Execute(u"var b = [1, 2, 3].join();", {}); // still usable
        }
        // The limit is set apart from any host and would otherwise stay small for the tests that
        // follow.
        VorskCOM::SetScriptHeapLimit(64 * 1024 * 1024);
    }).join();
}

} // namespace
