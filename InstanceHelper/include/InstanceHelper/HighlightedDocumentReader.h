#pragma once
// The client's side of code 1011: the instance's highlighted rendering of a
// stored document, streamed into the caller's output as it arrives.
//
// The exchange: the client writes code 1011, a
// RequestHighlightQueryInDocument and its optional preferences (see
// WriteOptionalUserPrefs) in one message; the instance answers with the
// rendering as raw bytes in one message, then the envelope alone in a
// second one.
//
// The reader copies the rendering in pieces of at most 4096 bytes: each
// piece is written to the output, the output committed, and the web
// response (when one is given) flushed. Once the response reports its
// client gone, or a write to either fails, nothing more is written, but the
// rendering is still read to the end of its message, so the pipe is never
// left in the middle of an exchange.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskException.h>

#include <cstdint>

namespace Platform {
struct IStream;
}

namespace VorskWindows {
class NamedPipe;
}

namespace Tolvan {

// Where a rendering goes. Each operation answers false on a failure, which
// the reader takes as a client that has gone.
class INSTANCEHELPER_EXPORT HighlightOutputSink {
public:
    virtual ~HighlightOutputSink();
    virtual bool Write(const void* bytes, std::uint32_t count) = 0;
    virtual bool Commit() = 0;
    virtual bool Flush() = 0;
    virtual bool IsClientConnected() = 0;
};

// A sink over a platform stream, which it holds (a reference) for its life:
// writes are the stream's, commits commit it with the default flags, flush
// has nothing to do and the client is always there.
class INSTANCEHELPER_EXPORT StreamOutputSink : public HighlightOutputSink {
public:
    explicit StreamOutputSink(Platform::IStream* stream);
    ~StreamOutputSink() override;
    StreamOutputSink(const StreamOutputSink&) = delete;
    StreamOutputSink& operator=(const StreamOutputSink&) = delete;

    bool Write(const void* bytes, std::uint32_t count) override;
    bool Commit() override;
    bool Flush() override { return true; }
    bool IsClientConnected() override { return true; }

private:
    Platform::IStream* m_Stream;
};

class INSTANCEHELPER_EXPORT ResultHighlightQueryInDocumentReader {
public:
    // A write or commit to a sink failed: the client has gone. Raised by
    // Receive after both messages were read.
    VORSK_DECLARE_EXCEPTION(OutputFailedException, Vorsk::Exception);

    static constexpr std::uint32_t PIECE_SIZE = 4096;

    // Commits `output` once. The sinks must outlive the reader; `response`,
    // when given, is asked whether its client is connected and flushed
    // after every piece.
    explicit ResultHighlightQueryInDocumentReader(HighlightOutputSink& output, HighlightOutputSink* response = nullptr);
    ResultHighlightQueryInDocumentReader(const ResultHighlightQueryInDocumentReader&) = delete;
    ResultHighlightQueryInDocumentReader& operator=(const ResultHighlightQueryInDocumentReader&) = delete;

    // Whether the output still receives the rendering.
    bool IsClientConnected() const noexcept { return m_Connected; }
    // A write, commit or flush failed (as opposed to the client going).
    bool OutputFailed() const noexcept { return m_Failed; }

    // The whole exchange's answer from `pipe`: the rendering into the sinks
    // (operator>>), the end of its message, then the envelope into
    // `envelope` and the end of that message. Then, when a sink failed,
    // OutputFailedException.
    void Receive(VorskWindows::NamedPipe& pipe, ResultDefaultCommand& envelope);

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&,
                                                                 ResultHighlightQueryInDocumentReader&);

    HighlightOutputSink& m_Output;
    HighlightOutputSink* m_Response;
    bool m_Connected = true;
    bool m_Failed = false;
};

// Reads the rendering to the end of the current message (a read of 0 bytes).
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                      ResultHighlightQueryInDocumentReader& reader);

} // namespace Tolvan
