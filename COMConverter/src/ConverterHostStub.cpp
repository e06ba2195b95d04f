/*
 * Serves one pipe connection of the converter host: Serve reads a request into a disk buffer,
 * calls the host object with stream objects over such buffers and writes the answer, until an
 * exception ends it. During a Convert the same pipe also carries the converter's log calls, which
 * RemoteLogEntry and RemoteLog turn into messages. Exchange sends these one at a time under the
 * Channel's lock; setters and log notifications go one way, getters wait for a reply. Serve closes
 * the Channel before it writes the Convert's result, so log objects that are still held cannot
 * write into later messages.
 */
#include "ConverterHostStub.h"

#include "ConverterHostProtocol.h"
#include "ConverterHostText.h"

#include <Tolvan/Document.h>

#include <VorskCOM/VorskBinaryStreamObject.h>
#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskFile/VorskDiskBuffer.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>

#include <pthread.h>

#include <memory>
#include <mutex>

namespace Tolvan::ConverterHostStub {

namespace {

namespace P = ConverterHostProtocol;

// The connection a Convert's log objects talk over, for that Convert only:
// afterwards their calls answer RPC_E_DISCONNECTED.
struct Channel {
    explicit Channel(VorskWindows::ServerNamedPipe& serverPipe) : pipe(serverPipe), stream(serverPipe) {}

    // Guards open and the use of pipe and stream by the log objects, which may be called from
    // several threads.
    std::mutex lock;
    VorskWindows::ServerNamedPipe& pipe;
    // A second stream over the pipe that Serve also writes to. Serve leaves its own alone from the
    // creation of the channel until it has closed it.
    Vorsk::BinaryStream stream;
    // Goes from true to false once, at the end of the Convert or when the connection fails, and is
    // not set back.
    bool open = true;
};

// Sends one message written by `write`; with `read`, waits for the
// client's ENTRY_REPLY and reads its result and value. Any failure of the
// connection closes the channel.
template <class Write, class Read>
Platform::HRESULT Exchange(Channel& channel, Write&& write, Read&& read, bool getter)
{
    // Held for the whole exchange, so that the reply a getter reads belongs to its own request and
    // messages of different threads do not mix.
    const std::lock_guard<std::mutex> lock(channel.lock);
    if (!channel.open)
        return Platform::RPC_E_DISCONNECTED;
    try {
        write(channel.stream);
        channel.pipe.EndMessage();
        // S_OK here means that the message was sent. What the client's entry made of it is not
        // reported back.
        if (!getter)
            return Platform::S_OK;
        channel.pipe.ReadMessage();
        std::uint32_t code = 0;
        Platform::HRESULT result = Platform::S_OK;
        channel.stream >> code >> result;
        if (code != P::ENTRY_REPLY)
            throw ConverterHostProtocolException();
        // The value is read whatever the result says, so a reply has to carry one even for a
        // failed call.
        read(channel.stream);
        channel.pipe.EndMessage();
        return result;
    } catch (const Vorsk::Exception&) {
        channel.open = false;
        return Platform::RPC_E_DISCONNECTED;
    }
}

// An entry logged beside the Convert's, in the client's log.
class RemoteLog final : public VorskCOM::LightObject<RemoteLog, VorskCOM::IVorskLogCallInterface> {
public:
    explicit RemoteLog(std::shared_ptr<Channel> channel) : m_Channel(std::move(channel)) {}

    Platform::HRESULT EntryAdded(VorskCOM::IVorskLogEntryCallInterface* entry) override
    {
        return Send(P::LOG_ENTRY_ADDED, entry, 0);
    }
    Platform::HRESULT EntryClosed(VorskCOM::IVorskLogEntryCallInterface* entry) override
    {
        return Send(P::LOG_ENTRY_CLOSED, entry, 0);
    }
    Platform::HRESULT EntryCancelled(VorskCOM::IVorskLogEntryCallInterface* entry) override
    {
        return Send(P::LOG_ENTRY_CANCELLED, entry, 0);
    }
    Platform::HRESULT EntryChanged(VorskCOM::IVorskLogEntryCallInterface* entry, std::int32_t change) override
    {
        return Send(P::LOG_ENTRY_CHANGED, entry, change);
    }

private:
    friend class VorskCOM::LightObject<RemoteLog, VorskCOM::IVorskLogCallInterface>;
    ~RemoteLog() = default;

    // Common path of the four notifications. They are one way, so the result tells only whether
    // the message went out.
    Platform::HRESULT Send(std::uint32_t operation, VorskCOM::IVorskLogEntryCallInterface* entry, std::int32_t change)
    {
        if (entry == nullptr)
            return Platform::E_POINTER;
        // Taken before Exchange locks the channel. The mutex is not recursive: an entry that talks
        // over this same channel would lock it a second time if it were read inside the write
        // function.
        const P::EntrySnapshot snapshot = P::EntrySnapshot::Of(*entry);
        return Exchange(
            *m_Channel,
            [&](Vorsk::BinaryStream& stream) {
                // The entry's address serves as its identity across the messages about it. It
                // means nothing as a pointer in the client, and is sent as 64 bits whatever the
                // pointer size.
                stream << static_cast<std::uint32_t>(P::LOG_CALL) << operation
                       << static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entry));
                // Only this operation carries the change value, so the reader has to decide by the
                // operation code whether to expect it. The 0 passed by the other three is dropped.
                if (operation == P::LOG_ENTRY_CHANGED)
                    stream << change;
                stream << snapshot;
            },
            [](Vorsk::BinaryStream&) {}, false);
    }

    std::shared_ptr<Channel> m_Channel;
};

// The Convert's log entry: every operation goes to the client's entry.
class RemoteLogEntry final : public VorskCOM::LightObject<RemoteLogEntry, VorskCOM::IVorskLogEntryCallInterface> {
public:
    explicit RemoteLogEntry(std::shared_ptr<Channel> channel) : m_Channel(std::move(channel)) {}

    Platform::HRESULT Close() override { return Set(P::ENTRY_CLOSE, [](auto&) {}); }
    Platform::HRESULT Cancel() override { return Set(P::ENTRY_CANCEL, [](auto&) {}); }
    Platform::HRESULT IsClosed(std::int16_t* closed) override { return Get(P::ENTRY_IS_CLOSED, closed); }
    // The client's entry belongs to the client's log, which cannot be replaced from here.
    Platform::HRESULT SetLog(VorskCOM::IVorskLogCallInterface*) override { return Platform::E_NOTIMPL; }
    Platform::HRESULT GetLog(VorskCOM::IVorskLogCallInterface** log) override
    {
        if (log == nullptr)
            return Platform::E_POINTER;
        *log = nullptr;
        // Only a flag crosses the pipe, telling whether the client's entry has a log. If it has
        // none the call still answers S_OK, with *log null, so callers have to test both.
        std::uint8_t has = 0;
        const Platform::HRESULT result = Get(P::ENTRY_GET_LOG, &has);
        if (result != Platform::S_OK || has == 0)
            return result;
        *log = new RemoteLog(m_Channel);
        (*log)->AddRef();
        return Platform::S_OK;
    }
    Platform::HRESULT SetField(Platform::BSTR name, Platform::BSTR value) override
    {
        // A null name is refused, while a null value is sent as an empty string by Text.
        if (name == nullptr)
            return Platform::E_POINTER;
        return Set(P::ENTRY_SET_FIELD, [&](Vorsk::BinaryStream& stream) {
            stream << Text(name) << Text(value);
        });
    }
    Platform::HRESULT GetField(Platform::BSTR name, Platform::BSTR* value) override
    {
        if (name == nullptr || value == nullptr)
            return Platform::E_POINTER;
        std::u16string text;
        // Calls Exchange directly because Get has no way to send an argument, here the field's
        // name.
        const Platform::HRESULT result = Exchange(
            *m_Channel,
            [&](Vorsk::BinaryStream& stream) {
                stream << static_cast<std::uint32_t>(P::ENTRY_CALL) << static_cast<std::uint32_t>(P::ENTRY_GET_FIELD)
                       << Text(name);
            },
            [&](Vorsk::BinaryStream& stream) { stream >> text; }, true);
        // The text becomes a BSTR only for S_OK; any other result is passed on and *value is not
        // written.
        return result == Platform::S_OK ? ConverterHostText::Give(text, value) : result;
    }
    Platform::HRESULT SetSeverity(std::int32_t severity) override
    {
        // Arguments cross in their interface type, so the reader must take an int32 here but a
        // double for duration and progress.
        return Set(P::ENTRY_SET_SEVERITY, [&](Vorsk::BinaryStream& stream) { stream << severity; });
    }
    Platform::HRESULT GetSeverity(std::int32_t* severity) override { return Get(P::ENTRY_GET_SEVERITY, severity); }
    Platform::HRESULT SetDateTime(std::int32_t dateTime) override
    {
        return Set(P::ENTRY_SET_DATE_TIME, [&](Vorsk::BinaryStream& stream) { stream << dateTime; });
    }
    Platform::HRESULT GetDateTime(std::int32_t* dateTime) override { return Get(P::ENTRY_GET_DATE_TIME, dateTime); }
    Platform::HRESULT SetDuration(double duration) override
    {
        return Set(P::ENTRY_SET_DURATION, [&](Vorsk::BinaryStream& stream) { stream << duration; });
    }
    Platform::HRESULT GetDuration(double* duration) override { return Get(P::ENTRY_GET_DURATION, duration); }
    Platform::HRESULT SetProgress(double progress) override
    {
        return Set(P::ENTRY_SET_PROGRESS, [&](Vorsk::BinaryStream& stream) { stream << progress; });
    }
    Platform::HRESULT GetProgress(double* progress) override { return Get(P::ENTRY_GET_PROGRESS, progress); }
    Platform::HRESULT SetComment(Platform::BSTR comment) override
    {
        if (comment == nullptr)
            return Platform::E_POINTER;
        return Set(P::ENTRY_SET_COMMENT, [&](Vorsk::BinaryStream& stream) { stream << Text(comment); });
    }
    Platform::HRESULT GetComment(Platform::BSTR* comment) override { return GetText(P::ENTRY_GET_COMMENT, comment); }
    Platform::HRESULT EnumFields(Platform::BSTR* names) override { return GetText(P::ENTRY_ENUM_FIELDS, names); }

private:
    friend class VorskCOM::LightObject<RemoteLogEntry, VorskCOM::IVorskLogEntryCallInterface>;
    ~RemoteLogEntry() = default;

    // The length comes from the BSTR and not from a terminator, so embedded null characters
    // survive. A null BSTR has length 0 and yields an empty string; u"" stands in because the
    // string constructor must not be given a null pointer.
    static std::u16string Text(Platform::BSTR text)
    {
        return std::u16string(text != nullptr ? text : u"", Platform::SysStringLen(text));
    }

    // Sends ENTRY_CALL, the operation code and then whatever arguments writes, without waiting for
    // an answer.
    template <class Arguments>
    Platform::HRESULT Set(std::uint32_t operation, Arguments&& arguments)
    {
        return Exchange(
            *m_Channel,
            [&](Vorsk::BinaryStream& stream) {
                stream << static_cast<std::uint32_t>(P::ENTRY_CALL) << operation;
                arguments(stream);
            },
            [](Vorsk::BinaryStream&) {}, false);
    }
    // Value fixes how many bytes are read from the reply, so it has to match what the client
    // writes for the operation: int16 for IsClosed, uint8 for the log flag, double for the
    // duration.
    template <class Value>
    Platform::HRESULT Get(std::uint32_t operation, Value* value)
    {
        if (value == nullptr)
            return Platform::E_POINTER;
        // Read into a local first, so that the caller's variable keeps its content when the call
        // fails or the connection breaks.
        Value read{};
        const Platform::HRESULT result = Exchange(
            *m_Channel,
            [&](Vorsk::BinaryStream& stream) { stream << static_cast<std::uint32_t>(P::ENTRY_CALL) << operation; },
            [&](Vorsk::BinaryStream& stream) { stream >> read; }, true);
        if (result == Platform::S_OK)
            *value = read;
        return result;
    }
    // For getters without arguments that return text: Get reads a u16string, which then becomes
    // the caller's BSTR.
    Platform::HRESULT GetText(std::uint32_t operation, Platform::BSTR* out)
    {
        if (out == nullptr)
            return Platform::E_POINTER;
        std::u16string text;
        const Platform::HRESULT result = Get(operation, &text);
        return result == Platform::S_OK ? ConverterHostText::Give(text, out) : result;
    }

    std::shared_ptr<Channel> m_Channel;
};

// A stream object over a buffer of the host's, alive for one call.
struct LocalStream {
    explicit LocalStream(Vorsk::BinaryStreamBuf& buffer) : stream(buffer), object(VorskCOM::CreateBinaryStream(&stream))
    {
    }
    ~LocalStream()
    {
        // The object may outlive the call: it no longer reaches the buffer.
        static_cast<VorskCOM::CVorskBinaryStream*>(object.Get())->SetBinaryStream(nullptr);
    }
    // Declared before object, which is built on its address: members are constructed in this order
    // and destroyed in reverse, so the stream exists for as long as the object is held here.
    Vorsk::BinaryStream stream;
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream> object;
};

// Each request gets a new buffer, and so does each Convert's answer, so no bytes of an earlier
// call can remain in it.
std::unique_ptr<VorskFile::DiskBuffer> NewBlock()
{
    return std::make_unique<VorskFile::DiskBuffer>(Document::GetTemporaryPath(), 4096, 0x10000);
}

// The complete answer to Stop, UseNewConfig and Priority. Initialize and Convert write theirs in
// Serve because more values follow the result.
void SendResult(VorskWindows::ServerNamedPipe& pipe, Platform::HRESULT result)
{
    Vorsk::BinaryStream stream(pipe);
    stream << static_cast<std::uint32_t>(P::RESULT) << result;
    pipe.EndMessage();
}

} // namespace

// Handles one request after another, so a long Convert blocks its connection. A Stop therefore has
// to arrive on another connection, whose thread calls the same host object; the host must accept
// such concurrent calls.
void Serve(VorskWindows::ServerNamedPipe& pipe, IZorvoIndexerConverter& host)
{
    Vorsk::BinaryStream stream(pipe);
    bool named = false;
    for (;;) {
        // The loop has no exit of its own: when the client closes the pipe, the exception raised
        // here ends the session.
        pipe.ReadMessage();
        const std::unique_ptr<VorskFile::DiskBuffer> block = NewBlock();
        // The request's bytes are taken in full and the message is ended before the call, which
        // leaves the pipe free for the log messages of a Convert.
        const P::Request request = P::ReadRequest(stream, *block);
        pipe.EndMessage();
        if (!named) {
            // The connection's role, for whoever lists the host's threads.
            named = true;
            ::pthread_setname_np(::pthread_self(), request.code == P::INITIALIZE || request.code == P::CONVERT
                                                       ? "HostCall"
                                                       : "HostControl");
        }
        switch (request.code) {
        case P::INITIALIZE: {
            const LocalStream initialisation(*block);
            // Sent even when Initialize fails, then as 0 unless the host has set it, so the answer
            // keeps one layout.
            std::uint32_t build = 0;
            const Platform::HRESULT result = host.Initialize(initialisation.object.Get(), &build);
            stream << static_cast<std::uint32_t>(P::RESULT) << result << build;
            pipe.EndMessage();
            break;
        }
        case P::CONVERT: {
            const std::unique_ptr<VorskFile::DiskBuffer> answer = NewBlock();
            Platform::HRESULT result = Platform::S_OK;
            // The state reported if the Convert fails without setting one.
            std::int32_t state = Document::NOT_PROCESSED;
            // Shared with the log objects, which the converter may hold beyond this case; the
            // channel lives until the last of them is gone.
            const auto channel = std::make_shared<Channel>(pipe);
            {
                // This scope ends before the answer is sent: both stream objects are cut off from
                // their buffers and the reference to the entry is dropped, so nothing writes to
                // answer while WriteBlock reads it.
                const LocalStream document(*block);
                const LocalStream written(*answer);
                const Vorsk::SmartPtr<VorskCOM::IVorskLogEntryCallInterface> entry(new RemoteLogEntry(channel));
                result = host.Convert(document.object.Get(), written.object.Get(), entry.Get(), &state);
            }
            {
                // Taking the lock waits for an exchange still running on another thread. Without
                // that, its message could mix with the RESULT written below, or its reply could be
                // taken for the next request.
                const std::lock_guard<std::mutex> lock(channel->lock);
                channel->open = false;
            }
            // State and result bytes follow even a failed Convert, so the client has to read them
            // in every case.
            stream << static_cast<std::uint32_t>(P::RESULT) << result << state;
            P::WriteBlock(stream, *answer);
            pipe.EndMessage();
            break;
        }
        case P::STOP:
            SendResult(pipe, host.Stop());
            break;
        case P::USE_NEW_CONFIG: {
            const LocalStream configuration(*block);
            SendResult(pipe, host.UseNewConfig(configuration.object.Get()));
            break;
        }
        case P::PRIORITY: {
            const LocalStream priority(*block);
            SendResult(pipe, host.Priority(priority.object.Get()));
            break;
        }
        default:
            // Leaves Serve and ends the session; through Sessions::AnyEnded that ends the whole
            // host.
            throw ConverterHostProtocolException();
        }
    }
}

} // namespace Tolvan::ConverterHostStub
