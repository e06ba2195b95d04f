// The client with a host program of its own (KytoConverterHost, whose
// conversions run in the conversion module's test build): the same
// converted documents as the converter of this process for real pages and
// text, the host's log entries reaching the caller's log, a host killed
// during a conversion, a stop and a priority change reaching a running
// conversion, the host's account and pipe, and its end with its client; a
// host that ends before its pipe opens says why.
// CI converts a sample of the python3.11-doc pages; KYTO_SOAK=1 all.

#include "../COMConverterTestSupport.h"
#include "ProxyTestSupport.h"

#include <COMConverter/COMConverterCallInterface.h>

#include <Converter/CNVException.h>
#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>
#include <Converter/ConvertersConfig.h>

#include <Tolvan/Document.h>

#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskSoak.h>

#include <Platform/Accounts.h>
#include <Platform/Utf8.h>

#include <VorskCOMHelper/VorskCOMExceptions.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

namespace ConverterHostProgramTesting {

using namespace Tolvan;
namespace Z = ZorvoConvertersNS;

// Runs real host processes through COMConverterCallInterface and observes them from outside: by
// the documents and log entries that come back, and by /proc, signals and the socket file. The
// fixture chooses the host program and account before a client is made, since making the client
// starts the host. Texts beginning with #proxy-test steer the test module into failing, reporting
// progress or waiting. Tests that act on a running conversion convert on a second thread, poll the
// caller's entry until the conversion is under way, and join before reading what that thread
// wrote.
const SourceKey SOURCE(1, 1, 1);

// Used for the client and for the local converter alike, so a difference between their results
// cannot come from the settings.
ConvertersConfig Config()
{
    ConvertersConfig config;
    config.SetLangToleranceSize(0xFFFFFFFF);
    config.AddConverterConfig(SOURCE, ConverterConfigPtr(new ConverterConfig()));
    return config;
}

// A document of SOURCE whose bytes are `bytes`, by content or as text.
Vorsk::SmartPtr<Document> Crawled(const std::u16string& uri, const std::string& bytes, bool detect)
{
    // Both the remote and the local copy are made with the same fixed time, so it cannot make them
    // differ.
    Vorsk::SmartPtr<Document> document(new Document(uri, u"", Vorsk::DateTime(1700000000)));
    document->SetSourceKey(SOURCE);
    // HTML output and the two custom fields are requested so that the comparison of the two
    // converters has stored data and fields to cover.
    document->GenerateHTML(true);
    document->AddCustomField(CustomField(CustomField::SYSTITLE, CustomFieldValue::TYPE_STRING, ""));
    document->AddCustomField(CustomField(CustomField::SYSURI, CustomFieldValue::TYPE_STRING, ""));
    document->SetExtensionSettings(ExtensionSettings(ExtensionSettings::Retrieve, ExtensionSettings::NoActionOnError,
                                                     detect, Z::CONVERTER_TYPE_TXT, false, VorskCOM::ScriptFile()));
    std::string compressed(::compressBound(static_cast<uLong>(bytes.size())), '\0');
    // Holds the capacity going into compress2 and the compressed length coming out; the Put below
    // relies on the second meaning.
    uLongf size = static_cast<uLongf>(compressed.size());
    ::compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), 1);
    document->DocumentData().Put(compressed.data(), static_cast<std::uint32_t>(size));
    return document;
}

// Rewinds first, because the conversion may have left the read position anywhere; two buffers can
// then be compared by their whole content.
std::string Bytes(Vorsk::BinaryStreamBuf& buffer)
{
    buffer.SeekG(0);
    std::string bytes;
    buffer.Copy(bytes, buffer.Size());
    return bytes;
}

// A log that keeps the comments and severities of the entries closed on it.
class KeepingLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        // Entries may be closed on a thread other than the test's, so additions are serialised.
        const std::lock_guard<std::mutex> lock(m_Lock);
        closed.emplace_back(entry->GetSeverity(), entry->GetComment());
    }
    // Read by the test without the lock, which is why it is looked at after Convert has ended.
    std::vector<std::pair<Vorsk::LogEntryCallInterface::EntrySeverities, std::u16string>> closed;

private:
    std::mutex m_Lock;
};

// Waits at most 30 s for `condition`.
bool Eventually(const std::function<bool()>& condition)
{
    // The steady clock keeps the limit right even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the deadline, so it gets at least one try. With pauses of 10
    // ms a condition that never holds is tried up to about 3000 times.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The nice values of the threads of process `pid` named `name`.
std::vector<int> NicesOf(std::int32_t pid, const std::string& name)
{
    // Stays empty when the process is gone or has no such thread, so comparing with a one-element
    // list also proves that exactly one thread matched.
    std::vector<int> nices;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        // The kernel ends comm with a newline and keeps at most 15 characters of a thread's name;
        // longer names would never match here.
        if (Vorsk::Testing::ReadFile(task.path().string() + "/comm") != name + "\n")
            continue;
        nices.push_back(ZorvoConverters::Testing::NiceOfStat(Vorsk::Testing::ReadFile(task.path().string() + "/stat")));
    }
    return nices;
}

class ConverterHostProgramTest : public ZorvoConverters::Testing::ProxyRuntimeTest {
protected:
    void SetUp() override
    {
        // The base goes first, as the tests use the folders it provides.
        ProxyRuntimeTest::SetUp();
        COMConverterTesting::Temporary();
        // Concerns the converter of this process, which the results of the host are compared with.
        Converter::UseInProcessConversion(true);
        // Set again for each test, because the choice is static and one test replaces the program
        // with a script.
        COMConverterCallInterface::UseHostProgram(KYTO_CONVERTER_HOST, KYTO_CONVERTER_TEST_MODULE);
        // The account is named only where this process is able to switch to another; elsewhere the
        // host keeps the account of the tests.
        if (Z::ProxyModuleProcess::SwitchesAccount())
            ::setenv("KYTO_CONVERT_USER", ZorvoConverters::Testing::PROXY_TEST_ACCOUNT, 1);
    }
    void TearDown() override
    {
        ::unsetenv("KYTO_CONVERT_USER");
        ProxyRuntimeTest::TearDown();
    }

    // The constructor starts the host and throws if it cannot be reached. The pointer owns the
    // client, so resetting it is how a test ends the host early.
    std::unique_ptr<COMConverterCallInterface> Client(
        VorskThread::ThreadPriority::Priority priority = VorskThread::ThreadPriority::NORMAL)
    {
        return std::make_unique<COMConverterCallInterface>(u"localhost", Config(), priority);
    }
};

TEST_F(ConverterHostProgramTest, TheHostConvertsAsTheConverterOfThisProcess)
{
    const auto client = Client();
    Converter local(Config(), VorskThread::ThreadPriority::NORMAL);
    // The plain text keeps the test meaningful on a machine without the documentation pages, where
    // the list below stays empty.
    std::vector<std::pair<std::string, bool>> documents = {
        {"Plain words of a plain text document, converted in the host.\n", false}};
    std::vector<std::string> pages;
    // With the error code, a missing folder ends the loop instead of throwing.
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it("/usr/share/doc/python3.11/html", error), end;
         !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".html")
            pages.push_back(it->path().string());
    // Directory order is unspecified; sorting makes the sample the same on each run over the same
    // pages.
    std::sort(pages.begin(), pages.end());
    // A step of 25 over 60 pages takes indexes 0, 25 and 50, which with the plain text makes four
    // documents.
    const std::size_t step = Vorsk::Testing::SoakRequested() ? 1 : 25;
    for (std::size_t i = 0; i < pages.size(); i += step)
        documents.emplace_back(Vorsk::Testing::ReadFile(pages[i]), true);

    std::size_t n = 0;
    for (const auto& [bytes, detect] : documents) {
        SCOPED_TRACE(n);
        // The number in the address equals the one in the trace, because the trace takes n before
        // it is incremented.
        const std::u16string uri = u"file:///document/" + Platform::WidenUtf8(std::to_string(n++));
        // Two documents from the same bytes, as Convert puts its results into the document it is
        // given.
        Vorsk::SmartPtr<Document> remote = Crawled(uri, bytes, detect);
        Vorsk::SmartPtr<Document> here = Crawled(uri, bytes, detect);
        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> remoteEntry(new Vorsk::LogEntry());
        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> hereEntry(new Vorsk::LogEntry());
        client->Convert(remote, remoteEntry);
        local.Convert(here, hereEntry);
        // Checked against 0 and not merely for equality, since two conversions failing alike would
        // pass the comparisons that follow.
        EXPECT_EQ(static_cast<int>(remote->State()), 0);
        EXPECT_EQ(remote->State(), here->State());
        EXPECT_EQ(remote->Title(), here->Title());
        EXPECT_EQ(remote->GetFlags(), here->GetFlags());
        EXPECT_EQ(Bytes(remote->PreProcessedData()), Bytes(here->PreProcessedData()));
        EXPECT_EQ(Bytes(remote->DataToStore()), Bytes(here->DataToStore()));
        EXPECT_TRUE(remote->GetCustomFields() == here->GetCustomFields());
        // The entry the host changed is the caller's.
        EXPECT_EQ(remoteEntry->GetField(u"format"), hereEntry->GetField(u"format"));
        // Rules out that the two fields were equal because both were empty.
        EXPECT_FALSE(remoteEntry->GetField(u"format").empty());
    }
}

TEST_F(ConverterHostProgramTest, EntriesTheHostLogsReachTheCallersLog)
{
    const auto client = Client();
    const Vorsk::SmartPtr<KeepingLog> log(new KeepingLog());
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    // Connects the caller's entry to the log; the host's own entry has to arrive there through
    // this connection.
    entry->SetLog(log);
    // A converter that fails unexpectedly in the module: the host's
    // converter logs an error beside the document's entry.
    Vorsk::SmartPtr<Document> document = Crawled(u"file:///unexpected", "#proxy-test throw 14 broken parser\n", false);
    try {
        client->Convert(document, entry);
        FAIL() << "the conversion did not fail";
    } catch (const UnhandledConversionException& failure) {
        EXPECT_NE(failure.What().find(u"broken parser"), std::u16string::npos) << Platform::NarrowToUtf8(failure.What());
    }
    // The state comes back to the caller's document even though the call threw.
    EXPECT_EQ(static_cast<int>(document->State()), 4);
    // One closed entry, the host's error. The document's own entry is not among them, and the
    // ASSERT guards the index below.
    ASSERT_EQ(log->closed.size(), 1u);
    EXPECT_EQ(log->closed[0].first, Vorsk::LogEntryCallInterface::ERROR);
    EXPECT_EQ(log->closed[0].second, u"The conversion produced an unhandled exception (broken parser)");
    // The host goes on.
    Vorsk::SmartPtr<Document> next = Crawled(u"file:///next", "next words\n", false);
    client->Convert(next, entry);
    EXPECT_EQ(static_cast<int>(next->State()), 0);
}

TEST_F(ConverterHostProgramTest, AHostKilledDuringAConversionIsDown)
{
    const auto client = Client();
    const std::int32_t host = client->HostProcessID();
    // Must stop the test if it fails: kill with 0 would signal the whole process group of the
    // tests, and with -1 nearly all processes.
    ASSERT_GT(host, 0);
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    bool down = false;
    // Exceptions are caught inside the thread, since one leaving a thread's function would end the
    // whole test program.
    std::thread converting([&] {
        Vorsk::SmartPtr<Document> document = Crawled(u"file:///long", "#proxy-test progress 100 100\n", false);
        try {
            client->Convert(document, entry);
        } catch (const Vorsk::RemoteHostIsDown& error) {
            // True for this type with an empty text alone; another exception, another text or a
            // finished conversion leaves it false.
            down = error.What().empty();
        } catch (...) {
        }
    });
    // Under way once the module's progress reached the caller's entry.
    EXPECT_TRUE(Eventually([&] { return entry->GetProgress() > 0; }));
    ::kill(host, SIGKILL);
    // The join comes before the check, because the flag is a plain bool written by the other
    // thread.
    converting.join();
    EXPECT_TRUE(down);
    Vorsk::SmartPtr<Document> after = Crawled(u"file:///after", "words\n", false);
    // The client does not start a new host by itself: conversions and Stop keep failing the same
    // way after the loss.
    EXPECT_THROW(client->Convert(after, entry), Vorsk::RemoteHostIsDown);
    EXPECT_THROW(client->Stop(), Vorsk::RemoteHostIsDown);
}

TEST_F(ConverterHostProgramTest, StopAndPriorityReachARunningConversion)
{
    const auto client = Client(VorskThread::ThreadPriority::BELOW_NORMAL);
    const std::int32_t host = client->HostProcessID();
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());

    // Priority: the thread of the host running Convert takes it.
    if (Vorsk::Testing::RunsAtNormalPriority()) {
        std::thread converting([&] {
            Vorsk::SmartPtr<Document> document = Crawled(u"file:///slow", "#proxy-test progress 60 100\n", false);
            client->Convert(document, entry);
        });
        EXPECT_TRUE(Eventually([&] { return entry->GetProgress() > 0; }));
        // The priority given to the constructor is already in force: BELOW_NORMAL shows as nice 2
        // on the one thread that serves the call.
        EXPECT_EQ(NicesOf(host, "HostCall"), std::vector<int>{2});
        client->Priority(VorskThread::ThreadPriority::LOWEST);
        // Read at once, without waiting, so the change to nice 4 must have taken effect by the
        // time Priority returns.
        EXPECT_EQ(NicesOf(host, "HostCall"), std::vector<int>{4});
        converting.join();
    }

    // Stop: the conversion ends as stopped, and Stop returns after it.
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> stoppedEntry(new Vorsk::LogEntry());
    Vorsk::SmartPtr<Document> document = Crawled(u"file:///waiting", "#proxy-test wait-stop\n", false);
    bool stopped = false;
    std::thread converting([&] {
        try {
            client->Convert(document, stoppedEntry);
        } catch (const ConversionStoppedException&) {
            stopped = true;
        }
    });
    // The format field serves as the sign that the conversion is running, as this text reports no
    // progress to wait for.
    EXPECT_TRUE(Eventually([&] { return !stoppedEntry->GetField(u"format").empty(); }));
    client->Stop();
    converting.join();
    EXPECT_TRUE(stopped);
    // The document is looked at after the join, when the converting thread no longer touches it.
    EXPECT_EQ(static_cast<int>(document->State()), 5);
    // The next document converts.
    Vorsk::SmartPtr<Document> next = Crawled(u"file:///next", "next words\n", false);
    // Shows that the stop was used up by the conversion it ended and does not carry over to the
    // next one.
    client->Convert(next, stoppedEntry);
    EXPECT_EQ(static_cast<int>(next->State()), 0);
}

TEST_F(ConverterHostProgramTest, TheHostRunsUnderItsAccountAndEndsWithItsClient)
{
    auto client = Client();
    const std::int32_t host = client->HostProcessID();
    std::istringstream status(Vorsk::Testing::ReadFile("/proc/" + std::to_string(host) + "/status"));
    std::uint32_t uid = ::geteuid();
    // The first number of the line is the real user ID: from "Uid:", a tab and 998 the part after
    // the fourth character gives 998, as the extraction skips the tab.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0)
            std::istringstream(line.substr(4)) >> uid;
    if (Z::ProxyModuleProcess::SwitchesAccount()) {
        Platform::UserAccount account;
        ASSERT_EQ(Platform::FindUser(ZorvoConverters::Testing::PROXY_TEST_ACCOUNT, account), 0);
        EXPECT_EQ(uid, account.uid);
        // Guards against a test account that turns out to be root, for which the comparison above
        // would still hold.
        EXPECT_NE(uid, 0u);
    } else {
        EXPECT_EQ(uid, ::geteuid());
    }
    // Its pipe: a socket only its account may open.
    std::size_t sockets = 0;
    std::error_code error;
    // The socket may lie in the tests' runtime folder or in the one named after the account's ID.
    // A folder that does not exist sets the error and yields no files.
    for (const std::string& folder : {m_Runtime.Path(), m_Runtime.Path() + "-convert-" + std::to_string(uid)}) {
        for (const auto& file : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = file.path().filename().string();
            // Other files may share the folder, so both the prefix and the extension have to match
            // before a file counts.
            if (name.rfind("kytoconverterhost-", 0) != 0 || file.path().extension() != ".sock")
                continue;
            ++sockets;
            struct stat socketStatus;
            ASSERT_EQ(::stat(file.path().c_str(), &socketStatus), 0);
            EXPECT_EQ(socketStatus.st_mode & 0777, 0600u);
            EXPECT_EQ(socketStatus.st_uid, uid);
        }
    }
    // Counted over both folders, so a second socket in the other one would be noticed too.
    EXPECT_EQ(sockets, 1u);
    // A session of its own, without this process's controlling terminal,
    // standard input on /dev/null.
    EXPECT_EQ(::getsid(host), host);
    EXPECT_NE(::getsid(host), ::getsid(0));
    // Zero-filled, and read with one byte less than its size, because readlink writes no
    // terminator.
    char input[64] = {};
    ASSERT_GT(::readlink(("/proc/" + std::to_string(host) + "/fd/0").c_str(), input, sizeof input - 1), 0);
    EXPECT_STREQ(input, "/dev/null");
    client.reset();
    // The /proc entry remains while an ended process has not been reaped, so this waits for the
    // reaping as well as for the end.
    EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists("/proc/" + std::to_string(host)); }));
}

// A host program that ends before it opens its pipe: the client's error
// says how it ended and names the program, the account it was to run under
// and the socket it was waited on at, then the text of its code.
TEST_F(ConverterHostProgramTest, AHostThatEndsBeforeItsPipeOpensSaysWhy)
{
    // A script that exits at once with 5, a number the expected message can be checked for.
    const std::string program = m_Scratch.Create("host", "#!/bin/sh\nexit 5\n");
    // Executable for others too, since the host may be started under an account that does not own
    // the file.
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    COMConverterCallInterface::UseHostProgram(program, KYTO_CONVERTER_TEST_MODULE);
    std::string text;
    try {
        // The temporary client is enough, because the error is expected from the constructor.
        Client();
        ADD_FAILURE() << "the host was reached";
    } catch (const VorskCOM::Exception& error) {
        text = Platform::NarrowToUtf8(error.What());
    }
    // Without a switch of account the message names the user running the tests, so that name is
    // looked up.
    Platform::UserAccount own;
    ASSERT_EQ(Platform::FindUser(static_cast<std::uint32_t>(::geteuid()), own), 0);
    const bool switches = Z::ProxyModuleProcess::SwitchesAccount();
    std::string directory;
    // Gives the folder part of the socket path in the message.
    ASSERT_EQ(Z::ProxyModuleProcess::AccountRuntimeDirectory(ZorvoConverters::Testing::PROXY_TEST_ACCOUNT, directory),
              0);
    // Ends in the middle of the socket's name, as the rest of it is not known here; the text is
    // therefore checked by its beginning and its end.
    const std::string expected = "The converter host cannot be reached: it exited with status 5 before connecting "
                                 "(program " +
                                 program + ", account " +
                                 (switches ? ZorvoConverters::Testing::PROXY_TEST_ACCOUNT : own.name) + ", socket " +
                                 directory + "/kytoconverterhost-";
    // A search limited to position 0 finds the expected text as a prefix or not at all.
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    // The code's own text after the socket.
    EXPECT_TRUE(text.ends_with(".sock): The server process cannot be reached.")) << text;
}

} // namespace ConverterHostProgramTesting
