#include <InstanceHelper/HighlightedDocumentReader.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>

#include <Platform/ComResult.h>
#include <Platform/ComStream.h>

#include <memory>

VORSK_DEFINE_EXCEPTION(Tolvan::ResultHighlightQueryInDocumentReader::OutputFailedException)

namespace Tolvan {

HighlightOutputSink::~HighlightOutputSink() = default;

StreamOutputSink::StreamOutputSink(Platform::IStream* stream) : m_Stream(stream)
{
    if (m_Stream != nullptr)
        m_Stream->AddRef();
}

StreamOutputSink::~StreamOutputSink()
{
    if (m_Stream != nullptr)
        m_Stream->Release();
}

bool StreamOutputSink::Write(const void* bytes, std::uint32_t count)
{
    std::uint32_t written = 0;
    return m_Stream != nullptr && Platform::SUCCEEDED(m_Stream->Write(bytes, count, &written)) && written == count;
}

bool StreamOutputSink::Commit()
{
    return m_Stream != nullptr && Platform::SUCCEEDED(m_Stream->Commit(Platform::STGC_DEFAULT));
}

ResultHighlightQueryInDocumentReader::ResultHighlightQueryInDocumentReader(HighlightOutputSink& output,
                                                                           HighlightOutputSink* response)
    : m_Output(output), m_Response(response)
{
    if (!m_Output.Commit()) {
        m_Connected = false;
        m_Failed = true;
    }
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultHighlightQueryInDocumentReader& reader)
{
    const std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[ResultHighlightQueryInDocumentReader::PIECE_SIZE]);
    for (;;) {
        const std::uint32_t count = stream.Get(piece.get(), ResultHighlightQueryInDocumentReader::PIECE_SIZE);
        if (reader.m_Connected && reader.m_Response != nullptr && !reader.m_Response->IsClientConnected())
            reader.m_Connected = false;
        if (count == 0)
            break;
        if (!reader.m_Connected)
            continue;
        if (!reader.m_Output.Write(piece.get(), count) || !reader.m_Output.Commit() ||
            (reader.m_Response != nullptr && !reader.m_Response->Flush())) {
            reader.m_Connected = false;
            reader.m_Failed = true;
        }
    }
    return stream;
}

void ResultHighlightQueryInDocumentReader::Receive(VorskWindows::NamedPipe& pipe, ResultDefaultCommand& envelope)
{
    Vorsk::BinaryStream stream(pipe);
    stream >> *this;
    pipe.EndMessage();
    stream >> envelope;
    pipe.EndMessage();
    if (m_Failed)
        throw OutputFailedException(u"The highlighted document could not be written to its output.");
}

} // namespace Tolvan
