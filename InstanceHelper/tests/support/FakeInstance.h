#pragma once
// A fake instance for the tests of the instance's clients (the
// administration, search and monitor servers): it serves the instance's
// pipes as the instance does, answers every request from a script the test
// writes, records what it received, and breaks or stops on demand.
//
//   Tolvan::Testing::FakeInstance fake;            // "KytoInstance350Fake"
//   fake.Answer(InstanceMessages::GetStates, FakeInstance::Result(state));
//   ... the client under test connects to instance "Fake" and asks ...
//   ASSERT_TRUE(fake.WaitForRequests(1));
//   EXPECT_EQ(fake.Requests()[0].code, 14u);
//
// Pipes. The fake listens on "KytoInstance350<name>" (the instance pipe)
// and/or "KytoInstanceFirstTimeSetup350<name>" (the first-time-setup pipe
// of a service waiting for its setup), over the pipe transport. Without
// KYTO_RUNTIME_DIR it makes a private runtime directory, sets the variable
// for its own life and removes both when it ends; with it, it uses that
// directory. Each connection is a session on a thread of its own:
//   - on the instance pipe the client's connect record comes first (no
//     answer; its Invisible flag is kept in the session);
//   - then, on either pipe, requests: a u32 code and its record in one
//     message, answered by one message (END_OF_CONVERSATION, 2002, ends
//     the session without an answer).
//
// Requests. Each is recorded in arrival order with its pipe, session,
// code and the raw bytes of its record, and decoded with the real reader
// of its code's record type (the administration codes 3 to 34, the query
// codes 1001 to 1014 and 2001; for 1011 and 1013 the flag byte and the
// optional preferences that follow the record too, kept in userPrefs).
// `decoded` tells whether the record read back whole: two exchanges interleaved on one pipe show as records that
// do not (MalformedCount()). Record<T>() gives the decoded record,
// Decode<T>() reads the bytes again as any type.
//
// Answers. Per pipe and code, answers queued with AnswerOnce are used
// first, one each, then the standing answer set with Answer; without
// either the default answers:
//   3   the section at the request's path of the fake's configuration
//       (values and the IDs of subsections), an error answer naming the
//       path when it has none;
//   4   the default instances of that definitions path (the whole tree);
//   5   change type 1 ("none");
//   13  the envelope, then the session streams: every message pushed with
//       PushStream goes out, until the client leaves or the fake stops;
//   the search codes in their own shapes: 1002 to 1005, 1012 and 1013 the
//       real result type with its defaults; 1006 to 1008 the real result
//       without the envelope (empty lists and text); 1009 the error the
//       instance gives for a document that is gone ("The requested document
//       does not exist.", 0x80004005); 1010 the envelope and no document;
//       1011 an empty rendering message, then the envelope in a second
//       message (HighlightedDocument); 1014 the bare u32 1000
//       (MAXIMUM_RESULTS_PER_QUERY);
//   other codes the real result type with its defaults (the envelope
//   alone for commands).
// Error() gives each code its own shape too: for 1006 to 1008 and 1014,
// which carry no envelope, it is the default answer.
// The configuration is an instance configuration over the definitions
// document Instance/config/Defaults.xml (or the document named in the
// options), so rules and defaults are the real ones; WithConfig changes it
// (Global, Converters and PhysicalIndexes sections exist from the start).
// An answer is a function of a FakeReply: it may send a result (Send),
// send several messages, break the pipe, or end the session.
//
// The stream of code 13. PushStream queues a message written by the test
// (FakeMonitorRecords.h writes the monitor records in the instance's wire
// form), PushStreamBytes one of raw bytes, PushStreamBreak a cut after the
// messages before it; NewStream starts later sessions afresh, and
// StreamedCount / WaitForStreamed tell what went out.
//
// Control. BreakSessions cuts every live connection at once (the clients'
// next exchange fails); BreakOn cuts the session that sends a given code
// instead of answering it; Stop stops listening and cuts every session
// (later connections fail as with no instance). Waits wait for the event
// they name, with a generous limit for loaded machines.
//
// Every member is safe from any thread.

#include <InstanceHelper/HighlightQueryUserPrefs.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskSmartPtr.h>

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VorskWindows {
class NamedPipe;
class ServerNamedPipe;
class NamedPipeDaemon;
} // namespace VorskWindows

namespace Tolvan::Testing {

enum class FakePipe { INSTANCE, SETUP };

struct FakeRequest {
    FakePipe pipe = FakePipe::INSTANCE;
    // 1-based number of the connection, in order of arrival.
    std::uint32_t session = 0;
    std::uint32_t code = 0;
    // The record's bytes as they came, after the code.
    std::string bytes;
    // The record read by its type's reader (a std::shared_ptr<T>), when the
    // code has a known type.
    std::any record;
    // Whether the reader took every byte and nothing failed.
    bool decoded = false;
    // Codes 1011 and 1013: the preferences the client sent after the
    // record (its flag byte 1); null when the flag was 0.
    std::shared_ptr<HighlightQueryUserPrefs> userPrefs;

    // The decoded record; std::bad_any_cast for another type.
    template <class T>
    const T& Record() const
    {
        return *std::any_cast<const std::shared_ptr<T>&>(record);
    }
    // The bytes read again as a T.
    template <class T>
    T Decode() const
    {
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        T value{};
        stream >> value;
        return value;
    }
};

struct FakeSession {
    std::uint32_t id = 0;
    FakePipe pipe = FakePipe::INSTANCE;
    // The connect record of the instance pipe: whether it came, its flag.
    bool connected = false;
    bool invisible = false;
    // What the transport told of the client (the client text, else its address).
    std::u16string clientText;
    bool ended = false;
};

// What an answer works with: the request, and the pipe to answer on.
class FakeReply {
public:
    const FakeRequest& Request() const { return m_Request; }
    Vorsk::BinaryStream& Stream() { return m_Stream; }
    // Writes `result` as one message.
    template <class Result>
    void Send(const Result& result)
    {
        m_Stream << result;
        EndMessage();
    }
    // Ends the message written through Stream().
    void EndMessage();
    // Cuts the connection instead of (or after) answering.
    void Break();
    // The session ends after this answer (the connection closes).
    void EndSession() { m_EndSession = true; }
    // Sends what PushStream gives until the client leaves or the fake stops.
    void StreamPushed();

private:
    friend class FakeInstance;
    FakeReply(class FakeInstance& owner, VorskWindows::ServerNamedPipe& pipe, const FakeRequest& request);

    FakeInstance& m_Owner;
    VorskWindows::ServerNamedPipe& m_Pipe;
    Vorsk::BinaryStream m_Stream;
    const FakeRequest& m_Request;
    bool m_EndSession = false;
};

using FakeAnswer = std::function<void(FakeReply&)>;

class FakeInstance {
public:
    // Generous, for loaded machines.
    static constexpr std::chrono::seconds WAIT{60};

    struct Options {
        // Named `name`, serving the pipes asked for.
        static Options Serving(std::string name, bool instancePipe = true, bool setupPipe = false)
        {
            Options options;
            options.name = std::move(name);
            options.instancePipe = instancePipe;
            options.setupPipe = setupPipe;
            return options;
        }

        std::string name = "Fake";
        bool instancePipe = true;
        bool setupPipe = false;
        // The definitions document of the configuration; empty: the
        // instance's own (Instance/config/Defaults.xml).
        std::string definitions;
    };

    FakeInstance();
    explicit FakeInstance(Options options);
    // Stops (see Stop).
    ~FakeInstance();
    FakeInstance(const FakeInstance&) = delete;
    FakeInstance& operator=(const FakeInstance&) = delete;

    // The instance name clients connect to.
    const std::string& Name() const { return m_Options.name; }
    // The instance's own definitions document.
    static std::string DefaultDefinitions();

    // ---- Answers ----
    // Every later request of `code` on `pipe` (default: the instance pipe).
    void Answer(std::uint32_t code, FakeAnswer answer, FakePipe pipe = FakePipe::INSTANCE);
    // The next one only, after those queued before it.
    void AnswerOnce(std::uint32_t code, FakeAnswer answer, FakePipe pipe = FakePipe::INSTANCE);
    // Back to the default answer.
    void ForgetAnswers(std::uint32_t code, FakePipe pipe = FakePipe::INSTANCE);

    // Answers that send `result` (copied).
    template <class R>
    static FakeAnswer Result(R result)
    {
        return [result](FakeReply& reply) { reply.Send(result); };
    }
    // An envelope with the error flag, `text` and `code`, followed by the
    // default fields of the code's own result type.
    static FakeAnswer Error(const std::u16string& text, std::int32_t code = 0);
    // An answer that cuts the connection without answering.
    static FakeAnswer BreakPipe();
    // Code 1011's two messages: the rendering's bytes, then `envelope`.
    static FakeAnswer HighlightedDocument(std::string rendering, ResultDefaultCommand envelope = {});
    // What the default answer of code 1014 gives.
    static constexpr std::uint32_t MAXIMUM_RESULTS_PER_QUERY = 1000;
    // The default answer of the code (see above).
    static FakeAnswer Default();

    // ---- The configuration behind codes 3 and 4 ----
    void WithConfig(const std::function<void(VorskConfig::XMLConfig& config)>& change);

    // ---- What came ----
    std::vector<FakeRequest> Requests() const;
    std::vector<FakeRequest> Requests(std::uint32_t code) const;
    std::size_t RequestCount() const;
    std::size_t RequestCount(std::uint32_t code) const;
    std::size_t MalformedCount() const;
    void ClearRequests();
    // Waits until `count` requests (of any code) have come and been answered.
    bool WaitForRequests(std::size_t count);
    bool WaitForRequests(std::uint32_t code, std::size_t count);
    std::vector<FakeSession> Sessions() const;
    // Waits until `count` sessions have begun (their connect record read on
    // the instance pipe).
    bool WaitForSessions(std::size_t count);
    // Waits until every session begun so far has ended.
    bool WaitForSessionsEnded();

    // ---- Control ----
    // Cuts every live connection now.
    void BreakSessions();
    // The next request of `code` cuts its connection instead of an answer.
    void BreakOn(std::uint32_t code, FakePipe pipe = FakePipe::INSTANCE);
    // Queues one message for the streaming sessions (code 13's): each
    // session of the stream sends every message pushed after it began.
    void PushStream(const std::function<void(Vorsk::BinaryStream& stream)>& writer);
    // Queues one message of these bytes as they are (a record cut short,
    // bytes no reader expects).
    void PushStreamBytes(const std::string& bytes);
    // Queues a cut: a streaming session that has sent every message pushed
    // before it cuts its connection there (its client sees the pipe break
    // after those messages).
    void PushStreamBreak();
    // Streaming sessions that begin from now on start with the messages
    // pushed after this call (those before stay with the sessions that
    // already stream).
    void NewStream();
    // Messages (cuts included) that streaming sessions have sent so far, all
    // sessions together.
    std::size_t StreamedCount() const;
    bool WaitForStreamed(std::size_t count);
    // Stops listening, cuts every session and waits for their threads.
    void Stop();
    bool Stopped() const;

private:
    friend class FakeReply;
    struct Runtime;

    void Serve(VorskWindows::ServerNamedPipe& pipe, FakePipe which);
    FakeAnswer TakeAnswer(FakePipe pipe, std::uint32_t code, bool& breakIt);
    void DefaultAnswer(FakeReply& reply);
    void StreamTo(VorskWindows::ServerNamedPipe& pipe);

    Options m_Options;
    std::unique_ptr<Runtime> m_Runtime;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    VorskConfig::XMLConfigPtr m_Config;
    std::map<std::pair<FakePipe, std::uint32_t>, FakeAnswer> m_Standing;
    std::map<std::pair<FakePipe, std::uint32_t>, std::deque<FakeAnswer>> m_Once;
    std::map<std::pair<FakePipe, std::uint32_t>, std::size_t> m_Breaks;
    std::vector<FakeRequest> m_Requests;
    std::size_t m_Answered = 0;
    std::vector<FakeSession> m_Sessions;
    std::map<std::uint32_t, VorskWindows::NamedPipe*> m_LivePipes;
    std::vector<std::string> m_Stream;
    // Indices of m_Stream that are cuts, not messages.
    std::set<std::size_t> m_StreamBreaks;
    std::size_t m_StreamStart = 0;
    std::size_t m_Streamed = 0;
    bool m_Stopped = false;
    std::vector<Vorsk::SmartPtr<VorskWindows::NamedPipeDaemon>> m_Daemons;
};

} // namespace Tolvan::Testing
