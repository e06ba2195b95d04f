// The search objects' connection to the instance, against the fake
// instance over real sockets: Connect's checks, its test pipe and its
// failures, Disconnect, Ping and CanIQuery, how failures reach the caller
// (HRESULT and error information) and one pipe per call.

#include "SearchTestSupport.h"

#include "COMSearch.h"
#include "KytoSearchBase.h"

#include <KytoSearch/KytoSearchMessageIds.h>

#include "FakeInstance.h"

#include <InstanceHelper/QueryAnalysisResults.h>

#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskBase/VorskMessages.h>
#include <VorskCore/VorskUtilities.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KytoSearch::Testing {
namespace ConnectionTest {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// The buffer starts zeroed and the call is given one byte less than its size, so a host name cut
// to fit still ends in a zero for the conversion.
std::u16string MachineName()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return Platform::WidenUtf8(name);
}

// The search object's connection half, for the stored texts.
KytoSearchBase& BaseOf(ISearch2* search)
{
    // The cast is not checked at run time, so the pointer must come from an object that really is
    // a COMSearch2, as those from CreateSearch2 here. The reference adds no count and is good only
    // while the caller's Ref holds the object.
    return *static_cast<COMSearch2*>(search);
}

TEST(KytoSearchCatalogue, TheFiveTextsReadBack)
{
    // The position in the array is the message id, so the order here is part of the check: a text
    // moved by one place would fail under its index.
    const char16_t* texts[] = {
        u"The connection is already initialized.",
        u"Cannot connect to the server %1 and instance %2.  Error: %3",
        u"The connection is not initialized.",
        u"The call to %1 is obsolete.  Use %2 instead.",
        u"Cannot execute the query.",
    };
    for (std::int32_t id = 0; id < 5; ++id)
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("KYTOSEARCH", id), texts[id]) << id;
    // Ties the named constant to the last index of the array above, so that renumbering the
    // constants without the texts shows.
    EXPECT_EQ(Messages::CANNOT_EXECUTE_QUERY, 4);
    // The loaded check goes by another name than the KYTOSEARCH used to read the texts.
    EXPECT_TRUE(Vorsk::VorskMessages::IsLoaded("KytoSearchMsg-I"));
    // Arguments fill the markers by position: the first replaces %1, the second %2.
    EXPECT_EQ(KYTOSEARCH_MESSAGE(Messages::OBSOLETE_CALL, u"LoadResult", u"LoadDocument")->GetMsg(false),
              u"The call to LoadResult is obsolete.  Use LoadDocument instead.");
    // An empty argument is not dropped but shown as a pair of quotes, so the message still has
    // something after "Error: ".
    EXPECT_EQ(KYTOSEARCH_MESSAGE(Messages::CANNOT_CONNECT, u"a", u"b", u"")->GetMsg(false),
              u"Cannot connect to the server a and instance b.  Error: \"\"");
}

TEST(SearchConnection, LocalNamesConnectThroughTheLocalPipe)
{
    // The fake has to serve before the first Connect, because Connect opens a test pipe at once.
    // Its default name gives the pipe name expected in the loop.
    FakeInstance fake;
    const std::u16string instance = Platform::WidenUtf8(fake.Name());
    std::size_t sessions = 0;
    // Four spellings of this machine: the usual name, the same in capitals, the real host name and
    // the loopback address. Each must be stored as "." and lead to the same pipe name.
    for (const std::u16string& server : {std::u16string(u"localhost"), std::u16string(u"LOCALHOST"), MachineName(),
                                         std::u16string(u"127.0.0.1")}) {
        SCOPED_TRACE(Utf8(server));
        // A new object for each spelling, since a connected one refuses a second Connect.
        Ref<ISearch2> search = CreateSearch2();
        ASSERT_TRUE(search);
        EXPECT_EQ(search->Connect(Text(server), Text(instance), VARIANT_FALSE, Text(u"")), S_OK);
        EXPECT_EQ(BaseOf(search.Get()).ServerName(), ".");
        EXPECT_EQ(BaseOf(search.Get()).PipeName(), "KytoInstance350Fake");
        EXPECT_TRUE(BaseOf(search.Get()).Connected());
        // The expected count grows by one per round. Waiting for the count first makes sure this
        // round's session has been seen before its end is waited for.
        ++sessions;
        ASSERT_TRUE(fake.WaitForSessions(sessions));
        ASSERT_TRUE(fake.WaitForSessionsEnded());
    }
    // Each test pipe: the connect byte 1, then code 2002 and no request.
    const auto requests = fake.Requests();
    // One request per session, four in all. A test pipe that asked the instance something would
    // raise this count.
    ASSERT_EQ(requests.size(), sessions);
    for (const auto& request : requests)
        EXPECT_EQ(request.code, InstanceMessages::END_OF_CONVERSATION);
    for (const auto& session : fake.Sessions())
        EXPECT_TRUE(session.connected && session.invisible && session.ended);
}

TEST(SearchConnection, ASecondConnectIsRefusedEvenForAnotherServer)
{
    FakeInstance fake;
    // The second instance runs too, so the refusal below cannot come from a pipe that is missing:
    // a Connect that got past the check would reach it and show up in its sessions.
    FakeInstance other(FakeInstance::Options::Serving("Other"));
    Ref<ISearch2> search = CreateSearch2();
    ASSERT_EQ(search->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
    // Drops error information left from earlier, so that the record read in the loop can only stem
    // from the refused call.
    ClearErrorInfo();
    for (const char16_t* server : {u"localhost", u"127.0.0.1"}) {
        EXPECT_EQ(search->Connect(Text(server), Text(u"Other"), VARIANT_FALSE, Text(u"")), E_FAIL);
        const ErrorRecord record = TakeErrorInfo();
        ASSERT_TRUE(record.present);
        EXPECT_EQ(record.description, u"The connection is already initialized.");
        EXPECT_EQ(record.source, u"KytoSearch.Search2.3.0");
        EXPECT_TRUE(record.guid == IID_ISearch2);
    }
    // The refused calls named Other, yet the stored pipe name is still that of the first Connect:
    // the check comes before the stored texts are changed.
    EXPECT_EQ(BaseOf(search.Get()).PipeName(), "KytoInstance350Fake");
    ASSERT_TRUE(fake.WaitForSessions(1));
    ASSERT_TRUE(fake.WaitForSessionsEnded());
    // One session at the first instance and none at the other: the refusal opens no pipe.
    EXPECT_EQ(fake.Sessions().size(), 1u);
    EXPECT_EQ(other.Sessions().size(), 0u);

    // The first class names its own interface and ProgID.
    Ref<ISearch> first = CreateSearch1();
    ASSERT_EQ(first->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
    EXPECT_EQ(first->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), E_FAIL);
    const ErrorRecord record = TakeErrorInfo();
    EXPECT_EQ(record.source, u"KytoSearch.Search.3.0");
    EXPECT_TRUE(record.guid == IID_ISearch);
}

TEST(SearchConnection, DisconnectLetsTheObjectConnectAgain)
{
    FakeInstance fake;
    FakeInstance other(FakeInstance::Options::Serving("Other"));
    Ref<ISearch2> search = CreateSearch2();
    ClearErrorInfo();
    // Disconnect on an object that never connected is an error, not a silent success, and carries
    // the text with id 2 of the catalogue.
    EXPECT_EQ(search->Disconnect(), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"The connection is not initialized.");
    ASSERT_EQ(search->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
    EXPECT_EQ(search->Disconnect(), S_OK);
    EXPECT_FALSE(BaseOf(search.Get()).Connected());
    // Connecting to a different instance than before shows that the pipe name is built anew and
    // not kept from the first connection.
    EXPECT_EQ(search->Connect(Text(u"localhost"), Text(u"Other"), VARIANT_FALSE, Text(u"")), S_OK);
    EXPECT_EQ(BaseOf(search.Get()).PipeName(), "KytoInstance350Other");
    ASSERT_TRUE(other.WaitForSessions(1));
}

TEST(SearchConnection, AnInstanceThatDoesNotRunGivesMessageOneUntilItRuns)
{
    Ref<ISearch2> search = CreateSearch2();
    ClearErrorInfo();
    // This instance serves the default name and not Later, so the Connect below finds nothing to
    // talk to.
    std::unique_ptr<FakeInstance> keeper = std::make_unique<FakeInstance>();  // the runtime folder
    ASSERT_EQ(search->Connect(Text(u"localhost"), Text(u"Later"), VARIANT_FALSE, Text(u"")), E_FAIL);
    ErrorRecord record = TakeErrorInfo();
    ASSERT_TRUE(record.present);
    // The message quotes the server as the caller wrote it, not the "." that is stored for a local
    // one. What follows the prefix depends on the system, so the test compares the prefix alone
    // and then asks that some text comes after it.
    const std::u16string start = u"Cannot connect to the server localhost and instance Later.  Error: ";
    EXPECT_EQ(record.description.substr(0, start.size()), start);
    EXPECT_GT(record.description.size(), start.size());
    EXPECT_EQ(record.source, u"KytoSearch.Search2.3.0");
    EXPECT_FALSE(BaseOf(search.Get()).Connected());
    // The texts stored before the test stay.
    EXPECT_EQ(BaseOf(search.Get()).PipeName(), "KytoInstance350Later");

    // A remote server: the connector serves this machine only.
    EXPECT_EQ(search->Connect(Text(u"192.0.2.1"), Text(u"Later"), VARIANT_FALSE, Text(u"")), E_FAIL);
    record = TakeErrorInfo();
    const std::u16string remote = u"Cannot connect to the server 192.0.2.1 and instance Later.  Error: ";
    EXPECT_EQ(record.description.substr(0, remote.size()), remote);
    EXPECT_GT(record.description.size(), remote.size());

    FakeInstance later(FakeInstance::Options::Serving("Later"));
    // The same object is used after two failed calls. It works because a failed Connect leaves the
    // object unconnected; otherwise this call would be refused as already initialized.
    EXPECT_EQ(search->Connect(Text(u"localhost"), Text(u"Later"), VARIANT_FALSE, Text(u"")), S_OK);
    EXPECT_TRUE(BaseOf(search.Get()).Connected());
}

TEST(SearchConnection, ArgumentsAreCheckedBeforeAnyPipe)
{
    FakeInstance fake;
    Ref<ISearch2> search = CreateSearch2();
    // Named objects and not temporaries, because the table below keeps their BSTR values and uses
    // them long after the statement that fills it.
    Text server(u"localhost");
    Text instance(u"Fake");
    Text empty(u"");
    Text client(u"10.1.2.3");
    struct Case {
        BSTR server;
        BSTR instance;
        VARIANT_BOOL impersonate;
        BSTR client;
        HRESULT expected;
    };
    // Null pointers give E_POINTER and empty texts E_INVALIDARG. An empty client is refused only
    // when impersonation is asked, and the last row shows that 1 counts as asking although
    // VARIANT_TRUE is -1: the test is for not false, not for equal to VARIANT_TRUE.
    const Case cases[] = {
        {nullptr, instance, VARIANT_FALSE, empty, E_POINTER},
        {server, nullptr, VARIANT_FALSE, empty, E_POINTER},
        {server, instance, VARIANT_FALSE, nullptr, E_POINTER},
        {empty, instance, VARIANT_FALSE, empty, E_INVALIDARG},
        {server, empty, VARIANT_FALSE, empty, E_INVALIDARG},
        {server, instance, VARIANT_TRUE, empty, E_INVALIDARG},
        {server, instance, 1, empty, E_INVALIDARG},
    };
    ClearErrorInfo();
    for (const Case& each : cases) {
        EXPECT_EQ(search->Connect(each.server, each.instance, each.impersonate, each.client), each.expected);
        // Argument errors are told by the HRESULT alone. A caller must not expect a description
        // for them.
        EXPECT_FALSE(TakeErrorInfo().present);
    }
    EXPECT_FALSE(BaseOf(search.Get()).Connected());
    EXPECT_EQ(fake.Sessions().size(), 0u);
    // The arguments are checked before anything is stored, so the pipe name is still empty.
    // Compare a failed pipe, after which the name stays.
    EXPECT_EQ(BaseOf(search.Get()).PipeName(), "");

    // The client text travels in the identity block, impersonation asked.
    EXPECT_EQ(search->Connect(server, instance, VARIANT_TRUE, client), S_OK);
    EXPECT_TRUE(BaseOf(search.Get()).Impersonating());
    ASSERT_TRUE(fake.WaitForSessions(1));
    // Index 0 is this call's session, since the refused calls above opened none.
    EXPECT_EQ(fake.Sessions()[0].clientText, u"10.1.2.3");
}

TEST(SearchConnection, PingTellsWhetherTheInstanceAnswers)
{
    auto fake = std::make_unique<FakeInstance>();
    Ref<ISearch2> search = CreateSearch2();
    // Starts as true so that the false expected below must have been written by Ping.
    VARIANT_BOOL alive = VARIANT_TRUE;
    EXPECT_EQ(search->Ping(nullptr), E_POINTER);
    // Without a connection Ping succeeds and answers false, where Disconnect and get_CanIQuery
    // fail. It also opens no pipe.
    EXPECT_EQ(search->Ping(&alive), S_OK);
    EXPECT_EQ(alive, VARIANT_FALSE);
    EXPECT_EQ(fake->Sessions().size(), 0u);

    ASSERT_EQ(search->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
    EXPECT_EQ(search->Ping(&alive), S_OK);
    EXPECT_EQ(alive, VARIANT_TRUE);
    // Two sessions: the test pipe of Connect and the one Ping opened. Ping does not reuse the pipe
    // of Connect, and each session closes with its own end code.
    ASSERT_TRUE(fake->WaitForSessions(2));
    ASSERT_TRUE(fake->WaitForSessionsEnded());
    EXPECT_EQ(fake->RequestCount(InstanceMessages::END_OF_CONVERSATION), 2u);

    fake->Stop();
    alive = VARIANT_TRUE;
    // A stopped instance is an answer and not a failure: the call still returns S_OK and the
    // output alone tells the difference.
    EXPECT_EQ(search->Ping(&alive), S_OK);
    EXPECT_EQ(alive, VARIANT_FALSE);
}

TEST(SearchConnection, CanIQueryAsksCode1003)
{
    FakeInstance fake;
    Ref<ISearch2> search = CreateSearch2();
    VARIANT_BOOL can = VARIANT_TRUE;
    ClearErrorInfo();
    // The connection is checked before any pipe is opened, and here its absence is an error with a
    // description.
    EXPECT_EQ(search->get_CanIQuery(&can), E_FAIL);
    ErrorRecord record = TakeErrorInfo();
    EXPECT_EQ(record.description, u"The connection is not initialized.");
    EXPECT_TRUE(record.guid == IID_ISearch2);
    EXPECT_EQ(fake.Sessions().size(), 0u);

    ASSERT_EQ(search->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
    EXPECT_EQ(search->get_CanIQuery(nullptr), E_POINTER);
    Tolvan::ResultCanIQuery yes;
    yes.SetCanYouQuery(true);
    // The prepared reply serves one request. The second call gets the fake's standard reply, which
    // reads as false, so the two results also show that no answer is kept between calls.
    fake.AnswerOnce(InstanceMessages::CanIQuery, FakeInstance::Result(yes));
    EXPECT_EQ(search->get_CanIQuery(&can), S_OK);
    EXPECT_EQ(can, VARIANT_TRUE);
    EXPECT_EQ(search->get_CanIQuery(&can), S_OK);
    EXPECT_EQ(can, VARIANT_FALSE);
    ASSERT_TRUE(fake.WaitForSessionsEnded());
    const auto asked = fake.Requests(InstanceMessages::CanIQuery);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].bytes, "");
    // Different session numbers: the second question went over a pipe of its own.
    EXPECT_NE(asked[0].session, asked[1].session);

    // An error with an empty text: the system's text of E_FAIL.
    fake.AnswerOnce(InstanceMessages::CanIQuery, FakeInstance::Error(u"", 0));
    EXPECT_EQ(search->get_CanIQuery(&can), E_FAIL);
    record = TakeErrorInfo();
    ASSERT_TRUE(record.present);
    EXPECT_EQ(record.description, Vorsk::GetLastErrorMessage(E_FAIL));
    EXPECT_EQ(record.source, u"KytoSearch.Search2.3.0");
    // The status sent by the instance does not become the HRESULT; the caller sees E_FAIL and the
    // text. With this call five conversations have run, namely the test pipe, two answered and two
    // failed calls, hence the five end codes awaited below.
    fake.AnswerOnce(InstanceMessages::CanIQuery, FakeInstance::Error(u"The instance must be started.", 0x80040216));
    EXPECT_EQ(search->get_CanIQuery(&can), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"The instance must be started.");
    // The session still ends after an error answer.
    EXPECT_TRUE(fake.WaitForRequests(InstanceMessages::END_OF_CONVERSATION, 5));

    // A pipe that breaks: E_FAIL without a description.
    fake.BreakOn(InstanceMessages::CanIQuery);
    // Broken pipes and error answers share the HRESULT. Only the missing error information tells
    // them apart.
    EXPECT_EQ(search->get_CanIQuery(&can), E_FAIL);
    EXPECT_FALSE(TakeErrorInfo().present);
    // And the next call works.
    EXPECT_EQ(search->get_CanIQuery(&can), S_OK);
}

TEST(SearchConnection, ClassesWithoutARegistrationNameUnknownClass)
{
    // Every class of the server but the two search objects has a class id
    // and no registration.
    struct Unregistered : VorskCOM::_BaseObject<Unregistered, SearchQuery, ISearchQuery> {};
    ClearErrorInfo();
    // Called on the class without an object. It returns the HRESULT it was given, so that a method
    // can report and return in one statement.
    EXPECT_EQ(Unregistered::ReportError(u"text", E_FAIL), E_FAIL);
    const ErrorRecord record = TakeErrorInfo();
    EXPECT_EQ(record.source, u"unknown class");
    // The interface comes from the template argument, so it is right even where the class has no
    // registered name.
    EXPECT_TRUE(record.guid == IID_ISearchQuery);
    EXPECT_EQ(record.description, u"text");
}

TEST(SearchConnection, ConcurrentCallsEachGetTheirOwnPipe)
{
    FakeInstance fake;
    Tolvan::ResultCanIQuery yes;
    yes.SetCanYouQuery(true);
    // A standing reply, unlike AnswerOnce, because four calls need it in no known order.
    fake.Answer(InstanceMessages::CanIQuery, FakeInstance::Result(yes));
    Ref<ISearch2> search = CreateSearch2();
    ASSERT_EQ(search->Connect(Text(u"localhost"), Text(u"Fake"), VARIANT_FALSE, Text(u"")), S_OK);
    // The end code of the test pipe must have arrived before the list is cleared, or it could land
    // among the requests of the threads.
    ASSERT_TRUE(fake.WaitForRequests(InstanceMessages::END_OF_CONVERSATION, 1));
    fake.ClearRequests();
    std::vector<std::thread> threads;
    // Sized before the threads start and never grown, so each thread writes its own element
    // without a lock. VARIANT_BOOL is a short, so the second vector is not packed into bits as one
    // of bool would be. The start values are ones a good call does not leave behind.
    std::vector<HRESULT> results(4, E_UNEXPECTED);
    std::vector<VARIANT_BOOL> answers(4, VARIANT_FALSE);
    // The index is captured by value because the loop changes it while earlier threads may still
    // be running.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { results[i] = search->get_CanIQuery(&answers[i]); });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i], S_OK);
        EXPECT_EQ(answers[i], VARIANT_TRUE);
    }
    ASSERT_TRUE(fake.WaitForSessionsEnded());
    // Four conversations besides the test pipe, each one request and its end.
    EXPECT_EQ(fake.Sessions().size(), 5u);
    const auto asked = fake.Requests(InstanceMessages::CanIQuery);
    ASSERT_EQ(asked.size(), 4u);
    std::vector<std::uint32_t> sessions;
    for (const auto& request : asked)
        sessions.push_back(request.session);
    // After sorting, equal numbers stand side by side, so unique returns the end only if all four
    // sessions differ.
    std::sort(sessions.begin(), sessions.end());
    EXPECT_EQ(std::unique(sessions.begin(), sessions.end()), sessions.end());
    EXPECT_EQ(fake.MalformedCount(), 0u);
}

TEST(SearchConnection, DispatchNamesAndErrorSupport)
{
    Ref<ISearch2> search = CreateSearch2();
    Ref<ISupportErrorInfo> support = search.As<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISearch2), S_OK);
    // The object of the second class answers for its own interface and not for the first one.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISearch), S_FALSE);
    // The lower-case ping stands for the method called Ping elsewhere, so the lookup must accept
    // that spelling.
    for (const char16_t* name : {u"Connect", u"Disconnect", u"CreateQuery", u"LoadResult", u"LoadDocument",
                                 u"Collections", u"CanIQuery", u"ping", u"QueryHighlighter", u"WildcardsSupported"}) {
        // GetIDsOfNames takes an array of writable strings although it is only asked to look them
        // up, hence the cast.
        OLECHAR* names[] = {const_cast<OLECHAR*>(name)};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(search->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << Utf8(name);
    }
    Ref<ISearch> first = CreateSearch1();
    OLECHAR* names[] = {const_cast<OLECHAR*>(u"LoadDocument")};
    DISPID id = DISPID_UNKNOWN;
    // LoadDocument is found on the second interface above but must stay unknown to the first.
    EXPECT_NE(first->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
}

} // namespace ConnectionTest
} // namespace KytoSearch::Testing
