// The connection to an instance and the request exchange, against the fake
// instance: the connect record, the bytes of an exchange, a missing
// instance, a connection that breaks, and many threads on one connection.

#include "AdminTestSupport.h"
#include "FakeInstance.h"

#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/InstanceConnection.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;
using Tolvan::Testing::FakeReply;

InstanceConnectionPtr Connect(const FakeInstance& fake)
{
    return InstanceConnectionPtr(new InstanceConnection(".", fake.Name(), false, u"admin test"));
}

TEST(InstanceConnection, ConnectsWithTheConnectRecordAndReadsNothing)
{
    FakeInstance fake;
    const InstanceConnectionPtr connection = Connect(fake);
    ASSERT_TRUE(fake.WaitForSessions(1));
    const auto sessions = fake.Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].connected);
    EXPECT_FALSE(sessions[0].invisible);
    EXPECT_EQ(sessions[0].clientText, u"admin test");
    EXPECT_EQ(fake.RequestCount(), 0u);
    EXPECT_FALSE(connection->GetPipe().IsNull());
    EXPECT_EQ(connection->Host(), ".");
    EXPECT_EQ(connection->Instance(), fake.Name());
    // Its destruction sends nothing, not even the end of the session.
    const_cast<InstanceConnectionPtr&>(connection).Reset();
    ASSERT_TRUE(fake.WaitForSessionsEnded());
    EXPECT_EQ(fake.RequestCount(), 0u);
}

TEST(InstanceConnection, AnExchangeIsTheCodeTheRecordAndTheAnswer)
{
    FakeInstance fake;
    const InstanceConnectionPtr connection = Connect(fake);
    RootCaller caller;

    Tolvan::RequestRefreshURI refresh;
    refresh.SourceID(u"/Kyto/PhysicalIndexes/1/Collections/1/Sources/2");
    refresh.URI(u"file:///srv/a.txt");
    refresh.Recursive(true);
    Tolvan::ResultDefaultCommand answer;
    SendInstanceRequest(InstanceMessages::RefreshURI, refresh, answer, &caller, connection);
    {
        InstanceConnectionLock lock(*connection);
        const auto pipe = connection->GetPipe();
        Tolvan::ResultRetrieveConfigSection section;
        SendRequestRetrieveConfigSection(u"/Kyto/Global", *pipe, section);
        EXPECT_EQ(section.Section()->UniqueID(), u"Global");
        SendRequestRetrieveDefaultsAndInstances(u"/Kyto/Global/", *pipe, section);
        EXPECT_TRUE(section.IsRecursive());
    }
    ASSERT_TRUE(fake.WaitForRequests(3));
    const auto requests = fake.Requests();
    EXPECT_EQ(requests[0].code, 10u);
    EXPECT_EQ(requests[0].bytes, Vorsk::Testing::Encode(refresh));
    EXPECT_EQ(requests[1].code, 3u);
    Tolvan::RequestRetrieveConfigSection global;
    global.SetSection(u"/Kyto/Global");
    EXPECT_EQ(requests[1].bytes, Vorsk::Testing::Encode(global));
    EXPECT_EQ(requests[2].code, 4u);
    Tolvan::RequestRetrieveDefaultsAndInstances defaults;
    defaults.SetSection(u"/Kyto/Global/");
    EXPECT_EQ(requests[2].bytes, Vorsk::Testing::Encode(defaults));
    EXPECT_EQ(fake.MalformedCount(), 0u);
}

// An answer with the error flag returns normally: the caller reads it.
TEST(InstanceConnection, AnErrorAnswerReturnsNormally)
{
    FakeInstance fake;
    fake.Answer(InstanceMessages::GetStates, FakeInstance::Error(u"refused", static_cast<std::int32_t>(0x80040216)));
    const InstanceConnectionPtr connection = Connect(fake);
    RootCaller caller;
    ClearErrorInfo();
    Tolvan::ResultGetState state;
    SendInstanceRequest(InstanceMessages::GetStates, Tolvan::RequestEmptyParameters(), state, &caller, connection);
    std::u16string text;
    EXPECT_TRUE(state.GetError(text));
    EXPECT_EQ(text, u"refused");
    EXPECT_EQ(static_cast<std::uint32_t>(state.GetCode()), 0x80040216u);
    EXPECT_FALSE(TakeErrorInfo().present);
}

TEST(InstanceConnection, WithoutAnInstanceOrAConnection)
{
    FakeInstance fake;
    // No instance of that name: the pipe's exception, on this thread.
    EXPECT_THROW(InstanceConnection(".", "Absent", false, u""), VorskWindows::NamedPipe::CannotOpenPipeException);
    // A host the transport does not reach.
    EXPECT_THROW(InstanceConnection("192.0.2.1", fake.Name(), true, u"x"), VorskWindows::NamedPipe::NamedPipeException);

    RootCaller caller;
    ClearErrorInfo();
    Tolvan::ResultDefaultCommand result;
    try {
        SendInstanceRequest(InstanceMessages::FlushAllDocuments, Tolvan::RequestEmptyParameters(), result, &caller,
                            InstanceConnectionPtr());
        ADD_FAILURE();
    } catch (const VorskCOM::Exception& error) {
        EXPECT_EQ(error.Error(), KYTOADMIN_E_NOT_CONNECTED);
    }
    EXPECT_FALSE(TakeErrorInfo().present);
    EXPECT_EQ(fake.RequestCount(), 0u);
}

// The instance goes between two requests: the next one, and every one
// after, fails with the pipe's text; the lock is free at once.
TEST(InstanceConnection, ABrokenConnectionStaysBroken)
{
    FakeInstance fake;
    const InstanceConnectionPtr connection = Connect(fake);
    OtherCaller caller;
    Tolvan::ResultDefaultCommand result;
    SendInstanceRequest(InstanceMessages::CommitCurrentTrn, Tolvan::RequestEmptyParameters(), result, &caller,
                        connection);
    fake.Stop();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ClearErrorInfo();
        try {
            SendInstanceRequest(InstanceMessages::CommitCurrentTrn, Tolvan::RequestEmptyParameters(), result, &caller,
                                connection);
            ADD_FAILURE();
        } catch (const VorskCOM::Exception& error) {
            EXPECT_EQ(error.Error(), KYTOADMIN_E_PIPE_FAILED);
        }
        const ErrorRecord record = TakeErrorInfo();
        ASSERT_TRUE(record.present);
        EXPECT_NE(record.description, u"");
        EXPECT_EQ(record.source, u"unknown class");
        EXPECT_TRUE(record.guid == IUnregistered::uuid);
        // Another thread gets the lock at once.
        bool locked = false;
        std::thread([&] {
            locked = connection->TryLock();
            if (locked)
                connection->Unlock();
        }).join();
        EXPECT_TRUE(locked);
    }
}

// Two threads on one connection: every answer whole and their own.
TEST(InstanceConnection, ThreadsExchangeOneAtATime)
{
    FakeInstance fake;
    const InstanceConnectionPtr connection = Connect(fake);
    constexpr int ROUNDS = 200;
    std::atomic<int> wrong{0};
    const auto asker = [&](const std::u16string& path, const std::u16string& id) {
        RootCaller caller;
        for (int i = 0; i < ROUNDS; ++i) {
            Tolvan::RequestRetrieveConfigSection request;
            request.SetSection(path);
            Tolvan::ResultRetrieveConfigSection result;
            try {
                SendInstanceRequest(InstanceMessages::RetrieveConfigSection, request, result, &caller, connection);
                if (result.Section().IsNull() || result.Section()->UniqueID() != id)
                    ++wrong;
            } catch (...) {
                ++wrong;
            }
        }
    };
    std::thread first(asker, u"/Kyto/Global", u"Global");
    std::thread second(asker, u"/Kyto/PhysicalIndexes", u"PhysicalIndexes");
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_TRUE(fake.WaitForRequests(2 * ROUNDS));
    EXPECT_EQ(fake.MalformedCount(), 0u);
}

// Three connections at once on the pool of two threads.
TEST(InstanceConnection, ConnectionsOpenAtOnceOnTwoThreads)
{
    FakeInstance fake;
    std::vector<InstanceConnectionPtr> connections(3);
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (auto& connection : connections)
        threads.emplace_back([&] {
            try {
                connection = Connect(fake);
            } catch (...) {
                ++failed;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_TRUE(fake.WaitForSessions(3));
}

// ---- Source addresses ----

struct AddressCase {
    const char16_t* address;
    const char16_t* scheme;
    bool accepted;
    // The URI built (its unescaped form): empty when none is; a text
    // starting with "@" is a path below the current directory.
    const char16_t* uri;
};

TEST(MakeSourceURI, BuildsAddressesBySourceScheme)
{
    const std::vector<AddressCase> cases{
        // Addresses with the scheme of their source's kind are parsed as they are.
        {u"https://h/", u"web", true, u"https://h/"},
        {u"http://h/a", u"WEB", true, u"http://h/a"},
        {u"file:///srv/data/", u"files", true, u"file:///srv/data/"},
        {u"mapi://Store/Inbox", u"exchange", true, u"mapi://Store/Inbox"},
        // ... and refused for another kind, nothing built.
        {u"http://h/", u"files", false, u""},
        {u"https://h/", u"exchange", false, u""},
        {u"http://h", u"exchange", false, u""},
        {u"file:///srv/data", u"web", false, u""},
        {u"mapi://Store/Inbox", u"files", false, u""},
        {u"http://h/", u"gopher", false, u""},
        // Other addresses, built by the source's kind: a host, then what
        // follows it resolved against it.
        {u"host/path?q=1", u"web", true, u"http://host/path?q=1"},
        {u"host", u"web", true, u"http://host/"},
        {u"Host.Example:8080?x#frag", u"Web", true, u"http://host.example:8080/?x"},
        {u"ftp://h", u"web", true, u"http://h/"},
        {u"", u"web", true, u"http:///"},
        {u"mailto:x", u"web", false, u""},
        {u"a b/c", u"web", false, u""},
        // A file-system path.
        {u"/srv/data", u"files", true, u"file:///srv/data"},
        {u"\\\\server\\share", u"files", true, u"file://server/share"},
        {u"mailto:x", u"files", true, u"@mailto:x"},
        {u"", u"files", true, u"@"},
        // A mail-store folder: "outlook:" dropped, backslashes made slashes.
        {u"outlook:Inbox\\Projects\\2024", u"exchange", true, u"mapi:///Inbox/Projects/2024"},
        {u"OUTLOOK:Inbox", u"exchange", true, u"mapi:///Inbox"},
        {u"Inbox\\Sent", u"exchange", true, u"mapi:///Inbox/Sent"},
        {u"mailto:x", u"exchange", true, u"mailto:/"},
        {u"ftp://h", u"exchange", true, u"ftp://h/"},
        {u"", u"exchange", true, u"mapi:///"},
        // An unknown source kind accepts and builds nothing.
        {u"host/path", u"gopher", true, u""},
        {u"", u"gopher", true, u""},
    };
    const std::u16string here = Platform::WidenUtf8(std::filesystem::current_path().string());
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(Utf8(std::u16string(c.address) + u" as " + c.scheme));
        VorskNetwork::URI uri;
        EXPECT_EQ(MakeSourceURI(c.address, c.scheme, uri), c.accepted);
        std::u16string expected = c.uri;
        if (expected.starts_with(u"@"))
            expected = u"file://" + here + (expected.size() > 1 ? u"/" + expected.substr(1) : u"");
        EXPECT_EQ(Utf8(uri.GetUnescapedURI()), Utf8(expected));
    }
}

} // namespace
} // namespace KytoAdmin::Testing
