/*
 * Exposes charset, language and file-type detection, and charset conversion, as C functions over
 * COM streams. The charset and language functions go through Detect(), which checks the arguments,
 * moves the stream to its start, copies at most 65536 bytes into a memory buffer and hands that to
 * the detection call wrapped in a lambda. DetectFileType and ConvertCharsetFromStream have frames
 * of their own and read from the stream's current position to its end. Exceptions thrown inside
 * these frames become result codes, since a C caller cannot handle them.
 */
#include <VorskDetection/VorskDetectionExports.h>

#include <VorskDetection/VorskCharsetLanguageDetection.h>
#include <VorskDetection/VorskFileDetection.h>

#include <Platform/ComStream.h>
#include <Platform/ComString.h>
#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <algorithm>
#include <functional>

namespace {

using VorskDetection::CharsetLanguageDetection;
using VorskDetection::DetectionResult;

constexpr std::uint32_t STREAM_PIECE = 4096;
constexpr std::uint64_t DETECTION_BYTES = 65536;
// The web-page functions leave out this many bytes at the end.
constexpr std::uint64_t WEB_PAGE_TAIL = 3;

// The IStream of an object, released when it goes.
class StreamReference {
public:
    explicit StreamReference(Platform::IUnknown* object)
    {
        // QueryInterface adds a reference when it succeeds, and the destructor gives it back. For
        // a null object or one without IStream, m_Stream stays null and operator bool reports it.
        void* stream = nullptr;
        if (object != nullptr && Platform::SUCCEEDED(object->QueryInterface(Platform::IID_IStream, &stream)))
            m_Stream = static_cast<Platform::IStream*>(stream);
    }
    ~StreamReference()
    {
        if (m_Stream != nullptr)
            m_Stream->Release();
    }
    // A copy would release the same reference a second time.
    StreamReference(const StreamReference&) = delete;
    StreamReference& operator=(const StreamReference&) = delete;

    // Null when the object had no IStream, so test operator bool before using the arrow.
    Platform::IStream* operator->() const { return m_Stream; }
    explicit operator bool() const { return m_Stream != nullptr; }

private:
    Platform::IStream* m_Stream = nullptr;
};

// Reads the stream from its position in pieces until `limit` bytes, a
// failed read or a read of nothing.
void ReadStream(Platform::IStream* stream, VorskFile::MemoryBuffer& buffer, std::uint64_t limit)
{
    std::uint8_t piece[STREAM_PIECE];
    std::uint64_t total = 0;
    while (total < limit) {
        std::uint32_t got = 0;
        // The last request is cut to what is left: with a limit of 5000 and full reads, the
        // requests are 4096 and then 904 bytes.
        const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(STREAM_PIECE, limit - total));
        // A short read does not end the loop, since a stream may deliver less than it was asked
        // for. Pieces read before a failure stay in the buffer, and the caller is not told of the
        // failure.
        if (Platform::FAILED(stream->Read(piece, wanted, &got)) || got == 0)
            break;
        // The minimum guards against a stream that reports more than was asked for, which would
        // read past the end of piece.
        buffer.Write(piece, std::min(got, wanted));
        total += std::min(got, wanted);
    }
    // Writing and reading share the buffer, so the consumer has to start at the first byte again.
    buffer.SeekG(0);
}

// The frame of the charset and language functions.
DetectionResult Detect(Platform::IUnknown* object, bool pointersGiven, bool webPage,
                       const std::function<DetectionResult(VorskFile::MemoryBuffer&)>& detect)
{
    try {
        // pointersGiven is the exported function's null check on its out pointers. It has to be
        // tested before detect runs, because the lambdas dereference those pointers.
        if (object == nullptr || !pointersGiven)
            return VorskDetection::DETECTION_MISSING_ARGUMENT;
        StreamReference stream(object);
        if (!stream)
            return VorskDetection::DETECTION_NOT_A_STREAM;
        // STATFLAG_NONAME keeps the stream from allocating a name that would have to be freed
        // here.
        Platform::STATSTG status{};
        if (Platform::FAILED(stream->Stat(&status, Platform::STATFLAG_NONAME)))
            return VorskDetection::DETECTION_NOT_A_STREAM;
        Platform::LARGE_INTEGER start{};
        // The size from Stat counts from the start of the stream, so reading has to begin there
        // too. The caller's old position is not restored.
        stream->Seek(start, Platform::STREAM_SEEK_SET, nullptr);
        // Below three bytes the subtraction wraps, and 65536 applies.
        const std::uint64_t size = webPage ? status.cbSize.QuadPart - WEB_PAGE_TAIL : status.cbSize.QuadPart;
        // A web page of 1000 bytes gives 997 to read, one of 100000 gives 65536, and one of
        // exactly 3 gives 0 and is reported as empty input.
        const std::uint64_t count = std::min(size, DETECTION_BYTES);
        if (count == 0)
            return VorskDetection::DETECTION_EMPTY_INPUT;
        VorskFile::MemoryBuffer buffer(STREAM_PIECE);
        ReadStream(stream.operator->(), buffer, count);
        return detect(buffer);
    } catch (...) {
        return VorskDetection::DETECTION_EXCEPTION;
    }
}

// Equal to DETECTION_BYTES, so this length does not cut short what Detect() has buffered.
constexpr unsigned MEMBER_LENGTH = 65536;

} // namespace

extern "C" {

DetectionResult DetectCharset(Platform::IUnknown* stream, Vorsk::CHARSET* charset)
{
    return Detect(stream, charset != nullptr, false, [&](VorskFile::MemoryBuffer& buffer) {
        return CharsetLanguageDetection::DetectCharset(buffer, *charset, MEMBER_LENGTH);
    });
}

DetectionResult DetectCharsetFromWebPage(Platform::IUnknown* stream, Vorsk::CHARSET* charset)
{
    return Detect(stream, charset != nullptr, true, [&](VorskFile::MemoryBuffer& buffer) {
        return CharsetLanguageDetection::DetectCharsetFromWebPage(buffer, *charset, MEMBER_LENGTH);
    });
}

DetectionResult DetectLanguageFromRawText(Platform::IUnknown* stream, Vorsk::CHARSET charset, Vorsk::LANGUAGE* language)
{
    return Detect(stream, language != nullptr, false, [&](VorskFile::MemoryBuffer& buffer) {
        return CharsetLanguageDetection::DetectLanguageFromRawText(buffer, charset, *language, MEMBER_LENGTH);
    });
}

DetectionResult DetectCharsetAndLanguageFromRawText(Platform::IUnknown* stream, Vorsk::CHARSET* charset,
                                                    Vorsk::LANGUAGE* language)
{
    return Detect(stream, charset != nullptr && language != nullptr, false, [&](VorskFile::MemoryBuffer& buffer) {
        return CharsetLanguageDetection::DetectCharsetAndLanguageFromRawText(buffer, *charset, *language, MEMBER_LENGTH);
    });
}

DetectionResult DetectCharsetAndLanguageFromWebPage(Platform::IUnknown* stream, Vorsk::CHARSET* charset,
                                                    Vorsk::LANGUAGE* language)
{
    return Detect(stream, charset != nullptr && language != nullptr, true, [&](VorskFile::MemoryBuffer& buffer) {
        return CharsetLanguageDetection::DetectCharsetAndLanguageFromWebPage(buffer, *charset, *language, MEMBER_LENGTH);
    });
}

// On S_OK the caller owns the string and frees it with SysFreeString. S_FALSE with a null string
// means that the type found has no MIME type. E_POINTER, E_INVALIDARG and E_FAIL leave *mimeType
// as it was.
Platform::HRESULT DetectFileType(Platform::IUnknown* object, Platform::BSTR* mimeType)
{
    try {
        if (object == nullptr || mimeType == nullptr)
            return Platform::E_POINTER;
        StreamReference stream(object);
        if (!stream)
            return Platform::E_INVALIDARG;
        VorskFile::MemoryBuffer buffer(STREAM_PIECE);
        // UINT64_MAX stands for no limit: everything from the current position on is held in
        // memory.
        ReadStream(stream.operator->(), buffer, UINT64_MAX);
        const auto info = VorskDetection::FileDetection::GetType(buffer);
        const std::u16string& mime = VorskDetection::FileDetection::MimeType(info.type);
        if (mime.empty()) {
            *mimeType = nullptr;
            return Platform::S_FALSE;
        }
        *mimeType = Platform::SysAllocString(mime.c_str());
        // The MIME type is not empty here, so a null string can only mean that the allocation
        // failed.
        return *mimeType == nullptr ? Platform::E_OUTOFMEMORY : Platform::S_OK;
    } catch (...) {
        return Platform::E_FAIL;
    }
}

// Converts in memory first and writes afterwards, so a conversion that throws leaves the output
// untouched. A write that fails midway leaves the earlier pieces in the output.
Platform::HRESULT ConvertCharsetFromStream(Vorsk::CHARSET source, Vorsk::CHARSET target, Platform::IUnknown* input,
                                           Platform::IUnknown* output)
{
    try {
        if (input == nullptr || output == nullptr)
            return Platform::E_POINTER;
        if (!VorskCharset::Conv::IsImplemented(source) || !VorskCharset::Conv::IsImplemented(target))
            return Platform::E_INVALIDARG;
        StreamReference in(input);
        StreamReference out(output);
        if (!in || !out)
            return Platform::E_INVALIDARG;
        VorskFile::MemoryBuffer original(STREAM_PIECE);
        ReadStream(in.operator->(), original, UINT64_MAX);
        // Empty input is no error: S_FALSE tells the caller that nothing was written.
        if (original.Size() == 0)
            return Platform::S_FALSE;
        VorskFile::MemoryBuffer converted(STREAM_PIECE);
        VorskCharset::Conv::Convert(source, target, original, converted);
        converted.SeekG(0);
        std::uint8_t piece[STREAM_PIECE];
        // Get returning 0 marks the end. With full pieces, 10000 converted bytes go out as 4096,
        // 4096 and 1808.
        for (std::uint32_t got = converted.Get(piece, STREAM_PIECE); got > 0; got = converted.Get(piece, STREAM_PIECE)) {
            std::uint32_t written = 0;
            const Platform::HRESULT result = out->Write(piece, got, &written);
            if (Platform::FAILED(result))
                return result;
            // A stream can report success and still take fewer bytes. That counts as failure and
            // is not retried.
            if (written < got)
                return Platform::E_FAIL;
        }
        return Platform::S_OK;
    } catch (...) {
        return Platform::E_FAIL;
    }
}

} // extern "C"
